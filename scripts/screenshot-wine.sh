#!/usr/bin/env bash
# Renders docs/screenshot-wine.png: the Windows build's main window showing a sample log, drawn by
# Qt's `windows` platform plugin under Wine on a virtual X display, with the Windows fonts that Wine
# ships (Tahoma and the rest, Debian's fonts-wine) installed into the prefix, so that the picture
# has the look a Windows user gets; and docs/statistics-wine.png, docs/ladder-wine.png and
# docs/player-wine.png, the Battles window's pages and a player's window over generated logs.
# Run scripts/windows.sh first (it builds build/windows).
#
#   bash scripts/screenshot-wine.sh [LOG]     LOG: a sample's name (default 2v2.log)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
log=${1:-2v2.log}
tool=$root/build/windows/bin/battlelog-screenshot.exe
[[ -f $tool ]] || { echo "no $tool: run scripts/windows.sh first" >&2; exit 1; }

missing=()
for p in xvfb xauth fonts-wine; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [[ ${#missing[@]} -gt 0 ]]; then
  sudo=()
  [[ $(id -u) -ne 0 ]] && sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" </dev/null >/dev/null
fi

# A prefix of its own, with Wine's fonts where Windows keeps them.
export WINEPREFIX=$root/build/windows/wine-screenshot
export WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LC_ALL=C.UTF-8
wineserver=/usr/lib/wine/wineserver64
[[ -x $wineserver ]] || wineserver=$(command -v wineserver)
"$wineserver" -k >/dev/null 2>&1 || true
rm -rf "$WINEPREFIX"
mkdir -p "$WINEPREFIX"
trap '"$wineserver" -k >/dev/null 2>&1 || true' EXIT
xvfb-run -a wine wineboot --init </dev/null >/dev/null 2>&1
fonts=(/usr/share/wine/fonts/*.tt[fc])
[[ -e ${fonts[0]} ]] || { echo "no fonts in /usr/share/wine/fonts (package fonts-wine)" >&2; exit 1; }
cp "${fonts[@]}" "$WINEPREFIX/drive_c/windows/Fonts/"

shot=$(mktemp -d)
trap '"$wineserver" -k >/dev/null 2>&1 || true; rm -rf "$shot"' EXIT
# The log by its Windows path, from the source folder (Wine's Z: is /).
xvfb-run -a -s "-screen 0 1280x1024x24" wine "$tool" -platform windows "samples\\$log" \
  "Z:${shot//\//\\}\\shot.png" </dev/null >/dev/null 2>&1
[[ -s $shot/shot.png ]] || { echo "the screenshot tool wrote no picture" >&2; exit 1; }
cp "$shot/shot.png" docs/screenshot-wine.png
echo "docs/screenshot-wine.png: samples/$log under Wine, with Wine's Windows fonts"

# The Battles window's statistics and ladder, and a player's window, over generated logs.
gen=$root/build/windows/bin/battlelog-gen.exe
wine "$gen" -o "Z:${shot//\//\\}\\logs" -n 40 -s 7 -p 2-8 -u 4-16 -m 20-120 -q </dev/null >/dev/null 2>&1
wine "$gen" -o "Z:${shot//\//\\}\\clan" --clan 12 -n 600 -s 3 -p 2-8 -u 4-16 -m 20-120 -q \
  </dev/null >/dev/null 2>&1
for page in statistics:logs ladder:clan player:clan; do
  what=${page%%:*} logs=${page##*:}
  xvfb-run -a -s "-screen 0 1280x1024x24" wine "$tool" -platform windows "--$what" \
    "Z:${shot//\//\\}\\$logs" "Z:${shot//\//\\}\\$what.png" </dev/null >/dev/null 2>&1
  [[ -s $shot/$what.png ]] || { echo "the screenshot tool wrote no $what picture" >&2; exit 1; }
  cp "$shot/$what.png" "docs/$what-wine.png"
  echo "docs/$what-wine.png: under Wine, with Wine's Windows fonts"
done
