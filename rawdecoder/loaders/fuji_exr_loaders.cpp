#include <algorithm>
#include <cmath>
#include <optional>
#include <span>
#include <vector>

#include "rawdecoder/loaders/fuji_loaders.h"
#include "rawdecoder/loaders/fuji_sample_rows.h"
#include "rawdecoder/loaders/loader_frame.h"
#include "rawdecoder/loaders/plane_view.h"
#include "rawdecoder/loaders/row_loader_checks.h"

namespace {

// The second 12-bit frame starts this far after the first one's nominal end.
constexpr uint64_t kFrameGap = 2048;
constexpr int32_t kMax12Bit = 4095;

// The two 12-bit frames of `rows` rows of `width` samples, checked to be in the file.
struct Exr12Frames {
  Packed12Frame first;
  Packed12Frame second;
  uint64_t width;
};

std::optional<Exr12Frames> exr_12bit_frames(_QVImageInfo* info, uint64_t rows, uint64_t width) {
  const uint64_t frame_bytes = Packed12Frame::bytes_for(rows * width);
  // Where the file puts the second frame: a whole number of bytes per row, then the gap.
  const uint64_t second_at = rows * (width + width / 2) + kFrameGap;
  const auto first = data_in_view(info, info->data_offset, frame_bytes);
  if (!first) return std::nullopt;
  const auto second =
      data_in_view(info, info->data_offset + static_cast<int64_t>(second_at), frame_bytes);
  if (!second) return std::nullopt;
  return Exr12Frames{{*first}, {*second}, width};
}

// Plane rows [first_row, first_row + rows) from a 12-bit frame; `value` gives what is stored
// from the frame's sample and the plane's value.
template <typename Value>
void read_12bit_rows(_QVImageInfo* info, const Packed12Frame& frame, uint64_t rows, uint64_t width,
                     const PlaneView& plane, uint64_t first_row, Value value) {
  for (uint64_t r = 0; r < rows; ++r) {
    if (loader_cancelled(info)) return;
    const std::span<uint16_t> out = plane.row(first_row + r);
    for (uint64_t c = 0; c < width; ++c) out[c] = value(frame.at(r * width + c), out[c]);
  }
}

uint16_t frame_sample(uint16_t sample, uint16_t) { return sample; }

// The image's plane (height x width) and both frames of `rows` rows.
struct Exr12Load {
  PlaneView plane;
  Exr12Frames frames;
};

std::optional<Exr12Load> start_exr_12bit(_QVImageInfo* info, uint64_t frame_rows) {
  RowFrame f;
  if (!read_row_frame(info, &f)) return std::nullopt;
  const std::optional<PlaneView> plane = cfa_plane(info, f.height, f.width, f.width);
  if (!plane) return std::nullopt;
  const std::optional<Exr12Frames> frames = exr_12bit_frames(info, frame_rows, f.width);
  if (!frames) return std::nullopt;
  return Exr12Load{*plane, *frames};
}

// The dynamic-range expansion of load_fuji_exr_dr_raw for one development range.
struct RangeExpansion {
  uint16_t range;
  uint32_t gain;
  uint32_t threshold;
  int32_t span_top;  // the span N is this minus the black level
  float stops;
};
constexpr RangeExpansion kExpansions[] = {{200, 2, 128, 2048, 1.0f},
                                          {400, 4, 64, 2048, 2.0f},
                                          {800, 4, 32, 3072, 3.0f},
                                          {1600, 4, 16, kMax12Bit, 4.0f}};

// The 16-bit frames of the unpacked loaders: raw_height rows of raw_width samples.
struct Exr16Load {
  PlaneView plane;
  SampleRows first;
  uint64_t rows;
};

std::optional<Exr16Load> start_exr_16bit(_QVImageInfo* info, uint64_t frames) {
  RowFrame f;
  if (!read_row_frame(info, &f)) return std::nullopt;
  const std::optional<PlaneView> plane = cfa_plane(info, f.raw_height, f.raw_width, f.raw_width);
  if (!plane) return std::nullopt;
  const uint64_t frame_bytes = f.raw_height * f.raw_width * 2;
  const auto data = data_in_view(info, info->data_offset, frame_bytes * frames);
  if (!data) return std::nullopt;
  return Exr16Load{*plane, SampleRows{*data, f.raw_width, info->order}, f.raw_height};
}

// A merged value kept in 16 bits: below 0 it is 0 and above 0xFFFF it is 0xFFFF, so a dark
// sample cannot wrap to a bright one.
uint16_t saturate(int32_t v) { return static_cast<uint16_t>(std::clamp(v, 0, 0xFFFF)); }

// Thresholds of the two-frame merge at 200 and 400 percent.
constexpr int32_t kMergeLow = 8191;
constexpr int32_t kMergeHigh = 15872;

uint16_t merge_range(uint16_t range, int32_t o, int32_t n) {
  switch (range) {
    case 200:
      if (n <= kMergeLow) return static_cast<uint16_t>(n);
      return saturate(n >= kMergeHigh ? 2 * o - 511 : ((n - 511) >> 1) + o);
    case 400:
      if (n <= kMergeLow) return static_cast<uint16_t>(n);
      return saturate(n >= kMergeHigh ? 4 * o - 1533 : (n + 4 * o - 1533) >> 1);
    default:
      return saturate(o + n);
  }
}

}  // namespace

