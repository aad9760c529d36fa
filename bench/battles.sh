#!/usr/bin/env bash
# The battle index over generated logs (2 to 8 players, 4 to 16 units, 20 to
# 120 men a unit), as whole processes in one run.
#
# Over 20,000 logs (LOGS of them, when at most 20,000):
#   - `battlelog list` with an empty cache against `battlelog json` over the
#     same logs (wall time; goal: at most 1.2 times);
#   - `list` and `stats --by unit` with the cache filled against empty (goal:
#     at least 20 times faster);
#   - the peak memory of `list` and `stats` against 64 MiB (goal: at most 1);
#   - the cache's size against the logs' (goal: at most 0.15).
# Over a league's archive of 100,000 logs (LOGS of them, when more than
# 20,000: `bench/battles.sh 5 500000`), hard links of the 20,000 in turn:
#   - the peak memory of `list` (CSV and table, cache filled and empty)
#     against 300 bytes a log plus 32 MiB, and of `stats --by unit`, `stats
#     --by player` and `export --csv` against 64 MiB (goal: at most 1 each);
#   - the same with --unique (each battle once: the archive holds every log
#     five times over at 100,000), whose copies are told apart from a few
#     bytes a log;
#   - `list` and `stats --by unit` with the cache filled against empty.
# Runs alternate between the commands, so that a busy machine weighs on all
# alike, and the medians are compared. With BEFORE=path/to/battlelog (an
# earlier build) every case runs with it too, with a cache of its own, and
# this build's times and peaks are given against its.
#
#   bench/battles.sh [RUNS] [LOGS]    RUNS: timed runs of each (default 5),
#                                     LOGS: logs (default 20000)
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh

runs=${1:-5}
count=${2:-20000}
bench_args "$runs" "$count" battles.sh
bench_build battlelog battlelog-gen
unique=$((count < 20000 ? count : 20000))
bench_corpus "bench-battles-$unique" logs -n "$unique" -s 1 -p 2-8 -u 4-16 -m 20-120
logs=$corpus/logs
archive_count=$((count > 20000 ? count : 100000))
bench_linked "$archive_count" "$logs"
archive=$linked/logs
bench_work

builds=(now)
declare -A program=([now]=$bin/battlelog)
if [[ -n ${BEFORE:-} ]]; then
  builds+=(before)
  program[before]=$BEFORE
fi
# use BUILD: sets $as to BUILD's battlelog with a cache of its own.
use() { as=(env "XDG_CACHE_HOME=$work/cache-$1" "${program[$1]}"); }
empty() { rm -rf "$work/cache-$1"; }

if ((count <= 20000)); then
  # `json` takes files; the list is passed through a file, as a shell glob
  # of this size would be.
  (cd "$logs" && printf '%s\n' *.log) | sed "s|^|$logs/|" >"$work/files"
  bytes=$(du -sb "$logs" | cut -f1)
  echo "== $count logs, $bytes bytes; $runs runs of each"
  for ((i = 0; i < runs; i++)); do
    run json xargs -a "$work/files" -d '\n' "$bin/battlelog" json
    for b in "${builds[@]}"; do
      use "$b"
      empty "$b"
      run "${b}_list_empty" "${as[@]}" list --format csv "$logs"
      run "${b}_list_filled" "${as[@]}" list --format csv "$logs"
      empty "$b"
      run "${b}_stats_empty" "${as[@]}" stats --by unit --format csv "$logs"
      run "${b}_stats_filled" "${as[@]}" stats --by unit --format csv "$logs"
      run "${b}_list_table" "${as[@]}" list "$logs"
    done
  done
  cache_bytes=$(du -cb "$work/cache-now/battlelog/battles.sqlite"* | tail -1 | cut -f1)
  for name in json list_empty list_filled stats_empty stats_filled list_table; do
    for b in "${builds[@]}"; do
      file=${b}_$name
      [[ $name == json ]] && file=json
      [[ $name == json && $b != now ]] && continue
      printf '%-20s median %8s ms   peak %8s KiB\n' "$file" "$(median "$work/$file.times")" \
        "$(largest "$work/$file.kib")"
    done
  done
  echo
  awk -v json="$(median "$work/json.times")" \
      -v le="$(median "$work/now_list_empty.times")" -v lf="$(median "$work/now_list_filled.times")" \
      -v se="$(median "$work/now_stats_empty.times")" -v sf="$(median "$work/now_stats_filled.times")" \
      -v mle="$(largest "$work/now_list_empty.kib")" -v mlf="$(largest "$work/now_list_filled.kib")" \
      -v mse="$(largest "$work/now_stats_empty.kib")" -v msf="$(largest "$work/now_stats_filled.kib")" \
      -v mlt="$(largest "$work/now_list_table.kib")" \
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
  echo
fi

# The archive: each command once with an empty cache and then filled, or
# with the cache the first filled.
archive_cases=(list_empty list_filled list_table stats_unit_empty stats_unit stats_player export
  unique_list_empty unique_list unique_list_table unique_stats_unit_empty unique_stats_unit
  unique_stats_player unique_export)
