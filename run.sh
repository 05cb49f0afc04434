#!/usr/bin/env bash
# Builds Tavrino and starts it on the default asset package.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"
# The game finds its package under the working directory: build/rsrc.
cd build
exec ./tavrino
