#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>

#include "rawdecoder/loaders/loader_frame.h"
#include "rawdecoder/loaders/nikon_loaders.h"
#include "rawdecoder/loaders/row_loader_checks.h"

namespace {

constexpr uint16_t kDefaultBlack = 192;
constexpr int32_t kTopCode = 4095;
constexpr uint64_t kBytesPerPixelPair = 6;
constexpr int32_t kChromaZero = 2048;

using LinearTable = std::array<uint16_t, kTopCode + 1>;

// The sRGB transfer curve undone, scaled to 14 bits and lifted by the black level.
LinearTable linear_table(uint16_t black) {
  LinearTable table;
  for (int32_t i = 0; i <= kTopCode; ++i) {
    const double x = i / double(kTopCode);
    const double lin = x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
    const double v = std::clamp(std::trunc(16383.0 * lin + 0.5), 0.0, 65535.0);
    table[static_cast<size_t>(i)] = static_cast<uint16_t>(black + static_cast<uint16_t>(v));
  }
  return table;
}

int32_t code(double value) {
  return static_cast<int32_t>(std::clamp(value, 0.0, double(kTopCode)));
}

// One pixel: RGB from its luma and the pair's chroma, or a neutral grey when the luma's top bit
// marks it so.
void write_pixel(const LinearTable& table, int32_t y, int32_t cb, int32_t cr, bool neutral,
                 uint16_t* out) {
  const int32_t r = code((0.5 + 1.402 * cr) + y);
  const int32_t g = code((-0.34414 * cb - 0.71414 * cr + 0.5) + y);
  const int32_t b = code((0.5 + 1.772 * cb) + y);
  if (neutral) {
    const auto grey = static_cast<size_t>(0.5 * (g + y));
    out[0] = out[1] = out[2] = table[grey];
    return;
  }
  out[0] = table[static_cast<size_t>(r)];
  out[1] = table[static_cast<size_t>(g)];
  out[2] = table[static_cast<size_t>(b)];
}

}  // namespace

void load_nikon_yuv_raw(_QVImageInfo* info) {
  RowFrame f;
  if (!read_row_frame(info, &f)) return;
  // Chroma is shared by pixel pairs: a row of an odd width is not a whole number of pairs.
  if (f.raw_width % 2 != 0) {
    info->error_code = status_code(kLoaderDataError);
    return;
  }
  const std::optional<uint64_t> samples =
      sample_count({info->geometry.raw_width, info->geometry.raw_height, 3});
  if (!buffer_holds(info->img_pix, info->img_pix_size, samples)) {
    info->error_code = status_code(kLoaderOutputTooSmall);
    return;
  }
  const uint64_t row_bytes = f.raw_width * 3;
  const auto data = data_in_view(info, info->data_offset, f.raw_height * row_bytes);
  if (!data) return;
  const uint16_t black = info->nikon.nikon_black != 0 ? info->nikon.nikon_black : kDefaultBlack;
  info->levels.black = black;
  info->levels.maximum = kTopCode - black / 2;
  const LinearTable table = linear_table(black);
  for (uint64_t row = 0; row < f.raw_height; ++row) {
    if (loader_cancelled(info)) return;
    const uint8_t* b = data->data() + row * row_bytes;
    uint16_t* out = info->img_pix + row * f.raw_width * 3;
    for (uint64_t pair = 0; pair < f.raw_width / 2; ++pair, b += kBytesPerPixelPair, out += 6) {
      const int32_t y1 = b[0] | (b[1] & 0x0F) << 8;
      const int32_t y2 = b[1] >> 4 | b[2] << 4;
      const int32_t cb = (b[3] | (b[4] & 0x0F) << 8) - kChromaZero;
      const int32_t cr = (b[4] >> 4 | b[5] << 4) - kChromaZero;
      write_pixel(table, y1, cb, cr, (b[1] & 0x08) != 0, out);
      write_pixel(table, y2, cb, cr, (b[2] & 0x80) != 0, out + 3);
    }
  }
}
