#!/usr/bin/env bash
# The battle index over a corpus of 20,000 generated logs (2 to 8 players, 4
# to 16 units, 20 to 120 men a unit), as whole processes in one run:
#   - `battlelog list` with an empty cache against `battlelog json` over the
#     same logs (wall time; goal: at most 1.2 times);
#   - `list` and `stats --by unit` with the cache filled against empty (goal:
#     at least 20 times faster);
#   - the peak memory of `list` and `stats` against 64 MiB (goal: at most 1);
#   - the cache's size against the logs' (goal: at most 0.15).
# Runs alternate between the commands, so that a busy machine weighs on all
# alike, and the medians are compared.
#
#   bench/battles.sh [RUNS] [LOGS]    RUNS: timed runs of each (default 5),
#                                     LOGS: logs in the corpus (default 20000)
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${1:-5}
count=${2:-20000}
if ! [[ $runs =~ ^[0-9]+$ && $runs -ge 1 && $count =~ ^[0-9]+$ && $count -ge 1 ]]; then
  echo "usage: bench/battles.sh [RUNS] [LOGS]" >&2
  exit 2
fi

cmake --preset release >/dev/null
cmake --build --preset release --target battlelog battlelog-gen >/dev/null
bin=$PWD/build/release/bin
corpus=$PWD/build/release/bench-battles-$count
if [[ ! -f $corpus/done ]]; then
  echo "== writing $count logs into $corpus"
  rm -rf "$corpus"
  "$bin/battlelog-gen" -o "$corpus/logs" -n "$count" -s 1 -p 2-8 -u 4-16 -m 20-120 -q
  touch "$corpus/done"
fi
logs=$corpus/logs
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CACHE_HOME=$work/cache
cache=$XDG_CACHE_HOME/battlelog/battles.sqlite
# `json` takes files; the list is passed through a file, as a shell glob of
# this size would be.
(cd "$logs" && printf '%s\n' *.log) | sed "s|^|$logs/|" >"$work/files"
bytes=$(du -sb "$logs" | cut -f1)

# run NAME COMMAND...: appends the wall time in ms to $work/NAME.times and
# the peak resident memory in KiB to $work/NAME.kib.
run() {
  local name=$1
  shift
  local start end
  start=$(date +%s%N)
  /usr/bin/time -f %M -o "$work/time.out" "$@" >/dev/null
  end=$(date +%s%N)
  echo $(((end - start) / 1000000)) >>"$work/$name.times"
  cat "$work/time.out" >>"$work/$name.kib"
}
median() { sort -n "$1" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
largest() { sort -n "$1" | tail -1; }

echo "== $count logs, $bytes bytes; $runs runs of each"
for ((i = 0; i < runs; i++)); do
  run json xargs -a "$work/files" -d '\n' "$bin/battlelog" json
  rm -rf "$XDG_CACHE_HOME"
  run list_empty "$bin/battlelog" list --format csv "$logs"
  run list_filled "$bin/battlelog" list --format csv "$logs"
  rm -rf "$XDG_CACHE_HOME"
  run stats_empty "$bin/battlelog" stats --by unit --format csv "$logs"
  run stats_filled "$bin/battlelog" stats --by unit --format csv "$logs"
  run list_table "$bin/battlelog" list "$logs"
done
cache_bytes=$(du -cb "$cache"* | tail -1 | cut -f1)

for name in json list_empty list_filled stats_empty stats_filled list_table; do
  printf '%-14s median %8s ms   peak %8s KiB\n' "$name" "$(median "$work/$name.times")" "$(largest "$work/$name.kib")"
done
echo
awk -v json="$(median "$work/json.times")" \
    -v le="$(median "$work/list_empty.times")" -v lf="$(median "$work/list_filled.times")" \
    -v se="$(median "$work/stats_empty.times")" -v sf="$(median "$work/stats_filled.times")" \
    -v mle="$(largest "$work/list_empty.kib")" -v mlf="$(largest "$work/list_filled.kib")" \
    -v mse="$(largest "$work/stats_empty.kib")" -v msf="$(largest "$work/stats_filled.kib")" \
    -v mlt="$(largest "$work/list_table.kib")" \
    -v cache="$cache_bytes" -v bytes="$bytes" 'BEGIN {
  printf "list, empty cache / json              %5.2fx  (goal: at most 1.2x)\n", le / json
  printf "list, empty cache / filled cache      %5.1fx  (goal: at least 20x)\n", le / lf
  printf "stats --by unit, empty / filled       %5.1fx  (goal: at least 20x)\n", se / sf
  peak = mle; if (mlf > peak) peak = mlf; if (mlt > peak) peak = mlt
  printf "peak memory of list / 64 MiB          %5.2f   (goal: at most 1)\n", peak / 65536
  peak = mse; if (msf > peak) peak = msf
  printf "peak memory of stats / 64 MiB         %5.2f   (goal: at most 1)\n", peak / 65536
  printf "cache size / logs size                %5.3f   (goal: at most 0.15)\n", cache / bytes
}'
