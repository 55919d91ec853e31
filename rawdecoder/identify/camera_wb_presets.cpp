/*
 * Fills white-balance presets from a table of make blocks, and can restate a record's balances
 * relative to its as-shot one. set_camera_wb_presets walks the blocks in table order; a make
 * prefix opens a block, whose model rules are then tried until one matches. Order therefore
 * decides between overlapping prefixes: a longer model name has to stand before a shorter one that
 * it begins with.
 */
#include "rawdecoder/identify/camera_wb_presets.h"

#include <algorithm>
#include <cmath>

#include "rawdecoder/record/camera_wb_preset_tables.h"
#include "rawdecoder/record/camera_wb_preset_writer.h"

namespace {

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The field's NUL takes part in the comparison, so a field shorter than the prefix never
// matches.
bool begins_with(const char (&field)[kNameTextSize], const WbTextPrefix& prefix) {
  // Keeps the loop inside the fixed-size field, which a longer prefix would overrun.
  if (prefix.text.size() > kNameTextSize) return false;
  for (size_t i = 0; i < prefix.text.size(); ++i) {
    const char f = prefix.any_case ? ascii_lower(field[i]) : field[i];
    const char p = prefix.any_case ? ascii_lower(prefix.text[i]) : prefix.text[i];
    if (f != p) return false;
  }
  return true;
}

bool make_matches(const WbMakeBlock& block, const _QVImageInfo& info) {
  for (const WbTextPrefix& make : block.makes) {
    if (begins_with(info.metadata.make, make)) return true;
  }
  return false;
}

// Applies the first model rule that matches; false when none does.
bool apply_model_rules(const WbMakeBlock& block, _QVImageInfo* info) {
  for (const WbModelRule& rule : block.rules) {
    if (!begins_with(info->metadata.model, rule.model)) continue;
    // A rule without a preset still counts as a match: it ends the search and so keeps the model
    // away from later, broader prefixes.
    if (rule.preset != nullptr) write_camera_wb_preset(*rule.preset, info);
    return true;
  }
  return false;
}

}  // namespace

void set_camera_wb_presets(_QVImageInfo* info) {
  if (info == nullptr) return;
  for (const WbMakeBlock& block : camera_wb_make_blocks()) {
    // A block without makes is tried for whatever make the record has, and the walk goes on past
    // it when none of its rules match.
    if (block.makes.empty()) {
      if (apply_model_rules(block, info)) return;
      continue;
    }
    if (!make_matches(block, *info)) continue;
    // Written before the model's own row, so that where both give a field the model's value
    // stands.
    if (block.on_entry != nullptr) write_camera_wb_preset(*block.on_entry, info);
    apply_model_rules(block, info);
    return;
  }
}

void move_as_shot_balance_to_analog(_QVImageInfo* info) {
  const float shot[3] = {info->colour.camera_red, info->colour.camera_green,
                         info->colour.camera_blue};
  // The comparison with 0 also turns away NaN.
  if (!std::all_of(shot, shot + 3, [](float v) { return v > 0.0f && std::isfinite(v); })) return;
  info->colour.camera_analog_balance_red = shot[0];
  info->colour.camera_analog_balance_green = shot[1];
  info->colour.camera_analog_balance_blue = shot[2];
  float* const presets[][3] = {
      {&info->colour.tungsten_red, &info->colour.tungsten_green, &info->colour.tungsten_blue},
      {&info->colour.daylight_red, &info->colour.daylight_green, &info->colour.daylight_blue},
      {&info->colour.cloudy_red, &info->colour.cloudy_green, &info->colour.cloudy_blue},
      {&info->colour.flourescent_red, &info->colour.flourescent_green,
       &info->colour.flourescent_blue},
      {&info->colour.flash_red, &info->colour.flash_green, &info->colour.flash_blue},
      {&info->colour.shade_red, &info->colour.shade_green, &info->colour.shade_blue},
      {&info->colour.auto_red, &info->colour.auto_green, &info->colour.auto_blue},
  };
  for (float* const* preset : presets) {
    // With an as-shot red of 2.0, a daylight red of 2.2 becomes 1.1; a preset left at 0 stays 0.
    for (int c = 0; c < 3; ++c) *preset[c] /= shot[c];
  }
  info->colour.camera_red = info->colour.camera_green = info->colour.camera_blue = 1.0f;
}