echo "== an archive of $archive_count logs (hard links of $unique); $runs runs of each"
for ((i = 0; i < runs; i++)); do
  for b in "${builds[@]}"; do
    use "$b"
    empty "$b"
    run "${b}_a_list_empty" "${as[@]}" list --format csv "$archive"
    run "${b}_a_list_filled" "${as[@]}" list --format csv "$archive"
    run "${b}_a_list_table" "${as[@]}" list "$archive"
    empty "$b"
    run "${b}_a_stats_unit_empty" "${as[@]}" stats --by unit --format csv "$archive"
    run "${b}_a_stats_unit" "${as[@]}" stats --by unit --format csv "$archive"
    run "${b}_a_stats_player" "${as[@]}" stats --by player --format csv "$archive"
    run "${b}_a_export" "${as[@]}" export --csv "$work/export-$b" "$archive"
    rm -rf "$work/export-$b"
    empty "$b"
    run "${b}_a_unique_list_empty" "${as[@]}" list --unique --format csv "$archive"
    run "${b}_a_unique_list" "${as[@]}" list --unique --format csv "$archive"
    run "${b}_a_unique_list_table" "${as[@]}" list --unique "$archive"
    empty "$b"
    run "${b}_a_unique_stats_unit_empty" "${as[@]}" stats --by unit --unique --format csv "$archive"
    run "${b}_a_unique_stats_unit" "${as[@]}" stats --by unit --unique --format csv "$archive"
    run "${b}_a_unique_stats_player" "${as[@]}" stats --by player --unique --format csv "$archive"
    run "${b}_a_unique_export" "${as[@]}" export --csv "$work/export-$b" --unique "$archive"
    rm -rf "$work/export-$b"
  done
done
for name in "${archive_cases[@]}"; do
  for b in "${builds[@]}"; do
    printf '%-24s median %8s ms   peak %8s KiB\n' "${b}_$name" "$(median "$work/${b}_a_$name.times")" \
      "$(largest "$work/${b}_a_$name.kib")"
  done
done
echo
# The largest peak of this build's runs of the cases named.
peak_of() {
  local name peak most=0
  for name; do
    peak=$(largest "$work/now_a_$name.kib")
    ((peak > most)) && most=$peak
  done
  echo "$most"
}
list_peak=$(peak_of list_empty list_filled list_table)
unique_list_peak=$(peak_of unique_list_empty unique_list unique_list_table)
unique_stats_peak=$(peak_of unique_stats_unit_empty unique_stats_unit unique_stats_player)
awk -v n="$archive_count" -v list="$list_peak" \
    -v ul="$unique_list_peak" -v us="$unique_stats_peak" -v ue="$(largest "$work/now_a_unique_export.kib")" \
    -v su="$(largest "$work/now_a_stats_unit.kib")" -v sue="$(largest "$work/now_a_stats_unit_empty.kib")" \
    -v sp="$(largest "$work/now_a_stats_player.kib")" -v ex="$(largest "$work/now_a_export.kib")" \
    -v le="$(median "$work/now_a_list_empty.times")" -v lf="$(median "$work/now_a_list_filled.times")" \
    -v se="$(median "$work/now_a_stats_unit_empty.times")" -v sf="$(median "$work/now_a_stats_unit.times")" 'BEGIN {
  goal = (300 * n + 32 * 1048576) / 1024
  printf "peak memory of list / (300 B a log + 32 MiB)  %5.2f   (goal: at most 1; %.0f bytes a log)\n", list / goal, list * 1024 / n
  stats = su; if (sue > stats) stats = sue; if (sp > stats) stats = sp
  printf "peak memory of stats / 64 MiB                 %5.2f   (goal: at most 1)\n", stats / 65536
  printf "peak memory of export --csv / 64 MiB          %5.2f   (goal: at most 1)\n", ex / 65536
  printf "with --unique: list / (300 B a log + 32 MiB)   %5.2f   (goal: at most 1)\n", ul / goal
  printf "with --unique: stats / 64 MiB                  %5.2f   (goal: at most 1)\n", us / 65536
  printf "with --unique: export --csv / 64 MiB           %5.2f   (goal: at most 1)\n", ue / 65536
  printf "list, empty cache / filled cache              %5.1fx\n", le / lf
  printf "stats --by unit, empty / filled               %5.1fx\n", se / sf
}'
if [[ -n ${BEFORE:-} ]]; then
  echo
  echo "this build against BEFORE (time, peak memory):"
  names=()
  if ((count <= 20000)); then
    names+=(list_empty list_filled stats_empty stats_filled list_table)
  fi
  for name in "${archive_cases[@]}"; do
    names+=("a_$name")
  done
  for name in "${names[@]}"; do
    awk -v name="$name" -v t="$(median "$work/now_$name.times")" -v tb="$(median "$work/before_$name.times")" \
        -v m="$(largest "$work/now_$name.kib")" -v mb="$(largest "$work/before_$name.kib")" 'BEGIN {
      printf "%-22s time %5.2fx   peak memory %5.2fx\n", name, t / tb, m / mb
    }'
  done
fi
