#!/usr/bin/env bash
# Builds Tavrino and starts it on the default asset package.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh
# Only what playing needs: the tests and their tools are ./test.sh's.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
cmake --build build -j"$(nproc)" --target tavrino default_package
# The game finds its package under the working directory: build/rsrc.
cd build
exec ./tavrino
