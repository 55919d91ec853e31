/*
 * Chooses the raw loader, white level and, for some models, the size, filter pattern and name of
 * Minolta cameras. General defaults are set first and then overridden by the model's prefix, so an
 * unlisted model keeps the plain 16-bit loader.
 */
#include "rawdecoder/minolta_identification.h"

#include <cstdio>
#include <cstring>

#include "platform/codec/byte_order.h"
#include "rawdecoder/camera_names.h"
#include "rawdecoder/image_info.h"
#include "rawdecoder/loaders/packed_loaders.h"
#include "rawdecoder/record_heap.h"

namespace {

constexpr int32_t kTwelveBitMaximum = 4095;
constexpr int32_t kDimageA1Maximum = 3979;
constexpr int32_t kDimageGMaximum = 991;
constexpr int64_t kDimageGDataSkip = 14;
constexpr uint32_t kDimageGFilters = 0x61616161;
constexpr uint32_t kDimageA200Filters = 0x49494949;

void set_size(_QVImageInfo* info, int32_t height, int32_t width) {
  info->height = height;
  info->width = width;
}

void apply_dimage_g_rule(_QVImageInfo* info) {
  // The character right after "DiMAGE G".
  const char generation = info->model[8];
  if (generation == '4') {
    set_size(info, 1716, 2304);
  } else if (generation == '6') {
    set_size(info, 2136, 2848);
  } else if (generation < '6') {
    set_size(info, 1956, 2607);
    info->raw_width = 2624;
  }
  info->data_offset += kDimageGDataSkip;
  info->filters = kDimageGFilters;
  info->load_raw = load_unpacked_16bit_raw;
  info->maximum = kDimageGMaximum;
  info->order = kByteOrderMotorola;
}

}  // namespace

void apply_minolta_camera_rules(_QVImageInfo* info) {
  // With the prefix matched, a length of 7 makes this a whole-name test. A loader already chosen
  // is left alone.
  if (!starts_with_any_case(info->make, "MINOLTA") || std::strlen(info->make) != 7 ||
      info->load_raw != nullptr) {
    return;
  }
  info->load_raw = load_unpacked_16bit_raw;
  info->maximum = kTwelveBitMaximum;
  if (starts_with(info->model, "DiMAGE A")) {
    if (std::strcmp(info->model, "DiMAGE A200") == 0) info->filters = kDimageA200Filters;
    info->load_raw = load_packed_12bit_rows_raw;
    info->maximum = info->model[8] == '1' ? kDimageA1Maximum : kTwelveBitMaximum;
  } else if (starts_with(info->model, "DYNAX") || starts_with(info->model, "MAXXUM")) {
    // The digit follows the prefix and a space, at index 6 or 7, and must be taken before the name
    // is overwritten: "MAXXUM 7D" becomes "DYNAX 7D".
    const char generation = info->model[starts_with(info->model, "DYNAX") ? 6 : 7];
    std::snprintf(info->model, sizeof info->model, "DYNAX %cD", generation);
    info->load_raw = load_packed_12bit_rows_raw;
  } else if (starts_with(info->model, "ALPHA")) {
    copy_text(info->model, info->model[6] == 'S' ? "DYNAX 5D" : "DYNAX 7D");
    info->load_raw = load_packed_12bit_rows_raw;
  } else if (starts_with(info->model, "DiMAGE G")) {
    apply_dimage_g_rule(info);
  }
}
