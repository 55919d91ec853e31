/*
 * Copies the settings a model rule gives into the image record and leaves the rest of the record
 * as it was. Small helpers for the colour matrix and the file's size serve the same rules.
 */
#include "rawdecoder/identify/model_rule_settings.h"

#include "rawdecoder/record/file_view.h"

void apply_model_rule_settings(_QVImageInfo* info, const ModelRuleSettings& s) {
  // Zero means "not given" for the fields that go through here. Margins, black level and data
  // offset are optionals instead, because zero is a real value for them.
  const auto set = [](auto& field, auto value) {
    if (value != 0) field = value;
  };
  set(info->geometry.height, s.height);
  set(info->geometry.width, s.width);
  set(info->geometry.raw_height, s.raw_height);
  set(info->geometry.raw_width, s.raw_width);
  if (s.top_margin) info->geometry.top_margin = *s.top_margin;
  if (s.left_margin) info->geometry.left_margin = *s.left_margin;
  set(info->colors, s.colors);
  set(info->filters, s.filters);
  if (s.loader != nullptr) info->load_raw = s.loader;
  set(info->levels.maximum, s.maximum);
  if (s.black) info->levels.black = *s.black;
  if (s.data_offset) info->data_offset = *s.data_offset;
  set(info->order, s.order);
  if (s.trims) set_trims(info, *s.trims);
  for (int i = 0; i < 4; ++i) set(info->colour.pre_mul[i], s.pre_mul[i]);
}

void store_rgb_cam(_QVImageInfo* info, const float (&values)[12], int per_row) {
  // Runs on across rows: with three values a row, the second row starts at values[3] and the
  // fourth column is left unchanged.
  int next = 0;
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < per_row && col < 4; ++col)
      info->colour.rgb_cam[row][col] = values[next++];
  }
}

uint64_t file_size(const _QVImageInfo* info) { return file_view(info).size(); }
