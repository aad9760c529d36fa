#!/bin/sh
# Writes the logs of samples/ with battlelog-gen. The seeds were picked so that
# between them the samples show everything the viewer and the tests need:
# generals and faction leaders (the general's column layout), routed and
# captured men, friendly kills, player names with Windows-1252 letters
# (é, ü, Þ), an AI side and a battle that ran out of time. Lines end in CR LF.
#
# Usage: tools/make-samples.sh [--generator PATH] [--output DIR] [--check]
#   --generator PATH  the battlelog-gen to use (default: build one in build/tools)
#   --output DIR      where to write (default: samples/)
#   --check           write into a scratch folder and compare with samples/;
#                     exit 1 when they differ
#
# After regenerating the samples, regenerate the golden JSON too:
#   cmake --build BUILD --target update-cli-golden
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
generator=
output="$root/samples"
check=

while [ $# -gt 0 ]; do
    case "$1" in
    --generator) generator=$2; shift 2 ;;
    --output) output=$2; shift 2 ;;
    --check) check=1; shift ;;
    -h | --help) sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "make-samples.sh: unknown argument '$1'" >&2; exit 2 ;;
    esac
done

if [ -z "$generator" ]; then
    cmake -S "$root" -B "$root/build/tools" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DBATTLELOG_BUILD_GUI=OFF -DBATTLELOG_BUILD_TESTS=OFF >/dev/null
    cmake --build "$root/build/tools" --target battlelog-gen >/dev/null
    generator="$root/build/tools/bin/battlelog-gen"
fi

if [ -n "$check" ]; then
    output=$(mktemp -d)
    trap 'rm -rf "$output"' EXIT
fi
mkdir -p "$output"

gen() { "$generator" --quiet --output "$output" "$@"; }

# A 1 v 1 on Sicily; the defender's king leads his army without being its general.
gen --prefix 1v1 --seed 151 --players 2 --units 6-10 --men 20-120
# A 2 v 2 on Anatolia: a faction leader who is also the general, and Þorvald.
gen --prefix 2v2 --seed 23 --players 4 --units 5-9 --men 20-100
# A 4 v 4 on Navarre, 16 units each at a small unit size.
gen --prefix 4v4 --seed 49 --players 8 --units 16 --men 10-40
# A custom battle against two AI players (Hungarians and the Golden Horde) on
# Portugal that ran to its 90-minute limit.
gen --prefix custom-vs-ai --seed 132 --players 3 --units 6-12 --men 20-120

if [ -n "$check" ]; then
    status=0
    for f in "$output"/*.log; do
        name=$(basename "$f")
        if ! cmp -s "$f" "$root/samples/$name"; then
            echo "make-samples.sh: samples/$name is not what the generator writes now" >&2
            status=1
        fi
    done
    if [ $status -ne 0 ]; then
        echo "make-samples.sh: run tools/make-samples.sh, then update the golden JSON" >&2
    fi
    exit $status
fi
