#!/usr/bin/env bash
# Builds everything and runs every test: the fuzzer for a while, the tests
# under AddressSanitizer and UndefinedBehaviorSanitizer, then the tests of an
# ordinary build with warnings as errors, whose summary ends the output.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh
export QT_QPA_PLATFORM=offscreen

fuzz_seconds=${FUZZ_SECONDS:-60}
if [[ $fuzz_seconds -gt 0 ]]; then
  echo "== fuzzing the parser for ${fuzz_seconds}s"
  bash fuzz/run.sh "$fuzz_seconds"
fi

echo "== tests under ASan+UBSan"
cmake --preset asan >/dev/null
cmake --build --preset asan
ctest --preset asan -j "$(nproc)"

echo "== tests"
cmake --preset ci >/dev/null
cmake --build --preset ci
ctest --preset ci -j "$(nproc)"
