#!/usr/bin/env bash
# Installs the Debian packages Tavrino needs, skipping those already there. Runs apt-get
# as root, or through sudo otherwise.
#   tools/install-deps.sh          what building and playing need (./run.sh)
#   tools/install-deps.sh test     that, and the test and fuzzing tools (./test.sh)
#   tools/install-deps.sh bench    that, and what the benchmarks need (bench/run.sh)
set -euo pipefail

build=(g++ cmake make pkg-config gzip libwxgtk3.2-dev libsdl2-dev libpulse-dev librsvg2-dev libebur128-dev libsoxr-dev
       libavformat-dev libavcodec-dev libswresample-dev libswscale-dev libavutil-dev libgdk-pixbuf-2.0-dev libjpeg62-turbo-dev libheif-dev libwebp-dev libgtk-3-dev nettle-dev heif-gdk-pixbuf
       libexif-dev libpng-dev
       webp-pixbuf-loader fonts-dejavu-core)
test=(libgtest-dev googletest xvfb xauth xdotool imagemagick python3 clang libclang-rt-14-dev
      desktop-file-utils appstream pulseaudio pulseaudio-utils openbox x11-utils lintian dpkg-dev file
      debootstrap git python3-debian xdg-utils libfile-mimeinfo-perl dbus-daemon at-spi2-core python3-pyatspi ffmpeg sox libsox-fmt-all libheif-examples webp tuxpaint-stamps-default
      libimage-exiftool-perl strace)
bench=(libbenchmark-dev libxdamage-dev libxtst-dev gnuplot-nox pulseaudio pulseaudio-utils espeak-ng)

packages=("${build[@]}")
case "${1:-build}" in
  build) ;;
  test) packages+=("${test[@]}") ;;
  bench) packages+=("${test[@]}" "${bench[@]}") ;;
  *) echo "usage: $0 [build|test|bench]" >&2; exit 2 ;;
esac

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
