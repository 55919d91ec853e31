#!/usr/bin/env bash
# Times the command-line batch road against `dcraw_emu -w -T -4` (Debian's libraw-bin), whole
# process, per raw family: every real file of the samples' camera folder, the colour-chart DNG
# and a 20-megapixel DNG made by tiling the chart's sensor data 3x3 (5664 x 3546, 14-bit,
# uncompressed). Each program develops each file RUNS times under bench/time_process (times in
# microseconds: the small files take tens of milliseconds); the medians of
# wall time, CPU time (user + system) and peak resident memory are printed per file with
# our-to-theirs ratios, then per family the ratios of the summed medians. A file dcraw_emu cannot
# develop (GoPro's VC-5), or we cannot (the DC120's Kodak JPEG), is marked so and gets no ratio.
#
# Usage: scripts/bench-batch.sh [RUNS]   (default 3)
#   Builds a Release build in $OR_RELEASE_BUILD_DIR (default build/release) unless QUILLMARK,
#   MAKE_TILED_RAW and TIME_PROCESS name the programs already (the CMake target bench_batch
#   does that);
#   OR_RESOURCES_DIR defaults to the build's resources, OR_SAMPLES_DIR to ../shared/samples.
#   With BENCH_KEEP_DIR set, our TIFF of each file is kept there (to byte-compare two builds).
#   Installs libraw-bin with the build's packages when it is missing. Under
#   `taskset -c 0-3` both programs see four processors (our bands follow the affinity mask).
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-3}
build_dir=${OR_RELEASE_BUILD_DIR:-build/release}
samples=${OR_SAMPLES_DIR:-../shared/samples}

if ! [[ "$runs" =~ ^[1-9][0-9]*$ ]]; then
  echo "bench-batch: RUNS must be a positive number" >&2
  exit 2
fi

./scripts/install-deps.sh libraw-bin

if [ -z "${QUILLMARK:-}" ] || [ -z "${MAKE_TILED_RAW:-}" ] || [ -z "${TIME_PROCESS:-}" ]; then
  cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DOR_BUILD_TESTS=ON \
    -DOR_BUILD_BENCH=ON >/dev/null
  cmake --build "$build_dir" -j "$(nproc)" --target quillmark application_profiles make_tiled_raw \
    time_process
fi
quillmark=${QUILLMARK:-$build_dir/app/quillmark}
make_tiled_raw=${MAKE_TILED_RAW:-$build_dir/bench/make_tiled_raw}
time_process=${TIME_PROCESS:-$build_dir/bench/time_process}
export OR_RESOURCES_DIR=${OR_RESOURCES_DIR:-$build_dir/resources}

