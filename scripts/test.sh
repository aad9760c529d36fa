#!/usr/bin/env bash
# Builds everything and runs every test: the sources' format first, the
# fuzzer for a while, the tests under AddressSanitizer and
# UndefinedBehaviorSanitizer, the tests of the programs that run threads
# under ThreadSanitizer, then the tests of an ordinary build with warnings as
# errors, and last the Windows build, its tests under Wine and its packages
# (scripts/windows.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh
export QT_QPA_PLATFORM=offscreen

echo "== format"
bash scripts/check-format.sh

fuzz_seconds=${FUZZ_SECONDS:-60}
if [[ $fuzz_seconds -gt 0 ]]; then
  echo "== fuzzing the log parser, the log file reader, the settings readers (${fuzz_seconds}s each) and the cache's blobs (half that)"
  bash fuzz/run.sh "$fuzz_seconds"
fi

echo "== tests under ASan+UBSan"
cmake --preset asan >/dev/null
cmake --build --preset asan
# One test run, no second try: the one record Qt Core keeps past a thread's
# end is suppressed by name (tests/lsan.supp).
ctest --preset asan -j "$(nproc)"

echo "== the index's and the window's tests under ThreadSanitizer"
cmake --preset tsan >/dev/null
cmake --build --preset tsan
ctest --preset tsan -j "$(nproc)"

cmake --preset ci >/dev/null
cmake --build --preset ci

# Root may open every file and folder, so the tests of unreadable ones skip
# themselves as root: run the test programs again as an ordinary user.
if [[ $(id -u) -eq 0 ]] && id nobody >/dev/null 2>&1; then
  echo "== tests as an ordinary user"
  for program in build/ci/bin/*_tests; do
    if runuser -u nobody -- test -x "$program"; then
      runuser -u nobody -- env TMPDIR=/tmp sh -c 'HOME=$(mktemp -d) exec "$0" --gtest_brief=1' "$program"
    else
      echo "skipped: $program cannot be run by user nobody from this folder"
    fi
  done
fi

echo "== tests"
ctest --preset ci -j "$(nproc)"

# The Windows programs: cross-built, tested under Wine, packed.
echo "== Windows build"
bash scripts/windows.sh
