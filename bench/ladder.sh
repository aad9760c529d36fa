#!/usr/bin/env bash
# The ladder's commands over a clan's pooled folder of 20,000 generated logs
# (16 members, every human's copy of each battle, 2 to 8 players, 4 to 16
# units, 20 to 120 men a unit), as whole processes in one run:
#   - `ladder`, `player` (the ladder's first) and `balance` (its first eight)
#     with the cache filled, against `list` with the cache filled (wall time;
#     goal: at most 1.5 times);
#   - the same three with an empty cache against `list` with an empty cache
#     (goal: at most 1.2 times);
#   - the peak memory of the three against 64 MiB (goal: at most 1).
# Each command runs with an empty cache and at once again with the cache it
# filled; the commands alternate, so that a busy machine weighs on all alike,
# and the medians are compared.
#
#   bench/ladder.sh [RUNS] [LOGS]    RUNS: timed runs of each (default 5),
#                                    LOGS: logs in the pool (default 20000)
set -euo pipefail
cd "$(dirname "$0")/.."

source bench/lib.sh
runs=${1:-5}
count=${2:-20000}
bench_args "$runs" "$count" ladder.sh
bench_build battlelog battlelog-gen
bench_corpus bench-ladder-"$count" pool --clan 16 -n "$count" -s 1 -p 2-8 -u 4-16 -m 20-120
pool=$corpus/pool
bench_work
bytes=$(du -sb "$pool" | cut -f1)

# The players asked about: the ladder's first, and its first eight.
players=()
while IFS= read -r name; do
  players+=("$name")
done < <("$bin/battlelog" ladder -r --format json "$pool" | head -8 |
  sed -n 's/.*"player":"\([^"]*\)".*/\1/p')
if [[ ${#players[@]} -lt 2 ]]; then
  echo "bench/ladder.sh: the ladder of $pool has fewer than two players" >&2
  exit 1
fi
balance_args=()
for name in "${players[@]}"; do
  balance_args+=(-p "$name")
done

# cold_and_filled NAME COMMAND...: the command with an empty cache, then
# again with the cache it filled.
cold_and_filled() {
  local name=$1
  shift
  rm -rf "$XDG_CACHE_HOME"
  run "${name}_cold" "$@"
  run "${name}_filled" "$@"
}

echo "== $count logs, $bytes bytes; $runs runs of each; players: ${players[*]}"
for ((i = 0; i < runs; i++)); do
  cold_and_filled list "$bin/battlelog" list -r --format csv "$pool"
  cold_and_filled ladder "$bin/battlelog" ladder -r --format csv "$pool"
  cold_and_filled player "$bin/battlelog" player "${players[0]}" -r --format json "$pool"
  cold_and_filled balance "$bin/battlelog" balance "${balance_args[@]}" -r --format json "$pool"
done

for name in list ladder player balance; do
  for cache in cold filled; do
    printf '%-16s median %8s ms   peak %8s KiB\n' "${name}, $cache" \
      "$(median "$work/${name}_$cache.times")" "$(largest "$work/${name}_$cache.kib")"
  done
done
echo
for name in ladder player balance; do
  awk -v name="$name" \
      -v lc="$(median "$work/list_cold.times")" -v lf="$(median "$work/list_filled.times")" \
      -v c="$(median "$work/${name}_cold.times")" -v f="$(median "$work/${name}_filled.times")" \
      -v mc="$(largest "$work/${name}_cold.kib")" -v mf="$(largest "$work/${name}_filled.kib")" 'BEGIN {
    peak = mc > mf ? mc : mf
    printf "%-8s cache filled / list filled  %5.2fx  (goal: at most 1.5x)\n", name, f / lf
    printf "%-8s empty cache / list empty    %5.2fx  (goal: at most 1.2x)\n", name, c / lc
    printf "%-8s peak memory / 64 MiB        %5.2f   (goal: at most 1)\n", name, peak / 65536
  }'
done
