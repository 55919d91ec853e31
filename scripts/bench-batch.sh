#!/usr/bin/env bash
# Times the command-line batch road against `dcraw_emu -w -T -4` (Debian's libraw-bin), whole
# process, on three files: a 20-megapixel DNG made by tiling the colour-chart sample's sensor
# data 3x3 (5664 x 3546, 14-bit, uncompressed), the colour-chart sample itself and the
# Blackmagic lossless-JPEG sample. Each program develops each file RUNS times under
# /usr/bin/time; the medians of wall time, CPU time (user + system) and peak resident memory
# are printed with our-to-theirs ratios.
#
# Usage: scripts/bench-batch.sh [RUNS]   (default 5)
#   Builds a Release build in $OR_RELEASE_BUILD_DIR (default build/release) unless QUILLMARK
#   and MAKE_TILED_RAW name the programs already (the CMake target bench_batch does that);
#   OR_RESOURCES_DIR defaults to the build's resources, OR_SAMPLES_DIR to ../shared/samples.
#   Installs libraw-bin and time with the build's packages when they are missing. Under
#   `taskset -c 0,1` both programs see two processors (our bands follow the affinity mask).
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
build_dir=${OR_RELEASE_BUILD_DIR:-build/release}
samples=${OR_SAMPLES_DIR:-../shared/samples}

if ! [[ "$runs" =~ ^[1-9][0-9]*$ ]]; then
  echo "bench-batch: RUNS must be a positive number" >&2
  exit 2
fi

./scripts/install-deps.sh libraw-bin time

if [ -z "${QUILLMARK:-}" ] || [ -z "${MAKE_TILED_RAW:-}" ]; then
  cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DOR_BUILD_TESTS=ON \
    -DOR_BUILD_BENCH=ON >/dev/null
  cmake --build "$build_dir" -j "$(nproc)" --target quillmark application_profiles make_tiled_raw
fi
quillmark=${QUILLMARK:-$build_dir/app/quillmark}
make_tiled_raw=${MAKE_TILED_RAW:-$build_dir/bench/make_tiled_raw}
export OR_RESOURCES_DIR=${OR_RESOURCES_DIR:-$build_dir/resources}

for sample in colorchart.dng camera/blackmagic_pocket4k_ljpeg.dng; do
  if [ ! -f "$samples/$sample" ]; then
    echo "bench-batch: $samples/$sample is missing" >&2
    exit 2
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# dcraw_emu writes beside its input, so every input lives in the scratch folder.
mkdir -p "$work/in"
"$make_tiled_raw" "$samples/colorchart.dng" "$work/in/tiled_20mp.dng"
cp "$samples/colorchart.dng" "$samples/camera/blackmagic_pocket4k_ljpeg.dng" "$work/in/"

# One timed run: wall seconds, CPU seconds, peak KiB appended to the file named first.
timed() {
  local into=$1
  shift
  if ! /usr/bin/time -f "%e %U %S %M" -o "$work/time.txt" "$@" >"$work/log.txt" 2>&1; then
    echo "bench-batch: failed: $*" >&2
    cat "$work/log.txt" >&2
    exit 1
  fi
  awk '{ printf "%s %.2f %s\n", $1, $2 + $3, $4 }' "$work/time.txt" >>"$into"
}

median() {  # column of the file
  awk -v c="$1" '{ print $c }' "$2" | sort -g |
    awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

run_ours() {
  rm -rf "$work/out" "$work/home"
  # A home of its own: default preferences and recipes, nothing written to the user's folders.
  HOME="$work/home" XDG_DATA_HOME="$work/home/data" XDG_CONFIG_HOME="$work/home/config" \
    timed "$1" "$quillmark" --batch "TIFF 16 bits/channel" "$2" --output "$work/out"
  if [ -z "$(find "$work/out" -type f -name '*.tif*' | head -n 1)" ]; then
    echo "bench-batch: quillmark wrote no TIFF for $2" >&2
    exit 1
  fi
}

run_theirs() {
  rm -f "${2%.*}.tiff"
  timed "$1" dcraw_emu -w -T -4 "$2"
}

echo "$(nproc) processors, $runs runs each, medians"
printf '%-34s %-26s %-26s %s\n' "file" "quillmark wall/CPU/peak" "dcraw_emu wall/CPU/peak" \
  "ratio wall/CPU/peak"
for file in tiled_20mp.dng colorchart.dng blackmagic_pocket4k_ljpeg.dng; do
  : >"$work/ours.txt"
  : >"$work/theirs.txt"
  for _ in $(seq "$runs"); do
    run_ours "$work/ours.txt" "$work/in/$file"
    run_theirs "$work/theirs.txt" "$work/in/$file"
  done
  ow=$(median 1 "$work/ours.txt") oc=$(median 2 "$work/ours.txt") om=$(median 3 "$work/ours.txt")
  tw=$(median 1 "$work/theirs.txt") tc=$(median 2 "$work/theirs.txt")
  tm=$(median 3 "$work/theirs.txt")
  awk -v f="$file" -v ow="$ow" -v oc="$oc" -v om="$om" -v tw="$tw" -v tc="$tc" -v tm="$tm" \
    'function r(a, b) { return b > 0 ? sprintf("%.2f", a / b) : "-" }
     BEGIN {
       printf "%-34s %5.2f s %5.2f s %4d MiB    %5.2f s %5.2f s %4d MiB    %s %s %s\n",
         f, ow, oc, om / 1024, tw, tc, tm / 1024, r(ow, tw), r(oc, tc), r(om, tm)
     }'
done
