#include <algorithm>
#include <cmath>

#include "platform/imaging/image_buffer.h"
#include "platform/imaging/row_bands.h"
#include "rawdecoder/dng_bridge/dng_opcode_lists.h"
#include "rawdecoder/loaders/dng_loaders.h"
#include "rawdecoder/loaders/loader_frame.h"
#include "rawdecoder/loaders/memory_failure.h"
#include "rawdecoder/record/record_heap.h"

namespace {

// Samples a linearisation run holds.
constexpr uint64_t kLinearisationRun = 16384;

struct LevelBuffer {
  uint16_t* samples;
  uint64_t rows;
  uint64_t columns;
  uint64_t samples_per_pixel;
  bool rgb;

  uint64_t size() const { return rows * columns * samples_per_pixel; }
  ImageBuffer image() const {
    return {samples, static_cast<int64_t>(rows), static_cast<int64_t>(columns),
            static_cast<int64_t>(columns * samples_per_pixel * sizeof(uint16_t))};
  }
};

// The stored frame in the chosen buffer, when the buffer holds all of it.
bool level_buffer(_QVImageInfo* info, DngLevelBuffer kind, LevelBuffer* buffer) {
  const bool rgb = kind == DngLevelBuffer::kRgb;
  *buffer = {rgb ? info->img_pix : info->cfa_pix, static_cast<uint64_t>(info->geometry.raw_height),
             static_cast<uint64_t>(info->geometry.raw_width), rgb ? 3u : 1u, rgb};
  if (info->geometry.raw_width <= 0 || info->geometry.raw_height <= 0 ||
      !buffer_holds(
          buffer->samples, rgb ? info->img_pix_size : info->cfa_pix_size,
          sample_count({info->geometry.raw_width, info->geometry.raw_height, rgb ? 3 : 1}))) {
    info->error_code = status_code(kLoaderOutputTooSmall);
    return false;
  }
  return true;
}

struct Area {
  int32_t top, left, bottom, right;
};

// The ActiveArea when the file gives one, cut to the stored frame; else the whole frame.
Area processing_area(const _QVImageInfo* info) {
  const Area frame{0, 0, info->geometry.raw_height, info->geometry.raw_width};
  const _DNG_ImageData* dng = info->dng.dng_img_data;
  if (dng == nullptr || dng->active_area_bottom == 0 || dng->active_area_right == 0) return frame;
  auto cut = [](uint32_t value, int32_t limit) {
    return static_cast<int32_t>(std::min<uint64_t>(value, static_cast<uint64_t>(limit)));
  };
  return {cut(dng->active_area_top, frame.bottom), cut(dng->active_area_left, frame.right),
          cut(dng->active_area_bottom, frame.bottom), cut(dng->active_area_right, frame.right)};
}

uint16_t level16(int32_t level) { return static_cast<uint16_t>(std::clamp(level, 0, 65535)); }

void keep_first_error(_QVImageInfo* info, int32_t code) {
  if (info->error_code == 0) info->error_code = code;
}

// An opcode list that did not apply fully, or a rescale without memory, leaves samples the
// levels no longer describe: the load fails with the step's status.
void note_opcode_status(_QVImageInfo* info, DngOpcodeStatus status) {
  if (status != kDngOpcodeDone) {
    keep_first_error(info, status == kDngOpcodeScratchFailure ? status_code(kStatusOutOfMemory)
                                                              : dng_opcode_status_code(status));
  }
}

DngOpcodeStatus apply_opcodes(const LevelBuffer& buffer, const Area& a, int32_t black,
                              int32_t white, const uint8_t* list, uint32_t length,
                              uint32_t number) {
  auto apply = buffer.rgb ? dng_apply_opcodes_rgb : dng_apply_opcodes_cfa;
  return apply(buffer.image(), a.top, a.left, a.bottom, a.right, level16(black), level16(white),
               list, length, number);
}

// Three white levels that differ: every channel is stretched so that its own white level meets
// the largest, and black goes to 0. False when the row cannot be allocated.
bool equalise_white_levels(_QVImageInfo* info, const LevelBuffer& buffer) {
  const _DNG_ImageData* dng = info->dng.dng_img_data;
  if (dng == nullptr || dng->white_level_count != 3) return true;
  const int64_t black = info->levels.black;
  int64_t span[3];
  for (int c = 0; c < 3; ++c) span[c] = int64_t{dng->white_level[c]} - black;
  // A white level at or below black gives no span to stretch.
  if (*std::min_element(span, span + 3) <= 0) return true;
  if (span[0] == span[1] && span[1] == span[2]) return true;
  const float top = static_cast<float>(*std::max_element(span, span + 3));
  float scale[3], offset[3];
  for (int c = 0; c < 3; ++c) {
    scale[c] = top / static_cast<float>(span[c]);
    offset[c] = -(static_cast<float>(black) * scale[c]);
  }
  const uint64_t row_samples = buffer.columns * 3;
  HeapArray<float> row = heap_array_zeroed<float>(row_samples);
  if (!row) return false;
  const float ceiling = std::min(top, 65535.0f);
  for (uint64_t y = 0; y < buffer.rows; ++y) {
    uint16_t* samples = buffer.samples + y * row_samples;
    std::copy(samples, samples + row_samples, row.get());
    for (int c = 0; c < 3; ++c) {
      if (scale[c] == 1.0f && offset[c] == 0.0f) continue;
      for (uint64_t i = c; i < row_samples; i += 3) row[i] = row[i] * scale[c] + offset[c];
    }
    for (uint64_t i = 0; i < row_samples; ++i) {
      samples[i] = static_cast<uint16_t>(std::nearbyint(std::clamp(row[i], 0.0f, ceiling)));
    }
  }
  info->levels.black = 0;
  return true;
}

// Whether black..maximum can be stretched to the full range.
bool levels_rescalable(_QVImageInfo* info) {
  if (level16(info->levels.maximum) > level16(info->levels.black)) return true;
  keep_first_error(info, status_code(kLoaderDataError));
  return false;
}

void set_full_range(_QVImageInfo* info) {
  info->levels.black = 0;
  info->levels.maximum = 65535;
}

}  // namespace

