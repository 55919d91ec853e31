#include <algorithm>
#include <cmath>
#include <optional>
#include <span>

#include "platform/codec/byte_order.h"
#include "rawdecoder/loaders/fuji_loaders.h"
#include "rawdecoder/loaders/fuji_sample_rows.h"
#include "rawdecoder/loaders/loader_frame.h"
#include "rawdecoder/loaders/plane_view.h"
#include "rawdecoder/loaders/row_loader_checks.h"

namespace {

// Where sample k of stored row r goes in the plane.
struct PlanePosition {
  int64_t row;
  int64_t column;
};

// The placement of one loader: the samples of each row it places and where each goes.
struct Diagonals {
  int64_t first_sample;  // index in the stored row of the first sample placed
  int64_t placed;        // samples placed per row
  PlanePosition (*place)(int64_t r, int64_t k, int64_t fuji_width);
  int64_t fuji_width;
};

PlanePosition s2_place(int64_t r, int64_t k, int64_t) {
  constexpr int64_t kLastRow = 2143;
  return {r + ((k + 1) >> 1), kLastRow - r + (k >> 1)};
}
PlanePosition clip_place(int64_t r, int64_t k, int64_t fw) {
  return {fw + (r >> 1) - k, k + ((r + 1) >> 1)};
}
PlanePosition half_rows_place(int64_t r, int64_t k, int64_t fw) {
  return {fw - 1 + (r >> 1) - k, k + ((r + 1) >> 1)};
}
PlanePosition full_rows_place(int64_t r, int64_t k, int64_t fw) {
  return {fw - 1 + r - (k >> 1), r + ((k + 1) >> 1)};
}

// The stored frame as 16-bit rows of `row_samples` from `start`, checked to be in the file.
std::optional<SampleRows> frame_rows(_QVImageInfo* info, int64_t start, uint64_t rows,
                                     uint64_t row_samples) {
  const auto data = data_in_view(info, start, rows * row_samples * 2);
  if (!data) return std::nullopt;
  return SampleRows{*data, row_samples, info->order};
}

// The image's plane (height x width).
std::optional<PlaneView> diamond_plane(_QVImageInfo* info) {
  RowFrame f;
  if (!read_row_frame(info, &f)) return std::nullopt;
  return cfa_plane(info, f.height, f.width, f.width);
}

// Places the primary frame's rows; `value` turns a stored sample (and the plane's value at its
// position) into what is stored.
template <typename Value>
void place_rows(_QVImageInfo* info, const Diagonals& d, const SampleRows& rows, uint64_t count,
                const PlaneView& plane, Value value) {
  for (uint64_t r = 0; r < count; ++r) {
    if (loader_cancelled(info)) return;
    const auto row = static_cast<int64_t>(r);
    for (int64_t k = 0; k < d.placed; ++k) {
      const PlanePosition p = d.place(row, k, d.fuji_width);
      // A geometry that reaches past the image (an odd row count of the half-row layout
      // does at its last row) places nothing there.
      if (p.row < 0 || p.column < 0 || static_cast<uint64_t>(p.row) >= plane.height() ||
          static_cast<uint64_t>(p.column) >= plane.width()) {
        continue;
      }
      uint16_t& target = plane.row(static_cast<uint64_t>(p.row))[static_cast<uint64_t>(p.column)];
      target = value(rows, r, static_cast<uint64_t>(d.first_sample + k), target);
    }
  }
}

uint16_t stored_sample(const SampleRows& rows, uint64_t r, uint64_t k, uint16_t) {
  return rows.at(r, k);
}

// The general rotated placement: fuji_width samples per row (twice that when fuji_layout is 0).
std::optional<Diagonals> rotated_diagonals(_QVImageInfo* info) {
  const int64_t fw = std::max(info->fuji.fuji_width, 0);
  const Diagonals d{0, info->fuji.fuji_layout != 0 ? fw : 2 * fw,
                    info->fuji.fuji_layout != 0 ? half_rows_place : full_rows_place, fw};
  if (info->geometry.raw_width < 0 || d.placed > info->geometry.raw_width) {
    info->error_code = status_code(kLoaderDataError);
    return std::nullopt;
  }
  return d;
}

// The rotated primary frame; the rows of the file it was read from.
struct PrimaryFrame {
  Diagonals diagonals;
  PlaneView plane;
  uint64_t rows;
  uint64_t row_samples;
};

std::optional<PrimaryFrame> load_rotated_primary(_QVImageInfo* info) {
  const std::optional<Diagonals> d = rotated_diagonals(info);
  if (!d || info->geometry.raw_height < 0) return std::nullopt;
  const auto rows = static_cast<uint64_t>(info->geometry.raw_height);
  const auto row_samples = static_cast<uint64_t>(info->geometry.raw_width);
  const std::optional<PlaneView> plane = diamond_plane(info);
  if (!plane) return std::nullopt;
  const std::optional<SampleRows> data = frame_rows(info, info->data_offset, rows, row_samples);
  if (!data) return std::nullopt;
  place_rows(info, *d, *data, rows, *plane, stored_sample);
  return PrimaryFrame{*d, *plane, rows, row_samples};
}

// Secondary merge: thresholds on the primary value and the secondary's share above them.
constexpr uint32_t kPrimaryLow = 8192;
constexpr uint32_t kPrimaryHigh = 15032;
constexpr float kSecondaryShare = 0.00014619883f;
constexpr uint32_t kMergedCeiling = 131069;

uint16_t merge_secondary(uint32_t primary, uint32_t secondary) {
  if (primary <= kPrimaryLow) return static_cast<uint16_t>(primary >> 1);
  if (primary >= kPrimaryHigh) {
    return secondary < kPrimaryLow ? static_cast<uint16_t>(secondary * 8) : uint16_t{0xFFFF};
  }
  const float q = static_cast<float>(primary - kPrimaryLow) * kSecondaryShare;
  const auto merged = static_cast<uint32_t>(static_cast<float>(secondary * 16) * q +
                                            (1.0f - q) * static_cast<float>(primary));
  return merged > kMergedCeiling ? 0xFFFF : static_cast<uint16_t>(merged / 2);
}

// Clip merge: each half's full-scale value and its weight.
constexpr int64_t kClipPrimaryAt = 16;
constexpr int64_t kClipSecondaryAt = 1488;
constexpr double kClipPrimaryScale = 15874.0;
constexpr double kClipSecondaryScale = 11239.0;
constexpr double kClipOutputScale = 49152.0;
constexpr uint16_t kClipMaximum = 0x6000;
constexpr int64_t kClipRowSamples = 2944;

constexpr int64_t kS2Rows = 2144;
constexpr int64_t kS2RowSamples = 2944;
constexpr int64_t kS2Placed = 2880;

}  // namespace

