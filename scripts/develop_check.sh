#!/usr/bin/env bash
# Develops every camera sample and the colour chart under a set of settings sidecars (plain,
# colour with every adjustment, black and white, toned, and variants reaching the other paths
# of the render) into 16-bit TIFFs, and either keeps them as the reference ("make") or
# compares their pixels with the reference kept before ("compare"). A change that should not
# change what the program develops must compare equal.
#
#   scripts/develop_check.sh make|compare [BUILD_DIR]
#
# BUILD_DIR holds app/quillmark (default build/test); the outputs go to build/develop-check.
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:?make or compare}
build_dir=${2:-build/test}
program="$build_dir/app/quillmark"
samples=../shared/samples
work=build/develop-check
reference=$work/reference
jobs=${OR_JOBS:-4}
[ -x "$program" ] || { echo "no program $program" >&2; exit 2; }
[ -d "$samples/camera" ] || { echo "no samples in $samples" >&2; exit 2; }

# name: the sidecar's keys and values as plist lines ("key type value").
declare -A recipes
recipes[plain]=""
recipes[colour]="
exposureCompensation real 0.4
highlightRecovery integer 30
shadowFineTune integer 10
contrastType integer 3
contrast integer 15
brightnessType integer 3
brightnessShadows integer 10
brightnessMidtones integer 5
brightnessHighlights integer -10
saturationType integer 3
saturation integer 20
hue integer 5
tintShadows integer 8
tintMidtones integer -4
tintHighlights integer 6
vibrance integer 30
fillLight integer 25
shadows integer 20
highlights integer -30
rgbCurveGamma real 1.1
redCurveGamma real 0.95
LCurveGamma real 1.05
CCurveGamma real 1.1
sharpenType real 2
sharpenUSMRadius real 0.8
sharpenUSMAmount real 150
sharpenUSMThreshold real 2
edgeMaskType integer 1
edgeMaskAmount real 20
noiseReductionType integer 1
noiseReductionVersion integer 30
noiseReductionChrominance integer 20
noiseReductionLuminance integer 15
noiseReductionHotThreshold integer 5
noiseReductionDeadThreshold integer 5
noiseReductionEarlyStage integer 10
noiseReductionChromalogic integer 3
distortionEnabled bool true
distortionAmount integer 10
vignettingEnabled bool true
vignettingAmount integer 20
tcaEnabled bool true
tcaRed integer 5
tcaBlue integer -5"
# The Lab adjustments, clarity without sharpening and the first noise reduction.
recipes[colour-lab]="
contrastType integer 1
contrast integer 10
brightnessType integer 1
brightnessMidtones integer 8
saturationType integer 1
saturation integer 15
fillLight integer 30
shadows integer -20
highlights integer 20
clarityType integer 0
clarityAmount real 40
aCurveGamma real 1.1
noiseReductionType integer 1
noiseReductionVersion integer 0
noiseReductionChrominance integer 20
noiseReductionLuminance integer 20
noiseReductionHotThreshold integer 4
noiseReductionDeadThreshold integer 4
noiseReductionEarlyStage integer 20
noiseReductionChromalogic integer 3"
# Other sharpening methods and the ISO-scaled noise reduction.
recipes[colour-detail]="
sharpenType real 6
sharpenRevealRadius real 0.8
sharpenRevealEdgeDetail real 125
sharpenRevealMicroDetail real 20
sharpenRevealType integer 1
noiseReductionType integer 1
noiseReductionVersion integer 20
noiseReductionChrominance integer 15
noiseReductionLuminance integer 25
vibrance integer -20"
recipes[bw]="
bwType integer 6
bwRed integer 50
bwGreen integer 30
bwBlue integer 20
bwConstant integer 0
bwPreserveLuminosity bool true
exposureCompensation real -0.3
contrastType integer 3
contrast integer 20
clarityType integer 1
clarityAmount real 30
sharpenType real 1
sharpenHybridBlurAmount real 10
sharpenHybridSharpenAmount real 6"
recipes[bw-grey]="
bwType integer 3
noiseReductionType integer 1
noiseReductionVersion integer 30
noiseReductionLuminance integer 20
sharpenType real 3
sharpenDoGRadius1 real 0.3
sharpenDoGRadius2 real 0.7
sharpenDoGAmount real 200"
recipes[bw-mixer]="
bwType integer 9
bwRed integer 40
bwGreen integer 40
bwBlue integer 20
bwConstant integer 0
bwPreserveLuminosity bool true
sharpenType real 5
sharpenHighPassRadius real 0.6
sharpenHighPassAmount real 70
sharpenHighPassType integer 0"
recipes[toned]="
bwType integer 5
bwHue integer 40
bwChroma integer 15
toningType integer 2
splitToneHue1 integer 30
splitToneSaturation1 integer 40
splitToneHue2 integer 200
splitToneSaturation2 integer 30
splitToneBalance integer 10"
recipes[toned-warm]="
toningType integer 3
warmCoolToneShadows integer 20
warmCoolToneMidtones integer -10
warmCoolToneHighlights integer 15
sharpenType real 4
sharpenRLDeconvolutionRadius real 0.6
sharpenRLDeconvolutionIterations integer 5"
recipes[toned-mono]="
bwType integer 2
toningType integer 1
monotoneHue integer 35
monotoneSaturation integer 30"

