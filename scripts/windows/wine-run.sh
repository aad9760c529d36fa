#!/usr/bin/env bash
# The tests' emulator for the Windows build: runs PROGRAM [ARGS...] under Wine.
#
# On a loaded machine Wine now and then fails to start a program at all: the program prints
# nothing and Wine ends with the status of a process that never ran (the low byte of an NTSTATUS
# such as STATUS_ACCESS_VIOLATION, STATUS_DLL_NOT_FOUND or STATUS_DLL_INIT_FAILED), and now and
# then a plain 1. A test program given --gtest_filter prints the filter before anything else, so
# such a program that ends with no output at all never ran, whatever its status. Such a run, and
# only such a run, is made once more; each second run is written as a line to the file
# $BATTLELOG_WINE_RETRIES when it is set (scripts/windows.sh counts and prints them). Every other
# outcome is the program's own, passed on as it is.
set -u

# Whether a run that ended with status $1 and printed nothing never ran; $2... are its arguments.
start_failure() {
  case $1 in
    5 | 53 | 57 | 66 | 123) return 0 ;; # 0xC0000005, 0xC0000135, 0xC0000139, 0xC0000142, 0xC000007B
  esac
  local arg
  for arg in "${@:2}"; do
    [[ $arg == --gtest_filter=* ]] && return 0
  done
  return 1
}

out=$(mktemp)
err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
for attempt in 1 2; do
  wine "$@" >"$out" 2>"$err"
  status=$?
  if [[ $status -ne 0 && ! -s $out && ! -s $err ]]; then
    if [[ $attempt -eq 1 ]] && start_failure "$status" "$@"; then
      if [[ -n ${BATTLELOG_WINE_RETRIES:-} ]]; then
        echo "status $status, no output: $*" >>"$BATTLELOG_WINE_RETRIES"
      fi
      continue
    fi
    echo "wine-run.sh: $1 ended with status $status and no output" >&2
  fi
  break
done
cat "$out"
cat "$err" >&2
exit "$status"
