#!/usr/bin/env bash
# `battlelog export --sqlite` against its floor, as whole processes in one
# run, over a corpus of generated logs (2 to 8 players, 4 to 16 units, 20 to
# 120 men a unit) with the cache filled:
#   - the export's wall time against exportfloor's, which writes the same
#     rows into the same schema with INSERT ... SELECT from a copy of the
#     export, on one thread (goal: at most 1.3 times);
#   - the database's size, and the export's peak memory.
# Both are pinned to the same 4 processors where taskset is found. Runs
# alternate, so that a busy machine weighs on both alike; medians compared.
# With BEFORE=PATH, the battlelog at PATH (an earlier build) is timed beside,
# against a floor of its own schema.
#
#   bench/export.sh [RUNS] [LOGS]    RUNS: timed runs of each (default 5),
#                                    LOGS: logs in the corpus (default 20000)
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh

runs=${1:-5}
count=${2:-20000}
bench_args "$runs" "$count" export.sh
bench_build battlelog battlelog-gen exportfloor runstats
bench_corpus "bench-battles-$count" logs -n "$count" -s 1 -p 2-8 -u 4-16 -m 20-120
logs=$corpus/logs
bench_work
# The first four processors this shell may run on, from a list as taskset
# prints it ("0-3,8,10-11").
pin=()
if command -v taskset >/dev/null; then
  cpus=()
  IFS=, read -ra ranges <<<"$(taskset -pc $$ | sed 's/.*: //')"
  for r in "${ranges[@]}"; do
    for ((c = ${r%-*}; c <= ${r#*-} && ${#cpus[@]} < 4; c++)); do cpus+=("$c"); done
  done
  pin=(taskset -c "$(IFS=,; echo "${cpus[*]}")")
fi

names=(export floor)
# The cache filled, and the source of the floor: one export of each build.
"$bin/battlelog" export --sqlite "$work/source.sqlite" "$logs"
if [[ -n ${BEFORE:-} ]]; then
  "$BEFORE" export --sqlite "$work/source-before.sqlite" "$logs"
  names+=(before floor_before)
fi

# pinned NAME COMMAND...: as lib.sh's run, pinned, measured by runstats,
# and the database's size in $work/NAME.bytes.
pinned() {
  local name=$1
  shift
  rm -f "$work/out.sqlite"
  "$bin/runstats" "$work/stats" "${pin[@]}" "$@"
  read -r kib _ wall status <"$work/stats"
  [[ $status == 0 ]] || { echo "$name failed ($status)" >&2; exit 1; }
  echo "$wall" >>"$work/$name.times"
  echo "$kib" >>"$work/$name.kib"
  size=$(stat -c %s "$work/out.sqlite")
  echo "$size" >"$work/$name.bytes"
}

echo "== $count logs; $runs runs of each${pin:+, pinned to processors ${pin[2]}}"
for ((i = 0; i < runs; i++)); do
  pinned export "$bin/battlelog" export --sqlite "$work/out.sqlite" "$logs"
  pinned floor "$bin/exportfloor" "$work/source.sqlite" "$work/out.sqlite"
  if [[ -n ${BEFORE:-} ]]; then
    pinned before "$BEFORE" export --sqlite "$work/out.sqlite" "$logs"
    pinned floor_before "$bin/exportfloor" "$work/source-before.sqlite" "$work/out.sqlite"
  fi
done

for name in "${names[@]}"; do
  printf '%-13s median %8s ms   peak %8s KiB   file %10s bytes\n' "$name" \
    "$(median "$work/$name.times")" "$(largest "$work/$name.kib")" "$(cat "$work/$name.bytes")"
done
echo
ratio() { awk -v a="$(median "$work/$1.times")" -v b="$(median "$work/$2.times")" 'BEGIN { printf "%.2f", a / b }'; }
echo "export / floor                  $(ratio export floor)x  (goal: at most 1.3x)"
if [[ -n ${BEFORE:-} ]]; then
  echo "before / its floor              $(ratio before floor_before)x"
  echo "export / before                 $(ratio export before)x"
  echo "floor / floor before            $(ratio floor floor_before)x"
fi
