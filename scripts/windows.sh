#!/usr/bin/env bash
# Builds battlelog.exe and battlelog-viewer.exe for 64-bit Windows with Debian's mingw-w64, runs their
# tests under Wine, checks that battlelog.exe gives the Linux build's output, and packs a portable ZIP
# and an installer into build/windows/packages/.
#
#   bash scripts/windows.sh              everything
#   bash scripts/windows.sh --no-package build and test only
#
# Installs the Debian packages it lacks (root or sudo). Qt, SQLite and QCustomPlot built for Windows
# come from third_party/windows/qt6-mingw-6.4.2.tar.xz, unpacked to /opt/qt6-mingw (or, for a user who may not
# write there, to build/qt6-mingw); BATTLELOG_QT_MINGW names a prefix unpacked elsewhere.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

package=1
for arg in "$@"; do
  case $arg in
    --no-package) package=0 ;;
    *) echo "usage: bash scripts/windows.sh [--no-package]" >&2; exit 2 ;;
  esac
done

jobs=${JOBS:-$(nproc)}
archive=third_party/windows/qt6-mingw-6.4.2.tar.xz
build=build/windows

say() { echo "== windows: $*"; }

# --- Debian packages -------------------------------------------------------------------------------
packages=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix wine wine64 nsis zip xz-utils
  cmake ninja-build qt6-base-dev-tools libgtest-dev nlohmann-json3-dev)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [[ ${#missing[@]} -gt 0 ]]; then
  say "installing ${missing[*]}"
  sudo=()
  [[ $(id -u) -ne 0 ]] && sudo=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null >/dev/null
fi

# --- Qt, SQLite and QCustomPlot for Windows --------------------------------------------------------
# A prefix unpacked here records the checksum of its archive, so that a new archive replaces it.
qt_ready() { [[ -f $1/lib/cmake/Qt6/qt.toolchain.cmake && -f $1/mingw-w64-x86_64.cmake ]]; }
qt_current() { qt_ready "$1" && cmp -s "$1/archive.sha256" "$archive.sha256"; }
if [[ -z ${BATTLELOG_QT_MINGW:-} ]]; then
  if qt_current /opt/qt6-mingw; then
    BATTLELOG_QT_MINGW=/opt/qt6-mingw
  elif qt_current "$root/build/qt6-mingw"; then
    BATTLELOG_QT_MINGW=$root/build/qt6-mingw
  elif [[ -f $archive ]]; then
    (cd "$(dirname "$archive")" && sha256sum --quiet -c "$(basename "$archive").sha256")
    target=/opt
    if [[ ! -w /opt ]]; then
      target=$root/build
    fi
    say "unpacking $archive into $target"
    mkdir -p "$target"
    rm -rf "$target/qt6-mingw"
    tar -C "$target" -xJf "$archive"
    cp "$archive.sha256" "$target/qt6-mingw/archive.sha256"
    BATTLELOG_QT_MINGW=$target/qt6-mingw
  else
    # Without it nothing of the Windows build is tried: that is a failure, never a skip.
    echo "scripts/windows.sh: no Qt for Windows: $archive is missing. Make it with" \
      "third_party/windows/build-deps.sh (about 10 minutes on 16 cores), or set BATTLELOG_QT_MINGW" \
      "to an unpacked prefix." >&2
    exit 1
  fi
fi
qt_ready "$BATTLELOG_QT_MINGW" || { echo "no Qt for Windows in $BATTLELOG_QT_MINGW" >&2; exit 1; }
export BATTLELOG_QT_MINGW

# --- Build -----------------------------------------------------------------------------------------
say "building in $build"
cmake --preset windows -DBATTLELOG_QT_MINGW="$BATTLELOG_QT_MINGW" >/dev/null
cmake --build --preset windows -j "$jobs"

# --- Wine ------------------------------------------------------------------------------------------
# A fresh prefix of our own. Its server is started, and with it the services that Wine's first
# process starts, before the tests, so that no service outlives a test holding ctest's output open;
# all of it is stopped at the end.
#
# Its user is "Þórir Zoë Łódź 日本", so that the profile (C:\users\Þórir Zoë Łódź 日本, where
# %APPDATA% and %LOCALAPPDATA% keep the settings and the cache) has a name beyond any code page, as
# a player's may. Wine takes the name, the arguments and the environment from the UTF-8 locale.
# The temporary folder is C:\temp: GoogleTest makes its own files there through the code page.
export WINEPREFIX=$root/$build/wine-prefix
export WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export LC_ALL=C.UTF-8
export USER="Þórir Zoë Łódź 日本" LOGNAME="Þórir Zoë Łódź 日本"
wineserver=/usr/lib/wine/wineserver64
[[ -x $wineserver ]] || wineserver=$(command -v wineserver)
stop_wine() { "$wineserver" -k >/dev/null 2>&1 || true; "$wineserver" -w >/dev/null 2>&1 || true; }
stop_wine
rm -rf "$WINEPREFIX"
trap stop_wine EXIT
say "setting up the Wine prefix $WINEPREFIX"
mkdir -p "$WINEPREFIX"
"$wineserver" -p
wine wineboot --init </dev/null >/dev/null 2>&1
mkdir -p "$WINEPREFIX/drive_c/temp"
# Wine passes on no QT_ variable from Linux: the programs' Qt platform is set in the prefix.
for setting in 'TEMP C:\temp' 'TMP C:\temp' 'QT_QPA_PLATFORM offscreen'; do
  wine reg add 'HKCU\Environment' /v "${setting%% *}" /t REG_SZ /d "${setting#* }" /f \
    </dev/null >/dev/null 2>&1
done
[[ -d "$WINEPREFIX/drive_c/users/$USER" ]] ||
  { echo "scripts/windows.sh: Wine made no profile C:\\users\\$USER" >&2; exit 1; }
# The prefix is ready once a program of ours runs in it and prints.
for ((try = 1; ; try++)); do
  if wine "$root/$build/bin/battlelog.exe" --version </dev/null 2>/dev/null | grep -q '^battlelog '; then
    break
  fi
  if ((try == 10)); then
    echo "scripts/windows.sh: battlelog.exe --version does not run under Wine" >&2
    exit 1
  fi
  sleep 1
done

# --- Tests -----------------------------------------------------------------------------------------
# On a loaded machine Wine now and then fails to start a program at all. The tests' emulator,
# scripts/windows/wine-run.sh, runs a program once more only then (no output, and a status of a
# program that never ran or a test program that printed not even its filter), and lists each such
# second run; every other failure fails the tests.
work=$(mktemp -d)
trap 'stop_wine; rm -rf "$work"' EXIT
export BATTLELOG_WINE_RETRIES=$work/wine-retries
: >"$BATTLELOG_WINE_RETRIES"
say "tests under Wine"
tests_status=0
QT_QPA_PLATFORM=offscreen ctest --preset windows -j "$jobs" --timeout 300 || tests_status=$?
retries=$(wc -l <"$BATTLELOG_WINE_RETRIES")
say "programs that Wine failed to start and that ran again: $retries"
sed 's/^/   /' "$BATTLELOG_WINE_RETRIES"
unset BATTLELOG_WINE_RETRIES
if [[ $tests_status -ne 0 ]]; then
  echo "scripts/windows.sh: tests failed under Wine" >&2
  exit 1
fi

exe=$root/$build/bin/battlelog.exe

# battlelog.exe json gives the Linux build's bytes, the "file" key aside (Windows writes the names it
# was given, here with "\"). The logs are named by a wildcard that the program expands itself.
linux_battlelog=$root/build/ci/bin/battlelog
if [[ ! -x $linux_battlelog ]]; then
  say "building the Linux battlelog to compare with"
  cmake --preset ci >/dev/null
  cmake --build --preset ci --target battlelog -j "$jobs" >/dev/null
fi
strip_file() { sed -E 's/"file":"([^"\\]|\\.)*"/"file":""/'; }
"$linux_battlelog" json samples/*.log | strip_file >"$work/linux.jsonl"
wine "$exe" json 'samples\*.log' 2>"$work/errors" | strip_file >"$work/windows.jsonl" || true
if [[ -s $work/errors ]] || ! cmp -s "$work/linux.jsonl" "$work/windows.jsonl"; then
  cat "$work/errors" >&2
  echo "battlelog.exe json samples\\*.log differs from the Linux build's output" >&2
  exit 1
fi
say "battlelog.exe json: the Linux build's bytes for $(wc -l <"$work/linux.jsonl") samples"

# battlelog.exe logfolder finds the game through the registry, in the 32-bit view where the game's
# installer writes. A copy of the program, away from any LogPath.INI.
mkdir -p "$work/app" "$WINEPREFIX/drive_c/Games/Medieval - Total War/logfiles"
cp "$exe" "$root/$build"/bin/*.dll "$work/app/"
wine reg add 'HKLM\Software\Microsoft\Windows\CurrentVersion\App Paths\Medieval_TW.exe' \
  /v Path /t REG_SZ /d 'C:\Games\Medieval - Total War\' /f /reg:32 >/dev/null 2>&1
found=$(wine "$work/app/battlelog.exe" logfolder 2>&1) || true
if [[ $found != 'C:\Games\Medieval - Total War\\logfiles' ]]; then
  echo "battlelog.exe logfolder printed '$found', not the game's logfiles folder" >&2
  exit 1
fi
say "battlelog.exe logfolder: $found"

# --help names the Windows places of the cache and the settings.
help=$(wine "$exe" --help 2>&1) || true
for place in '%LOCALAPPDATA%\battlelog\battles.sqlite' '%APPDATA%\battlelog\LogPath.INI'; do
  [[ $help == *"$place"* ]] || { echo "battlelog.exe --help does not name $place" >&2; exit 1; }
done

# --- Packages --------------------------------------------------------------------------------------
# The portable ZIP: the two programs, Qt's and the compiler's DLLs, the plugins, an empty LogPath.INI
# (so that a portable copy keeps its settings beside it) and the licence. The installer holds the same
# but LogPath.INI, and adds a Start-menu entry and an uninstaller.
if [[ $package -eq 1 ]]; then
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
  name=battlelog-$version-windows-x64
  out=$root/$build/packages
  stage=$out/$name
  rm -rf "$out"
  mkdir -p "$stage/platforms" "$stage/styles" "$stage/imageformats"
  bin=$root/$build/bin
  cp "$bin/battlelog.exe" "$bin/battlelog-viewer.exe" "$bin/Qt6Core.dll" "$bin/Qt6Gui.dll" \
    "$bin/Qt6Widgets.dll" "$bin/Qt6PrintSupport.dll" "$bin/libstdc++-6.dll" "$bin/libgcc_s_seh-1.dll" \
    "$bin/libwinpthread-1.dll" "$stage/"
  cp "$bin/platforms/qwindows.dll" "$stage/platforms/"
  cp "$bin/styles/qwindowsvistastyle.dll" "$stage/styles/"
  cp "$bin/imageformats/qico.dll" "$stage/imageformats/"
  # Stripped, the programs and the DLLs alike: their symbols serve no one who runs them.
  x86_64-w64-mingw32-strip --strip-unneeded "$stage"/*.exe "$stage"/*.dll "$stage"/*/*.dll
  sed 's/$/\r/' LICENSE >"$stage/LICENSE.txt"
  # The viewer links QCustomPlot, under the GPL: its text goes with the programs.
  sed 's/$/\r/' "$BATTLELOG_QT_MINGW/share/doc/qcustomplot/GPL.txt" >"$stage/GPL-3.0.txt"
  sed 's/$/\r/' scripts/windows/README.txt >"$stage/README.txt"
  : >"$stage/LogPath.INI"
  (cd "$out" && zip -q -r -X "$name.zip" "$name")
  makensis -V2 -DVERSION="$version" -DSTAGE="$stage" -DOUTFILE="$out/$name-setup.exe" \
    -DICON="$root/data/icons/windows/battlelog.ico" scripts/windows/installer.nsi
  # Every DLL shipped is stripped: no debugging section left in any.
  for file in "$stage"/*.exe "$stage"/*.dll "$stage"/*/*.dll; do
    if x86_64-w64-mingw32-objdump -h "$file" | grep -q '\.debug_'; then
      echo "scripts/windows.sh: $file is not stripped" >&2
      exit 1
    fi
  done

  # The installer installs silently under Wine, with its Start-menu entry, and uninstalls.
  installed="$WINEPREFIX/drive_c/Program Files/Battle Log Viewer"
  wine "$out/$name-setup.exe" /S </dev/null >/dev/null 2>&1
  for file in battlelog-viewer.exe battlelog.exe Qt6Widgets.dll Qt6PrintSupport.dll \
    platforms/qwindows.dll GPL-3.0.txt Uninstall.exe; do
    [[ -f $installed/$file ]] || { echo "the installer did not install $file" >&2; exit 1; }
  done
  [[ ! -e $installed/LogPath.INI ]] || { echo "the installer installed LogPath.INI" >&2; exit 1; }
  ls "$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Battle Log Viewer/"*.lnk \
    >/dev/null 2>&1 || { echo "the installer made no Start-menu entry" >&2; exit 1; }
  [[ $(wine "$installed/battlelog.exe" --version 2>/dev/null) == "battlelog $version" ]] ||
    { echo "the installed battlelog.exe does not run" >&2; exit 1; }
  # The uninstaller copies itself away and runs from there: wait for it.
  wine "$installed/Uninstall.exe" /S </dev/null >/dev/null 2>&1
  for _ in $(seq 60); do
    [[ -e $installed/battlelog-viewer.exe ]] || break
    sleep 0.5
  done
  [[ ! -e $installed/battlelog-viewer.exe ]] || { echo "the uninstaller left the programs" >&2; exit 1; }
  say "packages: $(cd "$out" && ls -s --block-size=K "$name.zip" "$name-setup.exe" | tr '\n' ' ')"
fi
