#!/usr/bin/env bash
# Fails when a source file includes a header of a layer above its own, or of a sibling layer of
# the same rank. tests/, fuzz/, bench/ and tools/ (the developer tools built with the tests) may
# include anything. Checks the git work tree given as the argument, by default this one.
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

# rank name folders...: lowest first. A sub-folder not listed belongs to the nearest listed
# folder above it.
layers=(
  "0 codec platform/codec/"
  "1 platform platform/dispatch/ platform/foundation/ platform/icc/ platform/imaging/
     platform/dng/ platform/xmp/ platform/imageio/"
  "2 denoise denoise/"
  "2 dng_bridge rawdecoder/dng_bridge/"
  "3 record rawdecoder/record/"
  "4 ifd rawdecoder/ifd/"
  "5 makernotes rawdecoder/makernotes/"
  "6 tiff rawdecoder/tiff/"
  "6 loaders rawdecoder/loaders/"
  "7 identify rawdecoder/identify/"
  "8 rawdecoder rawdecoder/"
  "8 demosaic demosaic/"
  "8 settings settings/"
  "9 color color/"
  "10 lens lens/"
  "10 develop develop/"
  "11 engine engine/"
  "12 export export/"
  "13 app_base app/base/"
  "13 app_metadata app/metadata/"
  "14 app_preferences app/preferences/"
  "14 app_jobqueue app/jobqueue/"
  "14 app_exportpanel app/exportpanel/"
  "14 app_histogram app/histogram/"
  "15 app_document app/document/"
  "16 app_imagewindow app/imagewindow/"
  "16 app_batch app/batch/"
  "16 app_fileops app/fileops/"
  "17 app_settingspanel app/settingspanel/"
  "18 app_launch app/launch/"
  "19 ui ui/"
)

# One awk pass over every "file:header" include pair of the layered folders.
git ls-files '*.h' '*.cpp' | grep -Ev '^(tests|fuzz|bench|tools)/' |
  xargs grep -H '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' |
  sed 's/^\([^:]*\):[^"]*"\([^"]*\)".*/\1 \2/' |
  awk -v layer_list="$(for entry in "${layers[@]}"; do echo $entry; done)" '
    BEGIN {
      n = split(layer_list, entries, "\n")
      for (i = 1; i <= n; ++i) {
        count = split(entries[i], words, /[[:space:]]+/)
        for (j = 3; j <= count; ++j) folder[words[j]] = words[1] " " words[2]
      }
    }
    function layer_of(path, dir) {
      dir = path
      sub(/[^\/]*$/, "", dir)
      while (dir != "") {
        if (dir in folder) return folder[dir]
        sub(/[^\/]*\/$/, "", dir)
      }
      return ""
    }
    {
      from = layer_of($1)
      to = layer_of($2)
      if (from == "" || to == "") next
      split(from, f, " ")
      split(to, t, " ")
      if (t[1] + 0 > f[1] + 0 || (t[1] == f[1] && t[2] != f[2])) {
        print $1 " (" f[2] ") includes " $2 " (" t[2] ")"
        ++violations
      }
    }
    END {
      if (violations > 0) {
        print "layering: " violations " include(s) reach above their layer" > "/dev/stderr"
        exit 1
      }
      print "layering: no include reaches above its layer"
    }'
