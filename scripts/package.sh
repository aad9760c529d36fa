#!/usr/bin/env bash
# Builds the two Debian packages, battlelog (the command line alone) and
# battlelog-viewer, into build/package/packages/:
#
#   bash scripts/package.sh
#   sudo apt install ./build/package/packages/battlelog*_amd64.deb
#
# An optimised build with Debian's hardening flags, without tests; CPack
# makes the packages and dpkg-shlibdeps works out what they depend on.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh

# The flags Debian builds its own packages with, all hardening on.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
CXXFLAGS=$(dpkg-buildflags --get CXXFLAGS)
CPPFLAGS=$(dpkg-buildflags --get CPPFLAGS)
LDFLAGS=$(dpkg-buildflags --get LDFLAGS)
export CXXFLAGS="$CPPFLAGS $CXXFLAGS" LDFLAGS

cmake --preset package >/dev/null
cmake --build --preset package --target battlelog battlelog-viewer battlelog_data
rm -rf build/package/packages
(cd build/package && cpack -G DEB >/dev/null)
ls build/package/packages/*.deb