void load_fuji_rotated_raw(_QVImageInfo* info) { load_rotated_primary(info); }

void load_fuji_rotated_secondary_raw(_QVImageInfo* info) {
  const std::optional<PrimaryFrame> primary = load_rotated_primary(info);
  if (!primary) return;
  const uint64_t frame_bytes = 2 * primary->rows * primary->row_samples;
  const uint64_t margin_bytes =
      static_cast<uint64_t>(std::max(info->geometry.top_margin, 0)) * primary->row_samples;
  const std::optional<SampleRows> secondary =
      frame_rows(info, info->data_offset + static_cast<int64_t>(frame_bytes + margin_bytes),
                 primary->rows, primary->row_samples);
  if (!secondary) return;
  place_rows(info, primary->diagonals, *secondary, primary->rows, primary->plane,
             [](const SampleRows& rows, uint64_t r, uint64_t k, uint16_t stored) {
               return merge_secondary(stored, rows.at(r, k));
             });
  info->levels.maximum = 0xFFFF;
}

void load_fuji_rotated_clip_raw(_QVImageInfo* info) {
  const int64_t fw = info->fuji.fuji_width;
  const Diagonals d{0, std::max<int64_t>(fw + 1, 0), clip_place, fw};
  if (info->geometry.raw_width != kClipRowSamples || info->geometry.raw_height < 0 ||
      kClipSecondaryAt + d.placed > kClipRowSamples) {
    info->error_code = status_code(kLoaderDataError);
    return;
  }
  const auto rows = static_cast<uint64_t>(info->geometry.raw_height);
  const std::optional<PlaneView> plane = diamond_plane(info);
  if (!plane) return;
  const std::optional<SampleRows> data = frame_rows(info, info->data_offset, rows, kClipRowSamples);
  if (!data) return;
  const double primary_weight = 0.4f, secondary_weight = 0.6f;
  place_rows(
      info, d, *data, rows, *plane, [&](const SampleRows& frame, uint64_t r, uint64_t k, uint16_t) {
        const double s = frame.at(r, kClipPrimaryAt + k);
        const double t = frame.at(r, kClipSecondaryAt + k);
        const double v = std::trunc(
            (s / kClipPrimaryScale * primary_weight + t / kClipSecondaryScale * secondary_weight) *
            kClipOutputScale);
        return static_cast<uint16_t>(std::min(v, double{kClipMaximum}));
      });
  info->levels.maximum = kClipMaximum;
}

void load_fuji_s2_raw(_QVImageInfo* info) {
  const Diagonals d{0, kS2Placed, s2_place, 0};
  const std::optional<PlaneView> plane = diamond_plane(info);
  if (!plane) return;
  const std::optional<SampleRows> data =
      frame_rows(info, info->data_offset, kS2Rows, kS2RowSamples);
  if (!data) return;
  place_rows(info, d, *data, kS2Rows, *plane, stored_sample);
}
