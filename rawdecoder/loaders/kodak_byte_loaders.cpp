// The Kodak loaders that read one byte per sample: the 8-bit tone-curve rows and the DC120's
// rotated rows.
#include <array>
#include <optional>
#include <span>

#include "rawdecoder/loaders/kodak_loaders.h"
#include "rawdecoder/loaders/loader_frame.h"
#include "rawdecoder/loaders/plane_view.h"
#include "rawdecoder/loaders/row_loader_checks.h"
#include "rawdecoder/record/camera_names.h"
#include "rawdecoder/record/curve_table.h"

namespace {

constexpr uint64_t kDc120RowBytes = 848;
constexpr std::array<uint64_t, 4> kDc120ShiftMultipliers = {162, 192, 187, 92};
constexpr std::array<uint64_t, 4> kDc120ShiftAddends = {0, 636, 424, 212};
constexpr int32_t kByteMaximum = 255;
constexpr uint8_t kLastByteCode = 255;

}  // namespace

void load_eight_bit_curve_raw(_QVImageInfo* info) {
  RowFrame f;
  const std::optional<PlaneView> plane = read_margined_frame(info, &f);
  if (!plane) return;
  const auto data = data_in_view(info, info->data_offset, f.height * f.raw_width);
  if (!data) return;
  uint16_t curve[kCurveTableSize];
  read_curve_table(curve, info);
  const bool masked = f.width < f.raw_width;
  if (masked) info->levels.black = 0;
  uint64_t masked_sum = 0;
  for (uint64_t r = 0; r < f.height; ++r) {
    if (loader_cancelled(info)) break;
    const std::span<const uint8_t> stored = data->subspan(r * f.raw_width, f.raw_width);
    const std::span<uint16_t> out = plane->row(r);
    for (uint64_t c = 0; c < f.raw_width; ++c) {
      const uint16_t value = curve[stored[c]];
      if (c >= f.left_margin && c - f.left_margin < f.width) {
        out[c - f.left_margin] = value;
      } else {
        masked_sum += value;
      }
    }
  }
  // The masked columns' average; with no rows there is nothing to average.
  if (masked && f.height > 0) {
    info->levels.black = static_cast<int32_t>(masked_sum / (f.height * (f.raw_width - f.width)));
  }
  if (starts_with(info->metadata.model, "DC2")) info->levels.black = 0;
  info->levels.maximum = curve[kLastByteCode];
}

void load_kodak_dc120_raw(_QVImageInfo* info) {
  RowFrame f;
  if (!read_row_frame(info, &f)) return;
  const std::optional<PlaneView> plane = cfa_plane(info, f.height, f.width, f.width);
  if (!plane) return;
  const auto data = data_in_view(info, info->data_offset, f.height * kDc120RowBytes);
  if (!data) return;
  for (uint64_t r = 0; r < f.height; ++r) {
    if (loader_cancelled(info)) return;
    const std::span<const uint8_t> stored = data->subspan(r * kDc120RowBytes, kDc120RowBytes);
    const uint64_t shift = r * kDc120ShiftMultipliers[r % 4] + kDc120ShiftAddends[r % 4];
    const std::span<uint16_t> out = plane->row(r);
    for (uint64_t c = 0; c < f.width; ++c) out[c] = stored[(c + shift) % kDc120RowBytes];
  }
  info->levels.maximum = kByteMaximum;
}
