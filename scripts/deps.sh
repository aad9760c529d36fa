#!/usr/bin/env bash
# Installs the Debian packages the project builds, tests and runs with, and
# only those that are missing. Safe to run again; needs root (or sudo) only
# when something is missing.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang libclang-rt-14-dev clang-format
  libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev libsqlite3-dev
  qt6-base-dev libqcustomplot-dev qt6-qpa-plugins libgl-dev fonts-dejavu-core
  dpkg-dev file lintian desktop-file-utils appstream
  chromium nodejs
)
if [[ "${1:-}" == "--with-bench-tools" ]]; then
  packages+=(hyperfine)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing missing packages: ${missing[*]}"
sudo=()
[[ $(id -u) -ne 0 ]] && sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
