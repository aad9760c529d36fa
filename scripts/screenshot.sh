#!/usr/bin/env bash
# Regenerates docs/screenshot.png, the README's picture of the viewer: the
# real window, rendered offscreen, showing a sample log with a player
# selected. Run it after changing how the window looks.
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
cmake --build "$build" --target battlelog-screenshot
mkdir -p docs
"$build/bin/battlelog-screenshot" "$log" docs/screenshot.png "$player"
echo "docs/screenshot.png: $log, player $player"
