#!/usr/bin/env bash
# Renders the program's icon, data/icons/hicolor/scalable/apps/ID.svg, into
# the PNG sizes beside it (data/icons/hicolor/NxN/apps/ID.png), which the
# desktop and the window's title bar use, and those into the Windows icon
# data/icons/windows/battlelog.ico. Run it after changing the SVG and commit
# the PNG files and the icon with it.
set -euo pipefail
scripts=$(cd "$(dirname "$0")" && pwd)
cd "$scripts/../data/icons/hicolor"

command -v rsvg-convert >/dev/null || {
  echo "draw-icons.sh needs rsvg-convert: apt-get install librsvg2-bin" >&2
  exit 1
}
svg=(scalable/apps/*.svg)
[[ ${#svg[@]} -eq 1 ]] || { echo "expected one SVG in scalable/apps" >&2; exit 1; }
name=$(basename "${svg[0]}" .svg)
for size in 16 22 24 32 48 64 128 256; do
  mkdir -p "${size}x${size}/apps"
  rsvg-convert -w "$size" -h "$size" "${svg[0]}" -o "${size}x${size}/apps/$name.png"
done
echo "rendered $name at 16 to 256 pixels"
# The Windows icon from the same pictures.
python3 "$scripts/draw-windows-icon.py"
