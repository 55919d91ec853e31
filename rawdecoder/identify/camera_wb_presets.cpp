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
    if (begins_with(info.make, make)) return true;
  }
  return false;
}

// Applies the first model rule that matches; false when none does.
bool apply_model_rules(const WbMakeBlock& block, _QVImageInfo* info) {
  for (const WbModelRule& rule : block.rules) {
    if (!begins_with(info->model, rule.model)) continue;
    if (rule.preset != nullptr) write_camera_wb_preset(*rule.preset, info);
    return true;
  }
  return false;
}

}  // namespace

void set_camera_wb_presets(_QVImageInfo* info) {
  if (info == nullptr) return;
  for (const WbMakeBlock& block : camera_wb_make_blocks()) {
    if (block.makes.empty()) {
      if (apply_model_rules(block, info)) return;
      continue;
    }
    if (!make_matches(block, *info)) continue;
    if (block.on_entry != nullptr) write_camera_wb_preset(*block.on_entry, info);
    apply_model_rules(block, info);
    return;
  }
}

void move_as_shot_balance_to_analog(_QVImageInfo* info) {
  const float shot[3] = {info->camera_red, info->camera_green, info->camera_blue};
  if (!std::all_of(shot, shot + 3, [](float v) { return v > 0.0f && std::isfinite(v); })) return;
  info->camera_analog_balance_red = shot[0];
  info->camera_analog_balance_green = shot[1];
  info->camera_analog_balance_blue = shot[2];
  float* const presets[][3] = {
      {&info->tungsten_red, &info->tungsten_green, &info->tungsten_blue},
      {&info->daylight_red, &info->daylight_green, &info->daylight_blue},
      {&info->cloudy_red, &info->cloudy_green, &info->cloudy_blue},
      {&info->flourescent_red, &info->flourescent_green, &info->flourescent_blue},
      {&info->flash_red, &info->flash_green, &info->flash_blue},
      {&info->shade_red, &info->shade_green, &info->shade_blue},
      {&info->auto_red, &info->auto_green, &info->auto_blue},
  };
  for (float* const* preset : presets) {
    for (int c = 0; c < 3; ++c) *preset[c] /= shot[c];
  }
  info->camera_red = info->camera_green = info->camera_blue = 1.0f;
}