write_sidecar() {  # recipe file
  {
    echo '<?xml version="1.0" encoding="UTF-8"?>'
    echo '<plist version="1.0"><dict>'
    echo '<key>kvtQuillmarkSettingsVersion</key><string>1</string>'
    echo "<key>name</key><string>$1</string>"
    while read -r key type value; do
      [ -n "$key" ] || continue
      if [ "$type" = bool ]; then
        echo "<key>$key</key><$value/>"
      else
        echo "<key>$key</key><$type>$value</$type>"
      fi
    done <<<"${recipes[$1]}"
    echo '</dict></plist>'
  } >"$2"
}

files=("$samples"/camera/* "$samples/colorchart.dng")
out=$work/out
rm -rf "$work/in" "$out"
for recipe in "${!recipes[@]}"; do
  mkdir -p "$work/in/$recipe" "$out/$recipe"
  for file in "${files[@]}"; do
    name=$(basename "$file")
    ln -s "$(realpath "$file")" "$work/in/$recipe/$name"
    [ -z "${recipes[$recipe]}" ] || write_sidecar "$recipe" "$work/in/$recipe/$name.kwsf"
  done
done

export OR_RESOURCES_DIR=${OR_RESOURCES_DIR:-$build_dir/resources}
export XDG_CONFIG_HOME=$PWD/$work/config XDG_DATA_HOME=$PWD/$work/data
develop() {  # recipe
  local files=()
  for file in "$work/in/$1"/*; do [[ $file == *.kwsf ]] || files+=("$file"); done
  # Files it cannot read make the program answer 1; the TIFFs made are compared all the same.
  "$program" --batch "TIFF 16 bits/channel" --output "$out/$1" "${files[@]}" \
    >"$out/$1.log" 2>&1 || echo "$1: the program answered $?" >>"$out/$1.log"
}
export -f develop
export program work out
printf '%s\n' "${!recipes[@]}" | xargs -P "$jobs" -I{} bash -c 'develop {}'

# The pixels of a TIFF, whatever its time stamps.
pixels() { convert "$1" -depth 16 rgb:- | sha256sum | cut -d' ' -f1; }

if [ "$mode" = make ]; then
  rm -rf "$reference"
  mv "$out" "$reference"
  find "$reference" -name '*.tif' | wc -l | xargs echo "reference TIFFs:"
  exit 0
fi

status=0
same=0
for recipe in "${!recipes[@]}"; do
  for made in "$reference/$recipe"/*.tif; do
    [ -e "$made" ] || continue
    now=$out/$recipe/$(basename "$made")
    if [ ! -f "$now" ]; then
      echo "missing: $recipe/$(basename "$made")"
      status=1
    elif cmp -s "$made" "$now" || [ "$(pixels "$made")" = "$(pixels "$now")" ]; then
      same=$((same + 1))
    else
      echo "differs: $recipe/$(basename "$made")"
      status=1
    fi
  done
  for now in "$out/$recipe"/*.tif; do
    [ -e "$now" ] || continue
    [ -f "$reference/$recipe/$(basename "$now")" ] || { echo "new: $recipe/$(basename "$now")"; status=1; }
  done
done
echo "equal pixels: $same TIFFs"
exit $status