# family|file, in the order printed; files are under the samples folder but the tiled one.
entries=(
  "DNG 20 MP uncompressed|tiled_20mp.dng"
  "DNG uncompressed|colorchart.dng"
  "DNG lossless JPEG|camera/blackmagic_pocket4k_ljpeg.dng"
  "DNG LinearRaw lossless JPEG|camera/nikon_d90_linearraw_ljpeg.dng"
  "DNG lossy|camera/canon_eos6d_lossy_linear.dng"
  "CRW|camera/canon_powershot_g2.crw"
  "CRW|camera/canon_powershot_s40.crw"
  "CRW|camera/canon_eos_d30.crw"
  "KDC DC120 uncompressed|camera/kodak_dc120_uncompressed.kdc"
  "KDC DC120 JPEG|camera/kodak_dc120_jpeg.kdc"
  "KDC DC50 RADC|camera/kodak_dc50_radc_l.kdc"
  "KDC DC50 RADC|camera/kodak_dc50_radc_m.kdc"
  "GPR (VC-5)|camera/gopro_hero7.gpr"
  "GPR (VC-5)|camera/gopro_fusion.gpr"
)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# dcraw_emu writes beside its input, so every input lives in the scratch folder.
mkdir -p "$work/in"
for entry in "${entries[@]}"; do
  file=${entry#*|}
  [ "$file" = tiled_20mp.dng ] && continue
  if [ ! -f "$samples/$file" ]; then
    echo "bench-batch: $samples/$file is missing" >&2
    exit 2
  fi
  cp "$samples/$file" "$work/in/"
done
"$make_tiled_raw" "$samples/colorchart.dng" "$work/in/tiled_20mp.dng"
[ -n "${BENCH_KEEP_DIR:-}" ] && mkdir -p "$BENCH_KEEP_DIR"

# One timed run: wall seconds, CPU seconds, peak KiB appended to the file named first; the
# program's status, with its output kept in log.txt (callers drop a failed program's lines).
timed() {
  local into=$1
  shift
  "$time_process" "$into" -- "$@" >"$work/log.txt" 2>&1
}

median() {  # column of the file
  awk -v c="$1" '{ print $c }' "$2" | sort -g |
    awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

run_ours() {  # status 1 when quillmark cannot develop the file
  rm -rf "$work/out" "$work/home"
  # A home of its own: default preferences and recipes, nothing written to the user's folders.
  HOME="$work/home" XDG_DATA_HOME="$work/home/data" XDG_CONFIG_HOME="$work/home/config" \
    timed "$1" "$quillmark" --batch "TIFF 16 bits/channel" "$2" --output "$work/out" || return 1
  local tiff
  tiff=$(find "$work/out" -type f -name '*.tif*' | head -n 1)
  [ -n "$tiff" ] || return 1
  if [ -n "${BENCH_KEEP_DIR:-}" ]; then cp "$tiff" "$BENCH_KEEP_DIR/$(basename "$2").tif"; fi
}

run_theirs() {  # status 1 when dcraw_emu cannot develop the file
  rm -f "$2.tiff"
  timed "$1" dcraw_emu -w -T -4 "$2" && [ -f "$2.tiff" ]
}

echo "$(nproc) processors, $runs runs each, medians"
printf '%-30s %-34s %-26s %-26s %s\n' "family" "file" "quillmark wall/CPU/peak" \
  "dcraw_emu wall/CPU/peak" "ratio wall/CPU/peak"
: >"$work/families.txt"
for entry in "${entries[@]}"; do
  family=${entry%|*}
  file=$(basename "${entry#*|}")
  : >"$work/ours.txt"
  : >"$work/theirs.txt"
  ours_ok=1 theirs_ok=1
  for _ in $(seq "$runs"); do
    if [ "$ours_ok" = 1 ] && ! run_ours "$work/ours.txt" "$work/in/$file"; then
      ours_ok=0
      : >"$work/ours.txt"
    fi
    if [ "$theirs_ok" = 1 ] && ! run_theirs "$work/theirs.txt" "$work/in/$file"; then
      theirs_ok=0
      : >"$work/theirs.txt"
    fi
  done
  ow=0 oc=0 om=0 tw=0 tc=0 tm=0
  if [ "$ours_ok" = 1 ]; then
    ow=$(median 1 "$work/ours.txt") oc=$(median 2 "$work/ours.txt")
    om=$(median 3 "$work/ours.txt")
  fi
  if [ "$theirs_ok" = 1 ]; then
    tw=$(median 1 "$work/theirs.txt") tc=$(median 2 "$work/theirs.txt")
    tm=$(median 3 "$work/theirs.txt")
  fi
  echo "$family|$ow $oc $om $tw $tc $tm" >>"$work/families.txt"
  awk -v fam="$family" -v f="$file" -v ow="$ow" -v oc="$oc" -v om="$om" -v tw="$tw" -v tc="$tc" \
    -v tm="$tm" \
    'function r(a, b) { return a > 0 && b > 0 ? sprintf("%.2f", a / b) : "-" }
     function figures(w, c, m) {
       return w > 0 ? sprintf("%6.3f s %6.3f s %4d MiB", w, c, m / 1024) : "cannot develop"
     }
     BEGIN {
       printf "%-30s %-34s %-26s %-26s %s %s %s\n", fam, f, figures(ow, oc, om),
         figures(tw, tc, tm), r(ow, tw), r(oc, tc), r(om, tm)
     }'
done

# Per family: the summed medians of the files both programs developed, ours to theirs.
echo
printf '%-30s %s\n' "family" "ratio wall/CPU/peak (summed medians)"
awk -F'|' '
  { split($2, v, " ")
    if (!($1 in seen)) { seen[$1] = 1; order[++n] = $1 }
    if (v[1] > 0 && v[4] > 0) { ow[$1] += v[1]; oc[$1] += v[2]; om[$1] += v[3]
                    tw[$1] += v[4]; tc[$1] += v[5]; tm[$1] += v[6] } }
  function r(a, b) { return a > 0 && b > 0 ? sprintf("%.2f", a / b) : "-" }
  END { for (i = 1; i <= n; i++) { f = order[i]
          printf "%-30s %s %s %s\n", f, r(ow[f], tw[f]), r(oc[f], tc[f]), r(om[f], tm[f]) } }
' "$work/families.txt"
