#include <cstdint>
#include <optional>
#include <span>

#include "platform/codec/byte_order.h"
#include "rawdecoder/loaders/dng_loaders.h"
#include "rawdecoder/loaders/loader_frame.h"
#include "rawdecoder/loaders/rgb_loaders.h"
#include "rawdecoder/loaders/row_loader_checks.h"
#include "rawdecoder/record/image_info.h"

namespace {

constexpr uint16_t kByteSamplesBits = 8;
// 8-bit samples are spread over the 16-bit range: 255 becomes 65535.
constexpr uint16_t kByteToWord = 257;

// The whole stored frame's samples at data_offset, `bytes_per_sample` bytes each; none, with
// the code stored, when img_pix or the file cannot hold them.
std::optional<std::span<const uint8_t>> interleaved_samples(_QVImageInfo* info,
                                                            uint64_t bytes_per_sample,
                                                            uint64_t* samples) {
  if (info->img_pix == nullptr) {
    info->error_code = status_code(kDngMissingInput);
    return std::nullopt;
  }
  RowFrame f;
  if (!read_full_pixel_frame(info, &f)) return std::nullopt;
  *samples = f.raw_width * f.raw_height * kRgbColours;
  return data_in_view(info, info->data_offset, *samples * bytes_per_sample);
}

void load_words(_QVImageInfo* info) {
  uint64_t samples = 0;
  const auto data = interleaved_samples(info, sizeof(uint16_t), &samples);
  if (!data) return;
  for (uint64_t i = 0; i < samples; ++i) {
    info->img_pix[i] = load_u16(data->data() + 2 * i, info->order);
  }
}

}  // namespace

void load_interleaved_rgb_raw(_QVImageInfo* info) {
  if (info->bits_per_sample != kByteSamplesBits) return load_words(info);
  uint64_t samples = 0;
  const auto data = interleaved_samples(info, 1, &samples);
  if (!data) return;
  for (uint64_t i = 0; i < samples; ++i) {
    info->img_pix[i] = static_cast<uint16_t>((*data)[i] * kByteToWord);
  }
}

void load_rgb16_raw(_QVImageInfo* info) { load_words(info); }
