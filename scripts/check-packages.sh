#!/usr/bin/env bash
# Builds the two Debian packages and checks them as a user would get them:
# lintian finds no errors, the command line's package needs no Qt, and the
# programs run from the packages unpacked into a temporary root, which holds
# the desktop entry, icons, metainfo, manual pages and completion (the first
# two passing their validators).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/package.sh
packages=build/package/packages
cli=("$packages"/battlelog_*.deb)
viewer=("$packages"/battlelog-viewer_*.deb)

echo "== lintian"
lintian --fail-on error --tag-display-limit 0 "${cli[0]}" "${viewer[0]}"

depends=$(dpkg-deb -f "${cli[0]}" Depends)
echo "battlelog depends on: $depends"
if grep -qi qt <<<"$depends"; then
  echo "The battlelog package must not need Qt" >&2
  exit 1
fi
viewer_depends=$(dpkg-deb -f "${viewer[0]}" Depends)
echo "battlelog-viewer depends on: $viewer_depends"
if ! grep -q libqcustomplot2.1-qt6 <<<"$viewer_depends"; then
  echo "The battlelog-viewer package must depend on QCustomPlot (libqcustomplot2.1-qt6)" >&2
  exit 1
fi

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "${cli[0]}" "$root"
dpkg-deb -x "${viewer[0]}" "$root"

echo "== the unpacked programs"
"$root/usr/bin/battlelog" --version
"$root/usr/bin/battlelog" json samples/*.log >"$root/samples.jsonl"
lines=$(wc -l <"$root/samples.jsonl")
logs=$(ls samples/*.log | wc -l)
if [[ $lines -ne $logs ]]; then
  echo "battlelog json printed $lines lines for $logs sample logs" >&2
  exit 1
fi
echo "battlelog json: one line for each of the $logs sample logs"
# Its own settings folder, so that nothing of the user's is read or written.
HOME=$root XDG_CONFIG_HOME=$root/config QT_QPA_PLATFORM=offscreen \
  timeout 60 "$root/usr/bin/battlelog-viewer" --version </dev/null

echo "== the unpacked files"
id=io.github.battlelogviewer.BattleLogViewer
share=$root/usr/share
files=(
  "$share/applications/$id.desktop"
  "$share/metainfo/$id.metainfo.xml"
  "$share/icons/hicolor/scalable/apps/$id.svg"
  "$share/man/man1/battlelog.1.gz"
  "$share/man/man1/battlelog-viewer.1.gz"
  "$share/bash-completion/completions/battlelog"
  "$share/zsh/vendor-completions/_battlelog"
)
for size in 16 22 24 32 48 64 128 256; do
  files+=("$share/icons/hicolor/${size}x${size}/apps/$id.png")
done
for file in "${files[@]}"; do
  [[ -s $file ]] || { echo "missing from the packages: ${file#"$root"}" >&2; exit 1; }
done
desktop-file-validate "$share/applications/$id.desktop"
appstreamcli validate --no-net "$share/metainfo/$id.metainfo.xml"
man -l "$share/man/man1/battlelog.1.gz" >/dev/null 2>&1 || zcat "$share/man/man1/battlelog.1.gz" >/dev/null
echo "packages checked: $(basename "${cli[0]}") $(basename "${viewer[0]}")"
