#!/usr/bin/env bash
# Runs every benchmark in one go and writes bench/results.md and bench/results.png:
# start-up and peak memory against a minimal wxWidgets program, repaint, click to
# sound, deal and definitions, each at several sizes.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh bench
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DTAVRINO_BENCH=ON >/dev/null
cmake --build build-bench -j"$(nproc)" --target tavrino tavrino-pack tavrino-maker maker_bench floor sound_floor startup_probe tavrino_bench default_package >/dev/null
exec xvfb-run -a -s "-screen 0 1600x1200x24 -noreset" python3 bench/report.py build-bench bench
