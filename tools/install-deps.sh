#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Tavrino need,
# skipping those already there. Runs apt-get as root, or through sudo otherwise.
set -euo pipefail

packages=(
  g++ cmake make pkg-config
  libwxgtk3.2-dev libsdl2-dev
  libgtest-dev googletest
  xvfb xauth xdotool imagemagick fonts-dejavu-core python3
  clang libclang-rt-14-dev
  desktop-file-utils appstream
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${missing[@]}"
