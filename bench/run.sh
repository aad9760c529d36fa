#!/usr/bin/env bash
# Builds the release preset, generates the benchmark corpus (200 logs of 2 to
# 8 players, 4 to 16 units, 20 to 120 men a unit), runs the parser's Google
# Benchmark, and then times two whole processes side by side over the corpus:
# `battlelog json` and linefloor, a plain program that reads the same files
# and finds every line end. Prints the median time of each and their ratio
# (the goal is at most 2).
#
# Then the same two pinned to one processor (`taskset -c CPU`, the first one
# this shell may use): their processor time and its ratio (goal: at most 3),
# and beside them `battlelog list` with an empty cache, which parses every log
# and fills the cache (goal: at most 2.5 times linefloor).
# Last, the peak memory of `battlelog json` over big generated logs, against
# 64 MiB plus 3 times the largest log of the run (goal: a ratio of at most 1,
# however many logs).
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
cmake --build --preset release --target battlelog linefloor bench_parse bench_corpus \
  battlelog-gen runstats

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

# ---------------------------------------------------------------------------
# Pinned to one processor: every worker thread shares it, so the processor
# time is the whole cost.
cpu=$(taskset -cp $$ | sed 's/.*: *//; s/[,-].*//')
echo
echo "== pinned to processor $cpu: processor time over the corpus, median of $runs runs each"
stats=$(mktemp)
# The processor time (user plus system, ms) of one pinned run, from
# `runstats`'s report. The three alternate, so that all meet the same load.
cpu_time() {
  "$bin/runstats" "$stats" taskset -c "$cpu" "$@" >/dev/null
  awk '{ print $2 }' "$stats"
}
cache_home=$(mktemp -d)
trap 'rm -rf "$stats" "${csv:-}" "$cache_home"' EXIT
floor_list=() json_list=() list_list=()
for ((i = 0; i < runs; i++)); do
  floor_list+=("$(cpu_time "$bin/linefloor" "${files[@]}")")
  json_list+=("$(cpu_time "$bin/battlelog" json "${files[@]}")")
  rm -rf "${cache_home:?}/cache"
  list_list+=("$(XDG_CACHE_HOME=$cache_home/cache cpu_time "$bin/battlelog" list --format csv "$corpus")")
done
floor_pinned=$(printf '%s\n' "${floor_list[@]}" | median_ms)
json_pinned=$(printf '%s\n' "${json_list[@]}" | median_ms)
list_pinned=$(printf '%s\n' "${list_list[@]}" | median_ms)
awk -v floor="$floor_pinned" -v json="$json_pinned" -v list="$list_pinned" 'BEGIN {
  printf "linefloor        %8.1f ms\n", floor
  printf "battlelog json   %8.1f ms\n", json
  printf "ratio            %.2fx (goal: at most 3x)\n", json / floor
  printf "battlelog list, empty cache %8.1f ms\n", list
  printf "ratio            %.2fx (goal: at most 2.5x)\n", list / floor
}'

# ---------------------------------------------------------------------------
# Peak memory over big logs: logs of the smallest units (the most JSON for
# their size) and of the largest, one at a time and many at once.
big=build/release/bench-big
if [[ ! -e $big/done ]]; then
  rm -rf "$big"
  gen=("$bin/battlelog-gen" -q -p 16)
  "${gen[@]}" -o "$big/huge" -n 1 -s 21 -u 20000 -m 1      # one log of ~68 MB
  "${gen[@]}" -o "$big/mid" -n 20 -s 22 -u 2000 -m 1       # twenty of ~7 MB
  "${gen[@]}" -o "$big/large" -n 4 -s 23 -u 100 -m 250     # four of ~9 MB, big units
  touch "$big/done"
fi
echo
echo "== peak memory of battlelog json (goal: at most 64 MiB + 3 x the largest log)"
printf '%-44s %10s %10s %10s %7s\n' "logs" "largest" "peak" "goal" "ratio"
peak_run() {
  local name=$1
  shift
  local largest
  largest=$(stat -c %s "$@" | sort -n | tail -1)
  "$bin/runstats" "$stats" "$bin/battlelog" json "$@" >/dev/null
  awk -v name="$name" -v largest="$largest" '{
    peak = $1 * 1024; goal = 64 * 1048576 + 3 * largest
    printf "%-44s %7.1f MB %7.1f MB %7.1f MB %6.2fx\n", name, largest / 1e6, peak / 1e6, goal / 1e6, peak / goal
  }' "$stats"
}
peak_run "1 log of the smallest units" "$big"/huge/*.log
peak_run "20 logs of the smallest units" "$big"/mid/*.log
peak_run "4 logs of the largest units" "$big"/large/*.log
many=()
for ((i = 0; i < 10; i++)); do many+=("$big"/mid/*.log "$big"/large/*.log "${files[@]}"); done
peak_run "all of them, ${#many[@]} logs" "$big"/huge/*.log "${many[@]}"
