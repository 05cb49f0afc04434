#!/usr/bin/env bash
# Builds Tavrino and runs every test; the GUI and black-box tests run under Xvfb.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"
cd build
xvfb-run -a -s "-screen 0 1600x1200x24" ctest --output-on-failure -j2
