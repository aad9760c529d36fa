#!/usr/bin/env bash
# Regenerates the README's pictures of the viewer, rendered offscreen from the
# real windows: docs/screenshot.png, the main window showing a sample log with
# a player selected, docs/battles.png, the Battles window over a folder of
# generated logs, docs/statistics.png, its statistics page with the charts,
# docs/ladder.png, its Ladder page over a clan's pooled folder, and
# docs/player.png, the window of that ladder's best player. Run it after
# changing how the windows look.
#
#   bash scripts/screenshot.sh [LOG [PLAYER]]
#
# LOG defaults to samples/4v4.log and PLAYER (an index from 0) to 0. The
# build folder is build/dev unless BUILD_DIR names another.
set -euo pipefail
cd "$(dirname "$0")/.."

log=${1:-samples/4v4.log}
player=${2:-0}
build=${BUILD_DIR:-build/dev}

bash scripts/deps.sh
if [[ $build == build/dev ]]; then
  cmake --preset dev >/dev/null
fi
cmake --build "$build" --target battlelog-screenshot battlelog-gen
mkdir -p docs
"$build/bin/battlelog-screenshot" "$log" docs/screenshot.png "$player"
echo "docs/screenshot.png: $log, player $player"

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
"$build/bin/battlelog-gen" -o "$logs" -n 40 -s 7 -p 2-8 -u 4-16 -m 20-120 -q
"$build/bin/battlelog-screenshot" --battles "$logs" docs/battles.png
echo "docs/battles.png: 40 generated logs (seed 7)"
"$build/bin/battlelog-screenshot" --statistics "$logs" docs/statistics.png
echo "docs/statistics.png: the same logs' statistics and charts"
clan=$(mktemp -d)
trap 'rm -rf "$logs" "$clan"' EXIT
"$build/bin/battlelog-gen" -o "$clan" --clan 12 -n 600 -s 3 -p 2-8 -u 4-16 -m 20-120 -q
"$build/bin/battlelog-screenshot" --ladder "$clan" docs/ladder.png
echo "docs/ladder.png: the Ladder page of a clan of 12 (600 logs, seed 3)"
"$build/bin/battlelog-screenshot" --player "$clan" docs/player.png
echo "docs/player.png: the window of that ladder's best player"
