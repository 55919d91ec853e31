// Kodak's compression 65000: difference-coded blocks of CFA samples, of RGB pixels and of
// luma and chroma on row pairs.
#include <algorithm>
#include <array>
#include <optional>
#include <span>

#include "platform/codec/byte_reader.h"
#include "rawdecoder/loaders/kodak_loaders.h"
#include "rawdecoder/loaders/loader_frame.h"
#include "rawdecoder/loaders/plane_view.h"
#include "rawdecoder/loaders/row_loader_checks.h"
#include "rawdecoder/record/curve_table.h"
#include "rawdecoder/record/kodak_difference_block.h"

namespace {

constexpr uint64_t kCfaBlock = 256;
constexpr uint64_t kRgbBlock = 256;
constexpr uint64_t kYCbCrBlock = 128;
constexpr int32_t kTwelveBitMask = 0x0FFF;

// The blocks from data_offset to the file's end; none (kLoaderDataError) when the offset lies
// outside the file.
std::optional<ByteReader> block_stream(_QVImageInfo* info) {
  const auto data = file_bytes_from(info, info->data_offset);
  if (!data) {
    info->error_code = status_code(kLoaderDataError);
    return std::nullopt;
  }
  return ByteReader(data->data(), data->size(), info->order);
}

// `image` holds width x height pixels once the processor attached it.
bool image_attached(_QVImageInfo* info) {
  if (info->image != nullptr) return true;
  info->error_code = status_code(kLoaderOutputTooSmall);
  return false;
}

// The curve entry of a value; a value outside the curve is a data error and takes the
// nearest entry.
uint16_t through_curve(_QVImageInfo* info, const uint16_t* curve, int32_t value) {
  if (value < 0 || value >= kCurveTableSize) loader_data_error(info);
  return curve[std::clamp(value, 0, kCurveTableSize - 1)];
}

void fail_when_short(_QVImageInfo* info, const ByteReader& in) {
  if (in.overrun()) info->error_code = status_code(kLoaderDataError);
}

}  // namespace

void load_kodak_65000_raw(_QVImageInfo* info) {
  RowFrame f;
  if (!read_row_frame(info, &f)) return;
  const std::optional<PlaneView> plane = cfa_plane(info, f.height, f.width, f.width);
  if (!plane) return;
  std::optional<ByteReader> in = block_stream(info);
  if (!in) return;
  uint16_t curve[kCurveTableSize];
  read_curve_table(curve, info);
  std::array<int16_t, kKodakBlockMaxValues> values{};
  for (uint64_t r = 0; r < f.height && !in->overrun(); ++r) {
    if (loader_cancelled(info)) return;
    const std::span<uint16_t> out = plane->row(r);
    for (uint64_t x = 0; x < f.width; x += kCfaBlock) {
      const uint64_t n = std::min(kCfaBlock, f.width - x);
      const bool stored = decode_kodak_difference_block(values.data(), int(n), *in) != 0;
      std::array<int32_t, 2> predicted = {0, 0};
      for (uint64_t i = 0; i < n; ++i) {
        int32_t value = values[i];
        if (!stored) value = predicted[i & 1] += value;
        out[x + i] = through_curve(info, curve, value);
      }
    }
  }
  fail_when_short(info, *in);
}

void load_kodak_rgb_raw(_QVImageInfo* info) {
  RowFrame f;
  if (!read_row_frame(info, &f) || !image_attached(info)) return;
  std::optional<ByteReader> in = block_stream(info);
  if (!in) return;
  std::array<int16_t, kKodakBlockMaxValues> values{};
  uint16_t(*pixel)[4] = info->image;
  for (uint64_t r = 0; r < f.height && !in->overrun(); ++r) {
    if (loader_cancelled(info)) return;
    for (uint64_t x = 0; x < f.width; x += kRgbBlock) {
      const uint64_t n = std::min(kRgbBlock, f.width - x);
      decode_kodak_difference_block(values.data(), int(n * kRgbColours), *in);
      std::array<int32_t, kRgbColours> predicted = {0, 0, 0};
      for (uint64_t i = 0; i < n; ++i, ++pixel) {
        for (uint64_t k = 0; k < kRgbColours; ++k) {
          predicted[k] += values[i * kRgbColours + k];
          (*pixel)[k] = static_cast<uint16_t>(predicted[k] & kTwelveBitMask);
        }
      }
    }
  }
  fail_when_short(info, *in);
}

void load_kodak_ycbcr_raw(_QVImageInfo* info) {
  RowFrame f;
  if (!read_row_frame(info, &f) || !image_attached(info)) return;
  // Pixels come in 2 x 2 squares.
  if (f.height % 2 != 0 || f.width % 2 != 0) {
    info->error_code = status_code(kLoaderDataError);
    return;
  }
  std::optional<ByteReader> in = block_stream(info);
  if (!in) return;
  uint16_t curve[kCurveTableSize];
  read_curve_table(curve, info);
  std::array<int16_t, kKodakBlockMaxValues> values{};
  auto put = [&](uint64_t row, uint64_t column, int32_t luma, const int32_t(&offset)[3]) {
    uint16_t* pixel = info->image[row * f.width + column];
    for (uint64_t k = 0; k < kRgbColours; ++k) {
      pixel[k] = curve[std::clamp(luma + offset[k], 0, kCurveTableSize - 1)];
    }
  };
  for (uint64_t r = 0; r < f.height && !in->overrun(); r += 2) {
    if (loader_cancelled(info)) return;
    for (uint64_t x = 0; x < f.width; x += kYCbCrBlock) {
      const uint64_t n = std::min(kYCbCrBlock, f.width - x);
      decode_kodak_difference_block(values.data(), int(n * kRgbColours), *in);
      int32_t y0 = 0, y1 = 0, cb = 0, cr = 0;
      for (uint64_t i = 0; i < n; i += 2) {
        const int16_t* e = values.data() + i * kRgbColours;
        cb += e[4];
        cr += e[5];
        const int32_t h = (cb + cr + 2) >> 2;
        const int32_t offset[3] = {cr - h, -h, cb - h};
        put(r, x + i, y0 += e[0], offset);
        put(r, x + i + 1, y0 += e[1], offset);
        put(r + 1, x + i, y1 += e[2], offset);
        put(r + 1, x + i + 1, y1 += e[3], offset);
      }
    }
  }
  fail_when_short(info, *in);
}
