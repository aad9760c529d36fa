#!/usr/bin/env bash
# Fuzzes the whole parse from bytes for SECONDS seconds (default 60): builds
# the "fuzz" preset (clang, libFuzzer, ASan+UBSan) and runs fuzz_parse,
# seeded with the sample logs, the test fixtures and fuzz/seeds. The corpus it
# grows is kept in build/fuzz/corpus for the next run. Exits non-zero when
# the fuzzer finds anything; the input that did it lands in
# build/fuzz/artifacts.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
if ! [[ $seconds =~ ^[0-9]+$ ]]; then
  echo "usage: fuzz/run.sh [SECONDS]" >&2
  exit 2
fi

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target fuzz_parse

out=build/fuzz
mkdir -p "$out/corpus" "$out/artifacts"
rm -rf "$out/seeds"
mkdir -p "$out/seeds"
shopt -s nullglob
for seed in samples/*.log tests/logreading/fixtures/*.log fuzz/seeds/*; do
  cp "$seed" "$out/seeds/"
done

# Inputs up to 128 KiB, so that every sample fits whole; lines of a megabyte
# and more come from the expansion that fuzz/seeds use (see fuzz_parse.cpp).
# The fuzzer's running report goes to a log; its end is shown, and the whole
# of it when something was found.
log=$out/fuzz.log
status=0
"$out/bin/fuzz_parse" \
  -max_total_time="$seconds" \
  -max_len=131072 \
  -timeout=10 \
  -rss_limit_mb=2048 \
  -dict=fuzz/battlelog.dict \
  -artifact_prefix="$out/artifacts/" \
  -print_final_stats=1 \
  "$out/corpus" "$out/seeds" >"$log" 2>&1 || status=$?
if [[ $status -ne 0 ]]; then
  cat "$log"
  echo "fuzz_parse found a problem (exit $status); the input is in $out/artifacts" >&2
  exit "$status"
fi
grep -E '^(Done|stat::)' "$log" || tail -n 5 "$log"
