/*
 * Gives PowerShot bodies that are known by model name alone their frame, loader, pattern and
 * trims. apply_canon_model_rules looks the name up in a fixed table, applies the first row that
 * matches, and afterwards renames one body that shares another's row. Its result says whether the
 * record is a Canon one, not whether a row was found.
 */
#include <string_view>

#include "rawdecoder/identify/model_rule_settings.h"
#include "rawdecoder/identify/model_rules.h"
#include "rawdecoder/identify/shared_size_probes.h"
#include "rawdecoder/loaders/canon_loaders.h"
#include "rawdecoder/record/image_info.h"
#include "rawdecoder/record/record_heap.h"

namespace {

// Shared by the rows from the A460 on; the four-colour rows before them each give a pattern of
// their own.
constexpr uint32_t kCanonPowerShotFilters = 0x94949494;

struct NamedSettings {
  // Compared as a whole, so \"PowerShot A5\" does not catch \"PowerShot A50\" and the order of the
  // rows does not matter. The names carry no make, so the record's model must have none either
  // when the rules run.
  std::string_view model;
  ModelRuleSettings settings;
};

// PowerShot bodies named by their model alone. The CIFF reader has already given the
// PowerShot 600, the Pro90 IS and the G1-sized frames their layouts.
const NamedSettings kCanonModels[] = {
    {"PowerShot A5", {.height = 773, .width = 960, .raw_width = 992, .colors = 4,
                      .filters = 0x1E4E1E4E, .loader = load_canon_10bit_raw,
                      .trims = Trims{4, 4, 4, 4}}},
    {"PowerShot A5 Zoom", {.height = 773, .width = 960, .raw_width = 992, .colors = 4,
                           .filters = 0x1E4E1E4E, .loader = load_canon_10bit_raw,
                           .trims = Trims{4, 4, 4, 4}}},
    {"PowerShot A50", {.height = 968, .width = 1290, .raw_width = 1320, .colors = 4,
                       .filters = 0x1B4E4B1E, .loader = load_canon_10bit_raw,
                       .trims = Trims{5, 5, 4, 4}}},
    {"PowerShot Pro70", {.height = 1024, .width = 1552, .colors = 4, .filters = 0x1E4B4E1B,
                         .loader = load_canon_10bit_raw, .black = 34,
                         .trims = Trims{8, 8, 0, 0}}},
    {"PowerShot A460", {.height = 1960, .width = 2616, .raw_height = 1968, .raw_width = 2664,
                        .top_margin = 4, .left_margin = 4, .filters = kCanonPowerShotFilters,
                        .loader = load_canon_10bit_raw}},
    {"PowerShot A530", {.height = 1984, .width = 2620, .raw_height = 1992, .raw_width = 2672,
                        .top_margin = 6, .left_margin = 10, .filters = kCanonPowerShotFilters,
                        .loader = load_canon_10bit_raw}},
    {"PowerShot A610", {.height = 1960, .width = 2616, .raw_height = 1968, .raw_width = 2672,
                        .top_margin = 8, .left_margin = 12, .filters = kCanonPowerShotFilters,
                        .loader = load_canon_10bit_raw, .trims = Trims{12, 12, 8, 8}}},
    {"PowerShot A620", {.height = 2328, .width = 3112, .raw_height = 2340, .raw_width = 3152,
                        .top_margin = 12, .left_margin = 36, .filters = kCanonPowerShotFilters,
                        .loader = load_canon_10bit_raw, .trims = Trims{20, 20, 12, 12}}},
    {"PowerShot A720", {.height = 2472, .width = 3298, .raw_height = 2480, .raw_width = 3336,
                        .top_margin = 5, .left_margin = 6, .filters = kCanonPowerShotFilters,
                        .loader = load_canon_10bit_raw}},
    {"PowerShot A630", {.height = 2472, .width = 3288, .raw_height = 2484, .raw_width = 3344,
                        .top_margin = 6, .left_margin = 12, .filters = kCanonPowerShotFilters,
                        .loader = load_canon_10bit_raw, .trims = Trims{12, 12, 12, 12}}},
    {"PowerShot A640", {.height = 2760, .width = 3672, .raw_height = 2772, .raw_width = 3736,
                        .top_margin = 6, .left_margin = 12, .filters = kCanonPowerShotFilters,
                        .loader = load_canon_10bit_raw, .trims = Trims{12, 12, 12, 12}}},
    {"PowerShot A650", {.height = 3024, .width = 4032, .raw_height = 3048, .raw_width = 4104,
                        .top_margin = 12, .left_margin = 48, .filters = kCanonPowerShotFilters,
                        .loader = load_canon_10bit_raw}},
    {"PowerShot S3 IS", {.height = 2128, .width = 2840, .raw_height = 2136, .raw_width = 2888,
                         .top_margin = 8, .left_margin = 44, .filters = kCanonPowerShotFilters,
                         .loader = load_canon_10bit_raw, .trims = Trims{12, 12, 8, 8}}},
};

// The A720 IS is named so by its file size.
std::string_view canon_rule_model(const char* model) {
  // The view points into the caller's text and copies nothing, so it follows later changes to that
  // text. The replacement name serves the table search; the record keeps \"PowerShot A720 IS\".
  const std::string_view name(model);
  return name == "PowerShot A720 IS" ? "PowerShot A720" : name;
}

}  // namespace

bool apply_canon_model_rules(_QVImageInfo* info) {
  // False tells the caller that these rules do not concern the camera.
  if (info->canon.is_canon == 0) return false;
  const std::string_view model = canon_rule_model(info->metadata.model);
  for (const NamedSettings& rule : kCanonModels) {
    if (rule.model == model) {
      apply_model_rule_settings(info, rule.settings);
      break;
    }
  }
  // Both bodies arrive under the A610 name, and the data itself tells them apart. The test follows
  // the loop so that the S2 IS first receives the A610 row's settings; renamed earlier, it would
  // match no row. It also has to compare `model` before copy_text rewrites the text behind that
  // view.
  if (model == "PowerShot A610" && is_powershot_s2_data(info)) {
    copy_text(info->metadata.model, "PowerShot S2 IS");
  }
  // Also returned when no row matched, in which case the record's frame and loader stay as they
  // were.
  return true;
}
