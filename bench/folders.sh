#!/usr/bin/env bash
# `battlelog list -r` over folder trees of one shape and another, with the
# same number of logs (default 5,000) and no cache, as whole processes:
#   - a chain of nested folders, one log in each, against all the logs in
#     one folder (goal: the walk costs by the folder, not by its depth);
#   - the chain of a fifth of the depth, a fifth of the logs: the deep chain
#     over five times the short one (goal: about 1, linear in depth);
#   - as many subfolders of one folder, one log in each, against one folder
#     (goal: no threads made for each folder; a few times at most).
# Runs alternate between the shapes and the medians are compared.
#
#   bench/folders.sh [RUNS] [LOGS]    RUNS: timed runs of each (default 3),
#                                     LOGS: logs of each shape (default 5000)
# BATTLELOG=path/to/battlelog times another build instead.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${1:-3}
count=${2:-5000}
if ! [[ $runs =~ ^[0-9]+$ && $runs -ge 1 && $count =~ ^[0-9]+$ && $count -ge 5 ]]; then
  echo "usage: bench/folders.sh [RUNS] [LOGS]" >&2
  exit 2
fi

cmake --preset release >/dev/null
cmake --build --preset release --target battlelog battlelog-gen >/dev/null
bin=$PWD/build/release/bin
battlelog=${BATTLELOG:-$bin/battlelog}
corpus=$PWD/build/release/bench-folders-$count
short=$((count / 5))

# chain FOLDER LEVELS: LEVELS folders named "d", each inside the last, a log
# in each. The shell goes down folder by folder: the paths grow beyond what
# one system call takes.
chain() {
  (
    mkdir -p "$1" && cd "$1"
    for ((i = 0; i < $2; i++)); do
      mkdir d && cd d
      printf '%s' "$log" >battle.log
    done
  )
}

if [[ ! -f $corpus/done ]]; then
  echo "== writing the trees into $corpus"
  rm -rf "$corpus"
  "$bin/battlelog-gen" -o "$corpus/flat" -n "$count" -s 1 -p 2-4 -u 4-8 -m 20-60 -q
  log=$(cat "$corpus/flat/$(ls "$corpus/flat" | head -1)")
  chain "$corpus/chain" "$count"
  chain "$corpus/short" "$short"
  mkdir -p "$corpus/wide"
  i=0
  for file in "$corpus"/flat/*.log; do
    mkdir "$corpus/wide/$i"
    cp "$file" "$corpus/wide/$i/"
    i=$((i + 1))
  done
  touch "$corpus/done"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
run() {
  local name=$1 start end
  start=$(date +%s%N)
  # A build that cannot reach some logs says so and ends with status 1:
  # timed all the same, and the logs it missed counted.
  "$battlelog" list -r --no-cache --format csv "$corpus/$name" >"$work/out.csv" \
    2>/dev/null || true
  end=$(date +%s%N)
  awk -F, 'NR > 1 && $2 == "true"' "$work/out.csv" | wc -l >"$work/$name.rows"
  echo $(((end - start) / 1000000)) >>"$work/$name.times"
}
median() { sort -n "$1" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "== $count logs a shape ($short in the short chain); $runs runs of each"
for ((r = 0; r < runs; r++)); do
  for name in flat chain short wide; do
    run "$name"
  done
done
for name in flat chain short wide; do
  printf '%-6s median %8s ms   logs read %6s\n' "$name" "$(median "$work/$name.times")" \
    "$(cat "$work/$name.rows")"
done
echo
awk -v flat="$(median "$work/flat.times")" -v chain="$(median "$work/chain.times")" \
    -v short="$(median "$work/short.times")" -v wide="$(median "$work/wide.times")" 'BEGIN {
  if (flat < 1) flat = 1
  if (short < 1) short = 1
  printf "chain / one folder                    %6.2fx\n", chain / flat
  printf "chain / (5 x chain of a fifth)        %6.2fx  (goal: about 1)\n", chain / (5 * short)
  printf "subfolders / one folder               %6.2fx\n", wide / flat
}'
