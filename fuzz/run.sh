#!/usr/bin/env bash
# Builds the fuzz targets and runs each for SECONDS (default 60), on a copy of its
# seed corpus; new inputs and finds land in fuzz/out/<target>/. Exits non-zero on a find.
# FUZZ_SEED fixes libFuzzer's random seed (0, the default, picks one).
set -euo pipefail
cd "$(dirname "$0")"
seconds=${1:-60}
../tools/install-deps.sh test
cmake -S . -B ../build-fuzz -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build ../build-fuzz -j"$(nproc)" >/dev/null
export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS=suppressions=$PWD/../tests/sanitizer/lsan.supp:print_suppressions=0
for target in definitions archive picture sound elements recording; do
  mkdir -p "out/$target"
  echo "== fuzz_$target for ${seconds}s"
  ../build-fuzz/fuzz_$target -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=4096 -seed="${FUZZ_SEED:-0}" \
    -artifact_prefix="out/$target/" "out/$target" "corpus/$target" 2>&1 | grep -E "^#[0-9]+.*DONE|ERROR|SUMMARY|Done " || true
  if ls "out/$target"/crash-* "out/$target"/leak-* "out/$target"/timeout-* "out/$target"/oom-* >/dev/null 2>&1; then
    echo "fuzz_$target found a fault: see fuzz/out/$target"
    exit 1
  fi
done
