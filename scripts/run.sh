#!/usr/bin/env bash
# Builds the viewer and opens it on the bundled sample logs.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/deps.sh
cmake --preset dev -DBATTLELOG_BUILD_GUI=ON >/dev/null
cmake --build --preset dev --target battlelog-viewer battlelog

bin=build/dev/bin
# The viewer opens the folder named in LogPath.INI beside it: point a fresh
# build at the samples, and leave a folder the user chose alone.
if [[ ! -f $bin/LogPath.INI ]]; then
  printf '[Logfile Path]\nDir=%s\n' "$root/samples" >"$bin/LogPath.INI"
fi

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && -z "${QT_QPA_PLATFORM:-}" ]]; then
  echo "No display found: showing the samples through 'battlelog json' instead." >&2
  exec "$bin/battlelog" json samples/*.log
fi
exec "$bin/battlelog-viewer" "$@"
