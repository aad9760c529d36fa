#!/usr/bin/env bash
# Checks that every C++ source of the project is formatted with the repo's
# .clang-format: lists the files that are not and exits 1. Works on any
# checkout (a fresh clone has no upstream to compare with), so it checks
# them all; `clang-format -i FILE...` formats them.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null || { echo "check-format.sh: clang-format is not installed" >&2; exit 1; }

mapfile -d '' files < <(find src tests bench tools fuzz -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)
# One run over them all; each place it would change names its file.
mapfile -t unformatted < <(clang-format --dry-run -Werror "${files[@]}" 2>&1 >/dev/null |
  sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' | sort -u)
if [[ ${#unformatted[@]} -gt 0 ]]; then
  echo "not formatted with .clang-format (run clang-format -i on them):" >&2
  printf '  %s\n' "${unformatted[@]}" >&2
  exit 1
fi
echo "format: ${#files[@]} sources formatted with .clang-format"
