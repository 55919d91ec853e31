#!/usr/bin/env bash
# Fails when a source file includes a header of a layer above its own, or of a sibling layer of
# the same rank. tests/, fuzz/, bench/ and tools/ (the developer tools built with the tests) may
# include anything.
set -euo pipefail
cd "$(dirname "$0")/.."

# rank name paths...: lowest first. A path ending in / is a folder (not its sub-folders, which
# are layers of their own); any other path is one file at the rawdecoder root, whose record and
# readers sit below the parsers and loaders while identification and opening sit above them.
layers=(
  "0 codec rawdecoder/codec/"
  "1 platform platform/dispatch/ platform/foundation/ platform/icc/ platform/imaging/
     platform/dng/ platform/xmp/ platform/imageio/"
  "2 dng_bridge rawdecoder/dng_bridge/"
  "3 record rawdecoder/image_info.h rawdecoder/image_info.cpp rawdecoder/record_heap.h
     rawdecoder/dng_image_data.h rawdecoder/dng_image_data.cpp rawdecoder/tiff_image_data.h
     rawdecoder/tiff_image_data.cpp rawdecoder/lens_correction_data.h rawdecoder/tiff_rational.h
     rawdecoder/tiff_tag.h rawdecoder/camera_names.h rawdecoder/camera_names.cpp
     rawdecoder/curve_table.h rawdecoder/curve_table.cpp rawdecoder/stream_reader.h
     rawdecoder/stream_reader.cpp rawdecoder/stream_seek.h rawdecoder/byte_reader.h"
  "4 ifd rawdecoder/ifd/"
  "5 makernotes rawdecoder/makernotes/"
  "6 tiff rawdecoder/tiff/"
  "6 loaders rawdecoder/loaders/"
  "7 rawdecoder rawdecoder/"
  "8 demosaic demosaic/"
  "8 settings settings/"
  "9 color color/"
  "10 lens lens/"
  "11 engine engine/"
  "12 export export/"
  "13 app app/"
  "14 ui ui/"
)

# Prints "rank name" of the layer that holds `path`, or nothing for an unlayered path.
layer_of() {
  local path=$1 dir="${1%/*}/" entry rank name member folder_match=""
  for entry in "${layers[@]}"; do
    read -r rank name members <<<"$(echo $entry)"
    for member in $members; do
      if [[ $member == */ ]]; then
        [[ $dir == "$member" && -z $folder_match ]] && folder_match="$rank $name"
      elif [[ $path == "$member" ]]; then
        echo "$rank $name"
        return
      fi
    done
  done
  [[ -n $folder_match ]] && echo "$folder_match"
  return 0
}

violations=0
while IFS= read -r file; do
  from=$(layer_of "$file")
  [[ -z $from ]] && continue
  read -r from_rank from_name <<<"$from"
  while IFS= read -r header; do
    to=$(layer_of "$header")
    [[ -z $to ]] && continue
    read -r to_rank to_name <<<"$to"
    if ((to_rank > from_rank)) || { ((to_rank == from_rank)) && [[ $to_name != "$from_name" ]]; }; then
      echo "$file ($from_name) includes $header ($to_name)"
      violations=$((violations + 1))
    fi
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(git ls-files '*.h' '*.cpp' | grep -Ev '^(tests|fuzz|bench|tools)/')

if ((violations > 0)); then
  echo "layering: $violations include(s) reach above their layer" >&2
  exit 1
fi
echo "layering: no include reaches above its layer"
