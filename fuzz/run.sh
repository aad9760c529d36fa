#!/usr/bin/env bash
# Fuzzes for SECONDS seconds each (default 60): builds the "fuzz" preset
# (clang, libFuzzer, ASan+UBSan) and runs
#   fuzz_parse     the whole parse of a log from bytes, seeded with the sample
#                  logs, the test fixtures and fuzz/seeds;
#   fuzz_logfile   the log reader's chunked reading of a file against the
#                  same bytes in memory, seeded with the sample logs;
#   fuzz_settings  the settings file and the Wine registry read from bytes
#                  and through files (load, save, the save's new file),
#                  seeded with fuzz/settings-seeds;
#   fuzz_cache     the cache's blobs decoded and handed to the compact rows
#                  of the list and the ladder, the formats and the
#                  statistics, seeded with fuzz/cache-seeds (the encodings
#                  of the sample logs); half of SECONDS, its decoders being
#                  small.
# Name targets after SECONDS to run only those. The corpora grow in
# build/fuzz/corpus-TARGET for the next run. Exits non-zero when a fuzzer
# finds anything; the input that did it lands in build/fuzz/artifacts.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
if ! [[ $seconds =~ ^[0-9]+$ ]]; then
  echo "usage: fuzz/run.sh [SECONDS [TARGET...]]" >&2
  exit 2
fi
shift || true
targets=("$@")
[[ ${#targets[@]} -eq 0 ]] && targets=(fuzz_parse fuzz_logfile fuzz_settings fuzz_cache)

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target "${targets[@]}"

out=build/fuzz
shopt -s nullglob
for target in "${targets[@]}"; do
  case $target in
    fuzz_parse)
      # Inputs up to 128 KiB, so that every sample fits whole; lines of a
      # megabyte and more come from the expansion that fuzz/seeds use (see
      # fuzz_parse.cpp).
      seeds=(samples/*.log tests/logreading/fixtures/*.log fuzz/seeds/*)
      options=(-max_len=131072 -dict=fuzz/battlelog.dict) ;;
    fuzz_logfile)
      # The first three bytes of an input choose its padding (see
      # fuzz_logfile.cpp); the samples make a start.
      seeds=(samples/*.log)
      options=(-max_len=16384 -dict=fuzz/battlelog.dict) ;;
    fuzz_settings)
      seeds=(fuzz/settings-seeds/*)
      options=(-max_len=8192) ;;
    fuzz_cache)
      seeds=(fuzz/cache-seeds/*)
      options=(-max_len=16384) ;;
    *)
      echo "fuzz/run.sh: no such fuzzer: $target" >&2
      exit 2 ;;
  esac
  time=$seconds
  [[ $target == fuzz_cache ]] && time=$(((seconds + 1) / 2))
  corpus=$out/corpus-$target
  seed_dir=$out/seeds-$target
  mkdir -p "$corpus" "$out/artifacts"
  rm -rf "$seed_dir"
  mkdir -p "$seed_dir"
  cp "${seeds[@]}" "$seed_dir/"

  # The fuzzer's running report goes to a log; its summary is shown, and the
  # whole of it when something was found.
  log=$out/$target.log
  status=0
  echo "== $target for ${time}s"
  "$out/bin/$target" \
    -max_total_time="$time" \
    -timeout=10 \
    -rss_limit_mb=2048 \
    -artifact_prefix="$out/artifacts/" \
    -print_final_stats=1 \
    "${options[@]}" \
    "$corpus" "$seed_dir" >"$log" 2>&1 || status=$?
  if [[ $status -ne 0 ]]; then
    cat "$log"
    echo "$target found a problem (exit $status); the input is in $out/artifacts" >&2
    exit "$status"
  fi
  grep -E '^(Done|stat::)' "$log" || tail -n 5 "$log"
done
