#include <algorithm>
#include <optional>
#include <span>

#include "rawdecoder/loaders/loader_frame.h"
#include "rawdecoder/loaders/plane_view.h"
#include "rawdecoder/loaders/rollei_loaders.h"
#include "rawdecoder/loaders/row_loader_checks.h"
#include "rawdecoder/record/image_info.h"

namespace {

constexpr uint64_t kRolleiGroupBytes = 10;
constexpr uint64_t kDirectSamples = 5;
constexpr uint64_t kDerivedSamples = 3;
constexpr int kRolleiMaximum = 1023;

// Groups that fill every position: the direct samples cover the first five eighths of the
// frame, the derived ones the rest.
uint64_t groups_needed(uint64_t positions, uint64_t first_derived) {
  const uint64_t direct = (first_derived + kDirectSamples - 1) / kDirectSamples;
  const uint64_t derived = (positions - first_derived + kDerivedSamples - 1) / kDerivedSamples;
  return std::max(direct, derived);
}

}  // namespace

void load_rollei_raw(_QVImageInfo* info) {
  RowFrame f;
  if (!read_row_frame(info, &f)) return;
  // Positions run over the stored rows at the image's stride.
  if (f.raw_width == 0 || f.width < f.raw_width) {
    info->error_code = status_code(kLoaderDataError);
    return;
  }
  const std::optional<PlaneView> plane = cfa_plane(info, f.raw_height, f.raw_width, f.width);
  if (!plane) return;
  const uint64_t positions = f.raw_width * f.raw_height;
  const uint64_t first_derived = positions * 5 / 8;
  const auto data = data_in_view(info, info->data_offset,
                                 groups_needed(positions, first_derived) * kRolleiGroupBytes);
  if (!data) return;
  const auto put = [&](uint64_t k, uint32_t value) {
    if (k < positions) plane->row(k / f.raw_width)[k % f.raw_width] = static_cast<uint16_t>(value);
  };
  uint64_t direct = 0, derived = first_derived;
  for (uint64_t g = 0; (g + 1) * kRolleiGroupBytes <= data->size(); ++g) {
    if (loader_cancelled(info)) return;
    const uint8_t* p = data->data() + g * kRolleiGroupBytes;
    uint32_t e[kDirectSamples];
    for (uint64_t j = 0; j < kDirectSamples; ++j) {
      put(direct++, (p[2 * j] & 3u) << 8 | p[2 * j + 1]);
      e[j] = p[2 * j] >> 2;
    }
    put(derived++, e[0] << 4 | e[1] >> 2);
    put(derived++, (e[1] & 3) << 8 | e[2] << 2 | e[3] >> 4);
    put(derived++, (e[3] & 15) << 6 | e[4]);
  }
  info->levels.maximum = kRolleiMaximum;
}
