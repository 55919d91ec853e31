#include <optional>
#include <span>

#include "platform/codec/byte_order.h"
#include "rawdecoder/loaders/loader_frame.h"
#include "rawdecoder/loaders/rgb_loaders.h"
#include "rawdecoder/loaders/row_loader_checks.h"
#include "rawdecoder/record/image_info.h"

namespace {

constexpr uint64_t kBandRows = 32;

}  // namespace

void load_banded_rgb_16bit_raw(_QVImageInfo* info) {
  RowFrame f;
  if (!read_row_frame(info, &f)) return;
  if (f.width > f.raw_width) {
    info->error_code = status_code(kLoaderDataError);
    return;
  }
  // image is prepared with width x height pixels.
  if (info->image == nullptr) {
    info->error_code = status_code(kLoaderOutputTooSmall);
    return;
  }
  // Only whole bands are stored; rows below the last one stay as prepared (zero).
  const uint64_t bands = f.height / kBandRows;
  const uint64_t row_bytes = f.raw_width * sizeof(uint16_t);
  const uint64_t band_bytes = kRgbColours * kBandRows * row_bytes;
  const auto data = data_in_view(info, info->data_offset, bands * band_bytes);
  if (!data) return;
  for (uint64_t band = 0; band < bands; ++band) {
    if (loader_cancelled(info)) return;
    for (uint64_t k = 0; k < kRgbColours; ++k) {
      for (uint64_t j = 0; j < kBandRows; ++j) {
        const uint8_t* stored = data->data() + band * band_bytes + (k * kBandRows + j) * row_bytes;
        uint16_t(*pixels)[4] = info->image + (band * kBandRows + j) * f.width;
        for (uint64_t x = 0; x < f.width; ++x) pixels[x][k] = load_u16(stored + 2 * x, info->order);
      }
    }
  }
}
