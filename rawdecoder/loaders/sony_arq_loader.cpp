#include <optional>

#include "platform/codec/byte_order.h"
#include "rawdecoder/loaders/loader_frame.h"
#include "rawdecoder/loaders/row_loader_checks.h"
#include "rawdecoder/loaders/sony_loaders.h"

namespace {

constexpr uint64_t kShots = 4;  // red, green, green, blue of each pixel, one a shot
constexpr uint64_t kSampleBytes = 2;
constexpr int kRed = 0, kGreen = 1, kBlue = 2;

}  // namespace

void load_sony_arq_raw(_QVImageInfo* info) {
  RowFrame f;
  if (!read_full_pixel_frame(info, &f)) return;
  const uint64_t row_bytes = f.raw_width * kShots * kSampleBytes;
  const std::optional<std::span<const uint8_t>> data =
      data_in_view(info, info->data_offset, row_bytes * f.raw_height);
  if (!data) return;
  const int16_t order = info->order == kByteOrderMotorola ? kByteOrderMotorola : kByteOrderIntel;
  for (uint64_t r = 0; r < f.raw_height; ++r) {
    if (loader_cancelled(info)) return;
    const uint8_t* in = data->data() + r * row_bytes;
    uint16_t* out = info->img_pix + r * f.raw_width * 3;
    for (uint64_t x = 0; x < f.raw_width; ++x, in += kShots * kSampleBytes, out += 3) {
      out[kRed] = load_u16(in, order);
      out[kGreen] = static_cast<uint16_t>(
          (uint32_t{load_u16(in + kSampleBytes, order)} + load_u16(in + 2 * kSampleBytes, order)) >>
          1);
      out[kBlue] = load_u16(in + 3 * kSampleBytes, order);
    }
  }
  info->pixel_shift_recentring = PixelShiftRecentring::kSony;
}