void finish_dng_levels(_QVImageInfo* info, DngLevelBuffer kind, DngLevelSteps steps) {
  start_from_original_levels(info);
  LevelBuffer buffer;
  if (!level_buffer(info, kind, &buffer)) return;
  const Area area = processing_area(info);

  if (steps.opcode_list1 && info->dng.dng_opcode_list1_length != 0 && info->dng.dng_opcode_list1) {
    note_opcode_status(
        info, apply_opcodes(buffer, area, info->levels.black, info->levels.maximum,
                            info->dng.dng_opcode_list1, info->dng.dng_opcode_list1_length, 1));
  }
  linearise_dng_samples({buffer.samples, buffer.size()}, info->dng.dng_img_data);
  if (steps.white_level_equalisation && !equalise_white_levels(info, buffer)) {
    keep_first_error(info, status_code(kNoMemoryShownAsMissingInput));
    return;
  }
  if (info->dng.dng_opcode_list2_length != 0 && info->dng.dng_opcode_list2) {
    if (!levels_rescalable(info)) return;
    note_opcode_status(
        info, apply_opcodes(buffer, area, info->levels.black, info->levels.maximum,
                            info->dng.dng_opcode_list2, info->dng.dng_opcode_list2_length, 2));
    set_full_range(info);
  }
  const bool list3 = info->dng.dng_opcode_list3_length != 0 && info->dng.dng_opcode_list3;
  if (list3 && (info->levels.black != 0 || info->levels.maximum != 65535)) {
    if (!levels_rescalable(info)) return;
    auto normalize = buffer.rgb ? dng_normalize_rgb : dng_normalize_cfa;
    note_opcode_status(info, normalize(buffer.image(), area.top, area.left, area.bottom, area.right,
                                       level16(info->levels.black), level16(info->levels.maximum)));
    set_full_range(info);
  }
}

void linearise_dng_samples(std::span<uint16_t> samples, const _DNG_ImageData* dng) {
  if (dng == nullptr || dng->linearization_table_count == 0 || !dng->linearization_table) return;
  const uint16_t* table = dng->linearization_table;
  const uint64_t count = dng->linearization_table_count;
  // Runs of samples are mapped side by side, each sample on its own.
  const auto runs =
      static_cast<int64_t>((samples.size() + kLinearisationRun - 1) / kLinearisationRun);
  for_each_row_band(runs, [&](int64_t begin, int64_t end) {
    const uint64_t first = static_cast<uint64_t>(begin) * kLinearisationRun;
    const uint64_t last =
        std::min<uint64_t>(samples.size(), static_cast<uint64_t>(end) * kLinearisationRun);
    for (uint16_t& sample : samples.subspan(first, last - first)) {
      sample = table[std::min<uint64_t>(sample, count - 1)];
    }
  });
}
