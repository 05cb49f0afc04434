#!/usr/bin/env bash
# Builds Tavrino, runs the fuzz targets briefly, then every test twice: in a normal
# build (build/) and under AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/);
# and the maker's window tests, whose make runs on threads of its own, under
# ThreadSanitizer (build-tsan/, that test program alone). The window tests run
# under Xvfb; the black-box tests start Xvfb servers of their own.
#   ./test.sh --setup    only the set-up: installs the test tools and configures the builds
set -uo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh test || exit 1
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON >/dev/null &&
  cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DTAVRINO_SANITIZE=ON -DBUILD_TESTING=ON >/dev/null &&
  cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVRINO_SANITIZE_THREADS=ON -DBUILD_TESTING=ON \
    >/dev/null || exit 1
[ "${1:-}" = --setup ] && exit 0
jobs=$(nproc)
cmake --build build -j"$jobs" && cmake --build build-asan -j"$jobs" &&
  cmake --build build-tsan -j"$jobs" --target maker_tests || exit 1

screen=(-a -s "-screen 0 1600x1200x24 -noreset")
status=0
echo "== fuzz targets, a few seconds each =="
FUZZ_SEED=1 fuzz/run.sh 5 || status=1

echo "== tests =="
(cd build && xvfb-run "${screen[@]}" ctest --output-on-failure -j2) || status=1

echo "== tests under the sanitizers =="
export NO_AT_BRIDGE=1  # no accessibility bus: nothing to talk to under Xvfb
export ASAN_OPTIONS=detect_leaks=1:fast_unwind_on_malloc=0:abort_on_error=0
export LSAN_OPTIONS=suppressions=$PWD/tests/sanitizer/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
(cd build-asan && xvfb-run "${screen[@]}" ctest --output-on-failure -j2) || status=1

echo "== the maker's window tests under ThreadSanitizer =="
export TSAN_OPTIONS=halt_on_error=1:suppressions=$PWD/tests/sanitizer/tsan.supp
(cd build-tsan && xvfb-run "${screen[@]}" ctest --output-on-failure -R '^MakerTest\.') || status=1
exit $status
