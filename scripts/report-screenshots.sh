#!/usr/bin/env bash
# Takes docs/report-index.png and docs/report-player.png: the site that
# `battlelog report --html` writes from a generated clan's pool, in headless
# Chromium.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset release >/dev/null
cmake --build --preset release --target battlelog battlelog-gen >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CACHE_HOME=$work/cache
build/release/bin/battlelog-gen -o "$work/pool" --clan 8 -n 600 -s 3 -p 2-6 -u 4-12 -m 20-100 -q
build/release/bin/battlelog report --html "$work/site" -r --title "The Black Company" "$work/pool"
node tests/report/browser/screenshots.mjs "$work/site" docs
