# What the whole-process benchmarks share: sourced by bench/*.sh, not run.
#
#   bench_args RUNS LOGS NAME    checks the two counts, or prints NAME's usage
#   bench_build TARGET...        builds the release preset; sets $bin
#   bench_corpus DIR SUB GEN-ARG...  has the generator write logs into
#                                DIR/SUB once (DIR under build/release/); sets
#                                $corpus to DIR
#   bench_linked COUNT FROM      a folder of COUNT logs, hard links of the
#                                logs of the folder FROM in turn; sets $linked
#   bench_work                   a folder for the run, removed at the end, and
#                                an empty cache in it; sets $work
#   run NAME COMMAND...          the command's wall time in ms appended to
#                                $work/NAME.times, its peak memory in KiB to
#                                $work/NAME.kib
#   median FILE, largest FILE    of the numbers in FILE

bench_args() {
  if ! [[ $1 =~ ^[0-9]+$ && $1 -ge 1 && $2 =~ ^[0-9]+$ && $2 -ge 1 ]]; then
    echo "usage: bench/$3 [RUNS] [LOGS]" >&2
    exit 2
  fi
}

bench_build() {
  cmake --preset release >/dev/null
  cmake --build --preset release --target "$@" >/dev/null
  bin=$PWD/build/release/bin
}

bench_corpus() {
  corpus=$PWD/build/release/$1
  local sub=$2
  shift 2
  if [[ ! -f $corpus/done ]]; then
    echo "== writing logs into $corpus/$sub ($*)"
    rm -rf "$corpus"
    "$bin/battlelog-gen" -o "$corpus/$sub" "$@" -q
    touch "$corpus/done"
  fi
}

bench_linked() {
  local count=$1 from=$2
  linked=$PWD/build/release/bench-linked-$count
  if [[ ! -f $linked/done ]]; then
    echo "== linking $count logs to those of $from into $linked"
    rm -rf "$linked"
    mkdir -p "$linked/logs"
    # One process, not one `ln` a log.
    perl -e 'my ($from, $to, $count) = @ARGV;
      opendir(my $d, $from) or die "$from: $!";
      my @logs = sort grep { /\.log$/ } readdir($d);
      die "no logs in $from\n" unless @logs;
      for my $i (0 .. $count - 1) {
        link("$from/$logs[$i % @logs]", sprintf("%s/battle-%07d.log", $to, $i + 1))
          or die "link: $!";
      }' "$from" "$linked/logs" "$count"
    touch "$linked/done"
  fi
}

bench_work() {
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  export XDG_CACHE_HOME=$work/cache
}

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
