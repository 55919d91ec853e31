#!/usr/bin/env bash
# Installs dependencies, builds everything with the sanitizers and runs all tests.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
build_dir=${OR_TEST_BUILD_DIR:-build/test}
jobs=${OR_JOBS:-$(nproc)}
# -O1 keeps the sanitizer build fast to compile and still quick to run, and a unity build parses
# and instantiates the shared headers once for several files, which halves the compile time.
# Only what the tests run is built: the benchmarks measure a release build of their own
# (scripts/bench-batch.sh).
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_UNITY_BUILD=ON \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1" \
  -DOR_SANITIZE=ON -DOR_WERROR=ON -DOR_BUILD_TESTS=ON -DOR_BUILD_BENCH=OFF >/dev/null
cmake --build "$build_dir" -j "$jobs"
# The programs the tests start carry no defaults of their own (cmake/sanitizer_options.cpp).
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# CTest starts the longest suites first once it knows their times; a fresh build folder borrows
# those of a recent run, so that no long suite is left to run alone at the end. The suites wait
# on windows, child programs and the disk for about a third of their time, so one more runs than
# there are processors.
costs="$build_dir/Testing/Temporary/CTestCostData.txt"
if [ ! -f "$costs" ]; then
  mkdir -p "$(dirname "$costs")"
  cp tests/ctest_costs.txt "$costs"
fi
ctest --test-dir "$build_dir" --output-on-failure -j "$((jobs + 1))"
