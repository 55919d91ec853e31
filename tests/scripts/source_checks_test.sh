#!/usr/bin/env bash
# The source checks refuse what they are there to refuse, and pass the same tree without it.
#   source_checks_test.sh SCRIPTS_DIR
set -euo pipefail
scripts=$1
probes=$(mktemp -d)
trap 'rm -rf "$probes"' EXIT
tree=$probes/sources

# put PATH TEXT: writes one file of the probe tree and stages it, as the checks read git's list.
put() {
  mkdir -p "$tree/$(dirname "$1")"
  printf '%s\n' "$2" >"$tree/$1"
  git -C "$tree" add "$1"
}
# expect VERDICT CHECK WHAT [ARGUMENTS...]: runs one check, by default on the tree, and compares
# its verdict.
expect() {
  local arguments=("${@:4}")
  [ ${#arguments[@]} -gt 0 ] || arguments=("$tree")
  if "$scripts/$2" "${arguments[@]}" >/dev/null 2>&1; then verdict=pass; else verdict=fail; fi
  if [ "$verdict" != "$1" ]; then
    echo "$2 should $1 on $3"
    exit 1
  fi
}

git init -q "$tree"
put ui/imagewindow/image_view.h '#pragma once'
put engine/render.cpp '#include "engine/render.h"'
put engine/render.h 'struct RenderPlan {};'
expect pass check_layering.sh "a tree whose includes run down"
expect pass check_odr.sh "a tree with one definition per class"

put engine/render.cpp '#include "ui/imagewindow/image_view.h"'
expect fail check_layering.sh "an include from engine/ into a window's sub-folder"

put rawdecoder/identify/dispatch.cpp '#include "rawdecoder/identify/maker_rules.h"'
put rawdecoder/identify/maker_rules.cpp '#include "rawdecoder/identify/shared_rules.h"'
put rawdecoder/identify/maker_rules.h '#pragma once'
put rawdecoder/identify/shared_rules.h '#pragma once'
expect pass check_include_cycles.py "rules that include only what sits below them"
put rawdecoder/identify/maker_rules.cpp '#include "rawdecoder/identify/dispatch.h"'
put rawdecoder/identify/dispatch.h '#pragma once'
expect fail check_include_cycles.py "a rule that includes its dispatcher back"

put engine/render.cpp '#include "engine/render.h"'
put app/exportpanel/export_panel.h '#pragma once'
expect pass check_layering.sh "application parts that include only what sits below them"
put app/histogram/histogram.h '#include "app/exportpanel/export_panel.h"'
expect fail check_layering.sh "an include between two application parts of one rank"
git -C "$tree" rm -q --cached app/histogram/histogram.h

put export/export_plan.h 'struct RenderPlan {
  int rows;
};'
expect fail check_odr.sh "one class name defined in two libraries"
put export/export_plan.h 'namespace {
struct RenderPlan {};
}  // namespace'
expect pass check_odr.sh "a class of the same name in an anonymous namespace"

put lens/lens_results.h 'enum class LensResult : int { kLensCorrected = 0, kLensFailed = -9999 };'
put engine/processing_codes.h 'inline constexpr int32_t kProcessingCancelled = -9999;'
expect pass check_status_codes.py "one number typed apart in two subsystems"
put lens/lens_results.h 'enum LensResult : int { kLensCorrected = 0, kLensFailed = -9999 };'
expect fail check_status_codes.py "one failure number in two subsystems' plain codes"
put lens/lens_results.h 'inline constexpr int kLensFailed = kProcessingCancelled;'
expect pass check_status_codes.py "a code written as the other's name"
put lens/lens_results.h 'enum class LensResult : int { kLensSkipped = -9999, kLensFailed = -9999 };'
expect fail check_status_codes.py "one number twice in one typed enumeration"
put lens/lens_results.h 'enum class LensResult : int { kLensCorrected = 0 };'
put denoise/tv_restoration.h 'inline constexpr int kTvFailed = 0;'
expect fail check_status_codes.py "a failure numbered as success"
git -C "$tree" rm -q --cached denoise/tv_restoration.h
put export/job.cpp 'bool full(int result) { return result == -34; }'
expect fail check_status_codes.py "a bare errno number"
put export/job.cpp 'bool full(int result) { return result == kWriterDiskFull; }'
expect pass check_status_codes.py "an errno compared by its name"
put engine/scan.cpp 'void refuse(Info* info) { info->error_code = -1; }'
expect fail check_status_codes.py "a bare number written into error_code"
put engine/scan.cpp 'void refuse(Info* info) { std::atomic_ref<int32_t>(info->error_code).store(-1); }'
expect fail check_status_codes.py "a bare number stored into error_code"
put engine/scan.cpp 'void refuse(Info* info) {
  if (info->error_code == 0) info->error_code = status_code(kLoaderDataError);
}'
expect pass check_status_codes.py "a cause written into error_code by its code"
put rawdecoder/loaders/tiles.h 'enum class TileError : int32_t { kTileFrameHeader = -1991 };
template <>
inline constexpr bool kStatusCodeFamily<TileError> = true;'
put demosaic/finishing.h 'enum class FinishError : int32_t { kFinishNoMemory = -1991 };'
expect fail check_status_codes.py "a memory failure numbered as another family's cause"
put demosaic/finishing.h 'enum class FinishError : int32_t { kFinishNoMemory = -9614 };
enum class GpsTag : int32_t { kVersion = -9614 };'
expect pass check_status_codes.py "a memory failure with a number of its own"

# The header check compiles each header alone with the flags of its folder's library, in a tree
# of its own, where every folder has a library.
tree=$probes/headers
git init -q "$tree"
mkdir -p "$tree/build/plans"
printf '[{"directory": "%s", "command": "c++ -std=c++20 -I%s -o plans/%s -c %s", "file": "%s"}]\n' \
  "$tree/build" "$tree" route.o "$tree/export/route.cpp" "$tree/export/route.cpp" \
  >"$tree/build/compile_commands.json"
put export/route.cpp '#include "export/plan.h"'
put export/plan.h '#pragma once
struct ExportPlan {
  std::vector<int> rows;
};'
expect fail check_headers.py "a header that uses what it does not include" "$tree/build" "$tree"
put export/plan.h '#pragma once
#include <vector>
struct ExportPlan {
  std::vector<int> rows;
};'
expect pass check_headers.py "a header that includes what it uses" "$tree/build" "$tree"
put export/route.h '#pragma once
inline std::string route() { return {}; }'
put export/route.cpp '#include "export/route.h"'
expect fail check_headers.py "a header whose own source was never compiled alone" \
  "$tree/build" "$tree"
: >"$tree/build/plans/route.o"
expect pass check_headers.py "a header its source's object proves" "$tree/build" "$tree"
