#!/usr/bin/env bash
# Installs dependencies, builds the test programs whose code runs on the preview thread beside
# the window with ThreadSanitizer, and runs each program twice: one process a suite as CTest
# does, and as one whole process, every suite after the other, as the application lives with
# one pool, one set of caches and many threads come and gone. Prints the data-race reports per
# program and way, and fails on any report or failed test. Logs go to
# $build_dir/tsan-logs/PROGRAM/SUITE.log and $build_dir/tsan-logs/PROGRAM.whole.log.
#
# Usage: scripts/test-tsan.sh [PROGRAM ...]   (default: the four programs below)
#   OR_TSAN_BUILD_DIR (default build/tsan), OR_JOBS (default: the processors).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
build_dir=${OR_TSAN_BUILD_DIR:-build/tsan}
jobs=${OR_JOBS:-$(nproc)}
programs=("$@")
[ ${#programs[@]} -eq 0 ] &&
  programs=(engine_tests ui_imagewindow_tests ui_app_tests app_settingspanel_tests)

# The same build type as scripts/test.sh, with ThreadSanitizer in place of the address and
# undefined-behaviour checks (the two cannot share a program).
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_UNITY_BUILD=ON \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1" \
  -DOR_TSAN=ON -DOR_WERROR=ON -DOR_BUILD_TESTS=ON -DOR_BUILD_BENCH=OFF >/dev/null
cmake --build "$build_dir" -j "$jobs" --target "${programs[@]}"

# Qt and the system libraries are not built with ThreadSanitizer: the allocations and copies
# they make are not checked (ignore_noninstrumented_modules), and reports inside them are
# suppressed (scripts/tsan_suppressions.txt). A report is not fatal, so that every report of a
# suite is seen; the suite then ends with status 66.
tsan_options=suppressions=$PWD/scripts/tsan_suppressions.txt:ignore_noninstrumented_modules=1
export TSAN_OPTIONS=${TSAN_OPTIONS:-$tsan_options:halt_on_error=0:exitcode=66:history_size=4}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

logs="$build_dir/tsan-logs"
rm -rf "$logs"
failed=0
for program in "${programs[@]}"; do
  binary=$(find "$build_dir/tests" -type f -name "$program" -perm -u+x | head -n 1)
  if [ -z "$binary" ]; then
    echo "test-tsan: $program was not built" >&2
    exit 2
  fi
  folder=$(cd "$(dirname "$binary")" && pwd)
  binary="$folder/$program"
  mkdir -p "$logs/$program"
  log_folder=$(cd "$logs/$program" && pwd)
  # A suite's line starts in the first column and ends with a dot; its cases are indented.
  suites=$(cd "$folder" && "$binary" --gtest_list_tests | grep -E '^[^ #]+\.$' | tr -d '.')
  status=0
  printf '%s\n' $suites |
    (cd "$folder" && xargs -P "$jobs" -I{} sh -c \
      '"$1" --gtest_filter="$2.*" >"$3/$(echo "$2" | tr / _).log" 2>&1 ||
         { echo "  failed: $2"; exit 1; }' \
      sh "$binary" {} "$log_folder") || status=1
  reports=$(cat "$log_folder"/*.log | grep -c '^WARNING: ThreadSanitizer' || true)
  echo "$program: $(printf '%s\n' $suites | wc -l) suites, $reports ThreadSanitizer reports" \
    "one suite a process"
  [ "$status" -ne 0 ] && failed=1
done

# The whole programs side by side, each on one processor for most of its run.
printf '%s\n' "${programs[@]}" |
  xargs -P "$jobs" -I{} sh -c \
    'binary=$(find "$1/tests" -type f -name "$2" -perm -u+x | head -n 1)
     cd "$(dirname "$binary")" && "./$2" >"$3/$2.whole.log" 2>&1 ||
       { echo "  failed: $2 as one process"; exit 1; }' \
    sh "$build_dir" {} "$(cd "$logs" && pwd)" || failed=1
for program in "${programs[@]}"; do
  reports=$(grep -c '^WARNING: ThreadSanitizer' "$logs/$program.whole.log" || true)
  echo "$program: $reports ThreadSanitizer reports as one process"
  [ "$reports" -ne 0 ] && failed=1
done
exit "$failed"
