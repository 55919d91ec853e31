#!/usr/bin/env bash
# Installs dependencies, builds the release program and develops the raw files given with the
# default batch recipe "TIFF 16 bits/channel". Without files it develops the colour-chart
# sample, or, when that is absent, a chart DNG made with the test-file kit. The output folder
# is $OR_OUTPUT_DIR, by default developed/ in the build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
build_dir=${OR_RELEASE_BUILD_DIR:-build/release}
output_dir=${OR_OUTPUT_DIR:-$build_dir/developed}
sample=../shared/samples/colorchart.dng

make_kit_raw=false
if [ $# -eq 0 ] && [ ! -f "$sample" ]; then make_kit_raw=true; fi
targets=(quillmark application_profiles)
tests=OFF
if $make_kit_raw; then
  targets+=(make_test_raw)
  tests=ON
fi
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DOR_BUILD_TESTS=$tests >/dev/null
cmake --build "$build_dir" -j "$(nproc)" --target "${targets[@]}"

if [ $# -eq 0 ]; then
  if $make_kit_raw; then
    kit_dir="$build_dir/kit"
    mkdir -p "$kit_dir"
    # A 192 x 128 chart: a row of grey steps over a row of colour patches.
    LC_ALL=C awk 'BEGIN {
      printf "P6\n192 128\n255\n";
      split("200 60 60 60 180 60 60 80 200 200 200 60 180 60 180 60 180 180", c, " ");
      for (y = 0; y < 128; y++) for (x = 0; x < 192; x++) {
        p = int(x / 32);
        if (y < 64) { g = 20 + p * 45; printf "%c%c%c", g, g, g }
        else printf "%c%c%c", c[p * 3 + 1], c[p * 3 + 2], c[p * 3 + 3];
      } }' >"$kit_dir/chart.ppm"
    "$build_dir/tools/make_test_raw" --black 64 --white 4095 "$kit_dir/chart.ppm" \
      "$kit_dir/chart.dng"
    set -- "$kit_dir/chart.dng"
    echo "The sample photos are not in $(dirname "$sample") (a folder named shared/samples beside" \
      "this repository): developing a chart made by the test-file kit instead." \
      "Develop your own raw files with: $0 RAW_FILE ..."
  else
    set -- "$sample"
  fi
fi

export OR_RESOURCES_DIR=${OR_RESOURCES_DIR:-$build_dir/resources}
status=0
"$build_dir/app/quillmark" --batch "TIFF 16 bits/channel" --output "$output_dir" "$@" ||
  status=$?
echo "Output folder: $(cd "$output_dir" 2>/dev/null && pwd || echo "$output_dir")"
exit $status