void load_fuji_exr_halves_raw(_QVImageInfo* info) {
  const uint64_t half =
      info->geometry.height >= 0 ? static_cast<uint64_t>(info->geometry.height) / 2 : 0;
  const std::optional<Exr12Load> load = start_exr_12bit(info, half);
  if (!load) return;
  const uint64_t width = load->frames.width;
  read_12bit_rows(info, load->frames.first, half, width, load->plane, 0, frame_sample);
  read_12bit_rows(info, load->frames.second, half, width, load->plane, half, frame_sample);
}

void load_fuji_exr_average_raw(_QVImageInfo* info) {
  const uint64_t rows =
      info->geometry.height >= 0 ? static_cast<uint64_t>(info->geometry.height) : 0;
  const std::optional<Exr12Load> load = start_exr_12bit(info, rows);
  if (!load) return;
  const uint64_t width = load->frames.width;
  read_12bit_rows(info, load->frames.first, rows, width, load->plane, 0, frame_sample);
  read_12bit_rows(info, load->frames.second, rows, width, load->plane, 0,
                  [](uint16_t sample, uint16_t stored) {
                    return static_cast<uint16_t>((sample + stored) >> 1);
                  });
}

void load_fuji_exr_dr_raw(_QVImageInfo* info) {
  const uint64_t rows =
      info->geometry.height >= 0 ? static_cast<uint64_t>(info->geometry.height) : 0;
  const std::optional<Exr12Load> load = start_exr_12bit(info, rows);
  if (!load) return;
  const uint64_t width = load->frames.width;
  read_12bit_rows(info, load->frames.first, rows, width, load->plane, 0, frame_sample);

  start_from_original_levels(info);
  const auto black =
      static_cast<uint16_t>(std::max<int32_t>(info->levels.black, info->fuji.fuji_dr_black));
  RangeExpansion e{0, 1, 0, kMax12Bit + black, 0.0f};
  for (const RangeExpansion& row : kExpansions) {
    if (row.range == info->fuji.fuji_development_dr) e = row;
  }
  // A black level above the span's top leaves no span (rather than one that wraps around).
  const auto span = static_cast<uint32_t>(std::max(e.span_top - int32_t{black}, 0));
  std::vector<float> weights(span, 0.0f);
  for (uint32_t i = e.threshold; i < span; ++i) {
    const float share =
        static_cast<float>(i - e.threshold) / static_cast<float>(span - e.threshold);
    weights[i] = static_cast<float>(std::pow(static_cast<double>(share), 1.0 / 2.2));
  }
  read_12bit_rows(info, load->frames.second, rows, width, load->plane, 0,
                  [&](uint16_t s, uint16_t f) -> uint16_t {
                    if (f <= black) return 0;
                    const uint32_t g = f - black;
                    if (s <= black || g < e.threshold) return static_cast<uint16_t>(g);
                    const uint32_t l = (s - black) * e.gain;
                    if (g >= span) return static_cast<uint16_t>(l);
                    const float w = weights[g];
                    return static_cast<uint16_t>(static_cast<float>(g) * (1.0f - w) +
                                                 w * static_cast<float>(l));
                  });
  info->levels.maximum = std::max<int32_t>(kMax12Bit - black, 0) * static_cast<int32_t>(e.gain);
  info->levels.black = 0;
  if (e.range != 0) info->levels.camera_edr_exp = e.stops;
}

void load_fuji_exr_unpacked_raw(_QVImageInfo* info) {
  const std::optional<Exr16Load> load = start_exr_16bit(info, 1);
  if (!load) return;
  for (uint64_t r = 0; r < load->rows; ++r) {
    if (loader_cancelled(info)) return;
    const std::span<uint16_t> out = load->plane.row(r);
    for (uint64_t c = 0; c < out.size(); ++c) out[c] = load->first.at(r, c);
  }
}

void load_fuji_exr_dr_merge_raw(_QVImageInfo* info) {
  const std::optional<Exr16Load> load = start_exr_16bit(info, 2);
  if (!load) return;
  load_fuji_exr_unpacked_raw(info);
  if (loading_cancelled(info)) return;
  for (uint64_t r = 0; r < load->rows; ++r) {
    if (loader_cancelled(info)) return;
    const std::span<uint16_t> out = load->plane.row(r);
    for (uint64_t c = 0; c < out.size(); ++c) {
      out[c] =
          merge_range(info->fuji.fuji_development_dr, out[c], load->first.at(load->rows + r, c));
    }
  }
}
