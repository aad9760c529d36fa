#!/usr/bin/env bash
# battlelog report --html over a clan's pooled folder of 20,000 generated
# logs (16 members, every human's copy of each battle, 2 to 8 players, 4 to
# 16 units, 20 to 120 men a unit), with the cache filled, as whole processes
# in one run:
#   - the site written against `battlelog export --csv` of the same logs
#     (wall time; goal: at most 5 times);
#   - its peak memory against 64 MiB (goal: at most 1);
#   - the site's size against the logs' (goal: at most 0.5).
# Runs alternate between the two commands, so that a busy machine weighs on
# both alike, and the medians are compared.
#
#   bench/report.sh [RUNS] [LOGS]    RUNS: timed runs of each (default 5),
#                                    LOGS: logs in the pool (default 20000)
set -euo pipefail
cd "$(dirname "$0")/.."

source bench/lib.sh
runs=${1:-5}
count=${2:-20000}
bench_args "$runs" "$count" report.sh
bench_build battlelog battlelog-gen
bench_corpus bench-report-"$count" pool --clan 16 -n "$count" -s 1 -p 2-8 -u 4-16 -m 20-120
pool=$corpus/pool
bench_work
bytes=$(du -sb "$pool" | cut -f1)

echo "== $count logs, $bytes bytes; filling the cache"
"$bin/battlelog" list -r --format csv "$pool" >/dev/null
echo "== $runs runs of each"
for ((i = 0; i < runs; i++)); do
  run export "$bin/battlelog" export --csv "$work/csv" -r "$pool"
  run report "$bin/battlelog" report --html "$work/site" -r "$pool"
done
site_bytes=$(du -sb "$work/site" | cut -f1)
pages=$(find "$work/site" -name '*.html' | wc -l)

for name in export report; do
  printf '%-8s median %8s ms   peak %8s KiB\n' "$name" "$(median "$work/$name.times")" "$(largest "$work/$name.kib")"
done
echo "site: $pages pages, $site_bytes bytes"
echo
awk -v e="$(median "$work/export.times")" -v r="$(median "$work/report.times")" \
    -v m="$(largest "$work/report.kib")" -v s="$site_bytes" -v l="$bytes" 'BEGIN {
  printf "report --html / export --csv, cache filled: %.2f  (goal: at most 5)\n", r / e
  printf "report --html peak memory / 64 MiB:         %.2f  (goal: at most 1)\n", m / 65536
  printf "site size / logs size:                      %.3f (goal: at most 0.5)\n", s / l
}'
