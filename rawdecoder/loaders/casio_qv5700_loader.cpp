#include <optional>
#include <span>

#include "rawdecoder/loaders/casio_loaders.h"
#include "rawdecoder/loaders/loader_frame.h"
#include "rawdecoder/loaders/plane_view.h"
#include "rawdecoder/loaders/row_loader_checks.h"
#include "rawdecoder/record/image_info.h"

namespace {

constexpr uint64_t kQv5700RowBytes = 3232;
constexpr uint64_t kRowSamples = 2576;
constexpr uint64_t kQv5700GroupBytes = 5;
constexpr uint64_t kQv5700GroupSamples = 4;
constexpr uint16_t kQv5700SampleMask = 0x3FF;
constexpr int kQv5700Maximum = 1020;

}  // namespace

void load_casio_qv5700_raw(_QVImageInfo* info) {
  RowFrame f;
  if (!read_row_frame(info, &f)) return;
  if (f.width > kRowSamples) {
    info->error_code = status_code(kLoaderDataError);
    return;
  }
  const std::optional<PlaneView> plane = cfa_plane(info, f.height, f.width, f.width);
  if (!plane) return;
  const uint64_t packed_row = kRowSamples / kQv5700GroupSamples * kQv5700GroupBytes;
  const auto data =
      data_in_view(info, info->data_offset, strided_span(f.height, kQv5700RowBytes, packed_row));
  if (!data) return;
  for (uint64_t r = 0; r < f.height; ++r) {
    if (loader_cancelled(info)) return;
    const uint8_t* row = data->data() + r * kQv5700RowBytes;
    const std::span<uint16_t> out = plane->row(r);
    for (uint64_t c = 0; c < out.size(); ++c) {
      const uint8_t* d = row + c / kQv5700GroupSamples * kQv5700GroupBytes;
      const uint64_t k = c % kQv5700GroupSamples;
      // Sample k takes the low bits of byte k and the high bits of byte k + 1.
      const uint32_t value = uint32_t{d[k]} << (2 * k + 2) | d[k + 1] >> (6 - 2 * k);
      out[c] = static_cast<uint16_t>(value & kQv5700SampleMask);
    }
  }
  info->levels.maximum = kQv5700Maximum;
}
