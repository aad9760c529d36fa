#!/usr/bin/env bash
# Builds the viewer and opens it on the bundled sample logs.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/deps.sh
cmake --preset dev -DBATTLELOG_BUILD_GUI=ON >/dev/null
cmake --build --preset dev --target battlelog-viewer battlelog

bin=build/dev/bin
# The programs keep their settings in LogPath.INI beside them only when that
# file is already there, so a fresh build gets one, pointing at the samples:
# the build keeps its own settings apart from an installed copy's. A folder
# the user chose since is left alone.
if [[ ! -f $bin/LogPath.INI ]]; then
  printf '[Logfile Path]\nDir=%s\n' "$root/samples" >"$bin/LogPath.INI"
fi

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && -z "${QT_QPA_PLATFORM:-}" ]]; then
  echo "No display found: showing the samples through 'battlelog json' instead." >&2
  exec "$bin/battlelog" json samples/*.log
fi
exec "$bin/battlelog-viewer" "$@"
