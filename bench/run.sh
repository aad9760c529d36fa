#!/usr/bin/env bash
# Builds the release preset, generates the benchmark corpus (200 logs of 2 to
# 8 players, 4 to 16 units, 20 to 120 men a unit), runs the parser's Google
# Benchmark, and then times two whole processes side by side over the corpus:
# `battlelog json` and linefloor, a plain program that reads the same files
# and finds every line end. Prints the median time of each and their ratio
# (the goal is at most 2).
#
#   bench/run.sh [RUNS]    RUNS: timed runs of each process (default 21)
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${1:-21}
if ! [[ $runs =~ ^[0-9]+$ ]] || [[ $runs -lt 1 ]]; then
  echo "usage: bench/run.sh [RUNS]" >&2
  exit 2
fi

# hyperfine times the processes; it is installed only when missing, and the
# timing falls back to a plain loop where it cannot be.
bash scripts/deps.sh --with-bench-tools || echo "(hyperfine not installed: timing with a plain loop)" >&2

cmake --preset release >/dev/null
cmake --build --preset release --target battlelog linefloor bench_parse bench_corpus

bin=build/release/bin
corpus=build/release/bench-corpus
files=("$corpus"/*.log)
bytes=$(cat "${files[@]}" | wc -c)
echo
echo "== parser benchmark (samples and corpus, in memory and from files)"
# Medians of five repetitions; Parse/ is the whole parse, LineEnds/ the plain
# pass over the same bytes, each from memory (bytes/) and from the files.
"$bin/bench_parse" --benchmark_repetitions=5 --benchmark_display_aggregates_only=true \
  --benchmark_min_time=0.2 | grep -vE '_(mean|stddev|cv) ' 

echo
echo "== whole processes over the corpus: ${#files[@]} logs, $bytes bytes, $runs runs each"
json_cmd=("$bin/battlelog" json "${files[@]}")
floor_cmd=("$bin/linefloor" "${files[@]}")
# Both must succeed before they are timed.
"${json_cmd[@]}" >/dev/null
"${floor_cmd[@]}" >/dev/null

median_ms() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

if command -v hyperfine >/dev/null; then
  csv=$(mktemp)
  trap 'rm -f "$csv"' EXIT
  hyperfine -N --style basic --warmup 3 --runs "$runs" --export-csv "$csv" \
    -n linefloor "${floor_cmd[*]}" -n "battlelog json" "${json_cmd[*]}"
  # command,mean,stddev,median,user,system,min,max (seconds)
  floor_ms=$(awk -F, '$1 == "linefloor" { print $4 * 1000 }' "$csv")
  json_ms=$(awk -F, '$1 == "battlelog json" { print $4 * 1000 }' "$csv")
  # battlelog json reads logs on several threads: its processor time (user
  # plus system, mean) is the cost on a machine with one core to spare.
  floor_cpu_ms=$(awk -F, '$1 == "linefloor" { print ($5 + $6) * 1000 }' "$csv")
  json_cpu_ms=$(awk -F, '$1 == "battlelog json" { print ($5 + $6) * 1000 }' "$csv")
else
  floor_times=() json_times=()
  for ((i = 0; i < runs; i++)); do
    start=$(date +%s%N); "${floor_cmd[@]}" >/dev/null; end=$(date +%s%N)
    floor_times+=($(((end - start) / 1000)))
    start=$(date +%s%N); "${json_cmd[@]}" >/dev/null; end=$(date +%s%N)
    json_times+=($(((end - start) / 1000)))
  done
  floor_ms=$(printf '%s\n' "${floor_times[@]}" | median_ms | awk '{ print $1 / 1000 }')
  json_ms=$(printf '%s\n' "${json_times[@]}" | median_ms | awk '{ print $1 / 1000 }')
fi

echo
awk -v floor="$floor_ms" -v json="$json_ms" -v bytes="$bytes" 'BEGIN {
  printf "linefloor        median %8.1f ms  %7.1f MB/s\n", floor, bytes / floor / 1000
  printf "battlelog json   median %8.1f ms  %7.1f MB/s\n", json, bytes / json / 1000
  printf "ratio            %.2fx (goal: at most 2x)\n", json / floor
}'
if [[ -n ${json_cpu_ms:-} ]]; then
  awk -v floor="$floor_cpu_ms" -v json="$json_cpu_ms" 'BEGIN {
    printf "processor time   linefloor %.1f ms, battlelog json %.1f ms: %.2fx\n", floor, json, json / floor
  }'
fi
