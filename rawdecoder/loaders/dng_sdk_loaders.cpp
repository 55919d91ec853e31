#include "rawdecoder/loaders/dng_sdk_loaders.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "rawdecoder/dng_bridge/dng_raw_bridge.h"
#include "rawdecoder/loaders/dng_loaders.h"
#include "rawdecoder/loaders/loader_frame.h"
#include "rawdecoder/record/file_view.h"
#include "rawdecoder/record/image_info.h"

namespace {

int32_t saturate_int32(uint32_t v) {
  return static_cast<int32_t>(std::min<uint32_t>(v, std::numeric_limits<int32_t>::max()));
}

void load_through_toolkit(_QVImageInfo* info, bool rgb) {
  uint16_t* out = rgb ? info->img_pix : info->cfa_pix;
  if (!out || (info->tile_count == 0 && info->strip_count == 0)) {
    info->error_code = status_code(kDngMissingInput);
    return;
  }
  const int samples_per_pixel = rgb ? 3 : 1;
  if (!buffer_holds(
          out, rgb ? info->img_pix_size : info->cfa_pix_size,
          sample_count({info->geometry.raw_width, info->geometry.raw_height, samples_per_pixel}))) {
    info->error_code = status_code(kLoaderOutputTooSmall);
    return;
  }
  uint32_t white = 0;
  uint32_t sample_white = 0;
  const int64_t row_bytes = int64_t{info->geometry.raw_width} * samples_per_pixel * 2;
  const int status =
      rgb ? dng_read_rgb_image(file_view(info), out, info->geometry.raw_width,
                               info->geometry.raw_height, row_bytes, &white, &sample_white)
          : dng_read_cfa_image(file_view(info), out, info->geometry.raw_width,
                               info->geometry.raw_height, row_bytes, &white, &sample_white);
  info->levels.maximum = saturate_int32(white);
  if (status != 0) {
    info->error_code = status_code(kDngMissingInput);
    return;
  }
  // Samples the bridge scaled to 16 bits (wide integers, floating point) reach 65535 at white;
  // black, given in the file's units, scales with them. Later loads restore the saved levels.
  if (sample_white != white && !info->levels.original_levels_kept) {
    info->levels.black =
        static_cast<int32_t>(std::lround(std::max(info->levels.black, 0) * 65535.0 / white));
    info->levels.maximum = 65535;
  }
  finish_dng_levels(info, rgb ? DngLevelBuffer::kRgb : DngLevelBuffer::kCfa,
                    DngLevelSteps{.opcode_list1 = true, .white_level_equalisation = rgb});
}

}  // namespace

void load_dng_sdk_rgb_raw(_QVImageInfo* info) { load_through_toolkit(info, true); }

void load_dng_sdk_cfa_raw(_QVImageInfo* info) { load_through_toolkit(info, false); }
