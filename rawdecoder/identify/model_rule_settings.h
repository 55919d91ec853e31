#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "rawdecoder/identify/image_trims.h"
#include "rawdecoder/record/image_info.h"

// What one rule of the model-rule chain stores. Every field left at its default keeps the
// record's value; a zero size, count, pattern, level or multiplier is never a rule's value.
struct ModelRuleSettings {
  int32_t height = 0;
  int32_t width = 0;
  int32_t raw_height = 0;
  int32_t raw_width = 0;
  std::optional<int32_t> top_margin = std::nullopt;
  std::optional<int32_t> left_margin = std::nullopt;
  int32_t colors = 0;
  uint32_t filters = 0;
  LoadRawFn loader = nullptr;
  int32_t maximum = 0;
  std::optional<int32_t> black = std::nullopt;
  std::optional<int64_t> data_offset = std::nullopt;
  int16_t order = 0;
  std::optional<Trims> trims = std::nullopt;
  std::array<float, 4> pre_mul{};
};

void apply_model_rule_settings(_QVImageInfo* info, const ModelRuleSettings& s);

// Stores the twelve values of a 3 x 4 colour matrix into rgb_cam, `per_row` values a row, from
// consecutive positions.
void store_rgb_cam(_QVImageInfo* info, const float (&values)[12], int per_row);

// The size of the file the record views.
uint64_t file_size(const _QVImageInfo* info);
