#!/usr/bin/env bash
# Times the command-line batch road: makes a 24-megapixel kit-made DNG and develops it with
# `quillmark --batch "TIFF 16 bits/channel"` under /usr/bin/time -v, then prints the wall time
# and the maximum resident set size.
#
# Usage: scripts/bench-batch.sh [BUILD_DIR]
#   BUILD_DIR is a build with OR_BUILD_BENCH=ON (default build/release; use a Release build for
#   meaningful numbers). QUILLMARK and MAKE_BENCH_RAW name the programs when they are not in
#   BUILD_DIR; OR_RESOURCES_DIR defaults to BUILD_DIR/resources. The CMake target bench_batch
#   builds what is needed and runs this script.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build/release}
quillmark=${QUILLMARK:-$build_dir/app/quillmark}
make_raw=${MAKE_BENCH_RAW:-$build_dir/bench/make_bench_raw}
export OR_RESOURCES_DIR=${OR_RESOURCES_DIR:-$build_dir/resources}

if [ ! -x /usr/bin/time ]; then
  echo "bench-batch: /usr/bin/time is missing (Debian package: time)" >&2
  exit 2
fi
for program in "$quillmark" "$make_raw"; do
  if [ ! -x "$program" ]; then
    echo "bench-batch: $program is not built (targets quillmark, make_bench_raw and" \
      "application_profiles, configured with -DOR_BUILD_BENCH=ON)" >&2
    exit 2
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$make_raw" "$work/bench.dng"
echo "raw: $(stat -c %s "$work/bench.dng") bytes, 6000 x 4000"

# A home of its own: a fresh start with default preferences and recipes, and nothing written
# to the user's folders.
status=0
HOME="$work/home" XDG_DATA_HOME="$work/home/data" XDG_CONFIG_HOME="$work/home/config" \
  /usr/bin/time -v -o "$work/time.txt" \
  "$quillmark" --batch "TIFF 16 bits/channel" "$work/bench.dng" --output "$work/out" || status=$?
if [ "$status" -ne 0 ]; then
  echo "bench-batch: quillmark failed with status $status" >&2
  exit "$status"
fi
output=$(find "$work/out" -type f -name '*.tif*' | head -n 1)
if [ -z "$output" ]; then
  echo "bench-batch: quillmark wrote no TIFF" >&2
  exit 1
fi
echo "output: $(stat -c %s "$output") bytes"

field() { sed -n "s/^[[:space:]]*$1: //p" "$work/time.txt"; }
peak_kib=$(field 'Maximum resident set size (kbytes)')
echo "wall time: $(field 'Elapsed (wall clock) time (h:mm:ss or m:ss)')" \
  "(user $(field 'User time (seconds)') s, system $(field 'System time (seconds)') s," \
  "CPU $(field 'Percent of CPU this job got'))"
echo "maximum resident set size: $peak_kib KiB ($((peak_kib / 1024)) MiB)"
