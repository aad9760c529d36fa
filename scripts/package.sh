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
# Passed on every run, since a build folder keeps the flags it first had.
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)

cmake --preset package -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" \
  -DCMAKE_MODULE_LINKER_FLAGS="$ldflags" >/dev/null
cmake --build --preset package --target battlelog battlelog-viewer battlelog_data
rm -rf build/package/packages
(cd build/package && cpack -G DEB >/dev/null)
ls build/package/packages/*.deb
