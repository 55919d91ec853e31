#include <cstdint>

#include "platform/codec/byte_order.h"
#include "rawdecoder/loaders/dng_loaders.h"
#include "rawdecoder/loaders/loader_frame.h"
#include "rawdecoder/loaders/older_camera_loaders.h"
#include "rawdecoder/loaders/row_loader_checks.h"

void load_rgb16_raw(_QVImageInfo* info) {
  if (info->img_pix == nullptr) {
    info->error_code = kDngMissingInput;
    return;
  }
  RowFrame f;
  if (!read_full_pixel_frame(info, &f)) return;
  const uint64_t samples = f.raw_width * f.raw_height * kRgbColours;
  const auto data = data_in_view(info, info->data_offset, samples * sizeof(uint16_t));
  if (!data) return;
  for (uint64_t i = 0; i < samples; ++i) {
    info->img_pix[i] = load_u16(data->data() + 2 * i, info->order);
  }
}
