#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <vector>

#include "rawdecoder/loaders/loader_frame.h"
#include "rawdecoder/loaders/pentax_frame_decoder.h"
#include "rawdecoder/loaders/pentax_loaders.h"
#include "rawdecoder/loaders/plane_view.h"
#include "rawdecoder/loaders/row_loader_checks.h"

namespace {

constexpr int kHdrFrames = 3;
constexpr float kZeroBlackFloor = 0.5f;
constexpr float kLargestSample = 65535.0f;

// Which of the three times is the shortest, the middle and the longest; equal times follow
// the camera's order.
struct ExposureOrder {
  uint32_t shortest, middle, longest;
};

ExposureOrder exposure_order(const uint32_t (&t)[3]) {
  const uint32_t shortest = std::min({t[0], t[1], t[2]});
  const uint32_t longest = std::max({t[0], t[1], t[2]});
  uint32_t middle;
  if (t[0] == shortest) {
    middle = t[1] == longest ? t[2] : t[1];
  } else if (t[1] == shortest) {
    middle = t[0] == longest ? t[2] : t[0];
  } else {
    middle = t[0] == longest ? t[1] : t[0];
  }
  return {shortest, middle, longest};
}

// The merge weight of one element: the factor the middle sample is multiplied by (above 1),
// the sample that replaces it (negated, at most 0), or 1 to keep it.
float merge_weight(float m, float s, float l, float r1, float r2, float b, float maximum) {
  const float floor = r1 * b;
  if (m == floor) return m > l ? l * (-4.0f * maximum) + 0.5f : 1.0f;
  if (m < r2) {
    if (m == l) return 1.0f;
    const float f = m > l ? m / l : l / m;
    const float k = f * 16.0f * (m - floor) / (r2 - floor);
    return k < 1.0f ? (m * k + l * (1.0f - k)) * (-4.0f * maximum) : 1.0f;
  }
  float w = 1.0f;
  if (m > r1 * r1 && s > m) {
    w = s / m;
    if (m < r1) {
      const float k = ((m - r1 * r1) / (r1 - r1 * r1)) / (8.0f * s / m);
      w = (m * (1.0f - k) + s * k) / m;
    }
  }
  return w;
}

uint16_t apply_weight(uint16_t v, float w) {
  if (w > 1.0f) return static_cast<uint16_t>(std::min(w * float(v), kLargestSample));
  if (w <= 0.0f) return static_cast<uint16_t>(std::min(-w, kLargestSample));
  return v;
}

float clipped(uint16_t v, float scale, float low, float high) {
  return std::clamp(float(v) * scale, low, high);
}

}  // namespace

void load_pentax_hdr_raw(_QVImageInfo* info) {
  RowFrame f;
  if (!read_row_frame(info, &f)) return;
  const std::optional<PlaneView> middle = cfa_plane(info, f.raw_height, f.raw_width, f.raw_width);
  if (!middle) return;
  const ExposureOrder t = exposure_order(info->pentax_hdr_exp_times);
  if (t.shortest == 0 || info->maximum <= 0 || info->first_decode == nullptr) {
    return loader_data_error(info);
  }
  const uint64_t samples = f.raw_width * f.raw_height;
  std::vector<uint16_t> shortest(samples), longest(samples);
  for (int i = 0; i < kHdrFrames; ++i) {
    const uint32_t time = info->pentax_hdr_exp_times[i];
    uint16_t* target = time == t.shortest  ? shortest.data()
                       : time == t.longest ? longest.data()
                                           : nullptr;
    const std::optional<PlaneView> plane = target ? plane_in(target, samples * sizeof(uint16_t),
                                                             f.raw_width, f.raw_height, f.raw_width)
                                                  : middle;
    const auto data = data_in_view(info, info->pentax_multi_shot_data_offsets[i], 0);
    if (!data) return;
    PentaxFrameDecoder frame(info->first_decode, *data, f.raw_width);
    for (uint64_t r = 0; r < f.raw_height; ++r) {
      if (loader_cancelled(info)) return;
      if (!frame.next_row(plane->row(r))) return loader_data_error(info);
    }
  }
  const float r1 = float(t.shortest) / float(t.middle);
  const float r2 = float(t.shortest) / float(t.longest);
  const float maximum = float(info->maximum);
  const float b = (info->black > 0 ? float(info->black) : kZeroBlackFloor) / maximum;
  // The last row and column are never merged.
  for (uint64_t r = 0; r + 1 < f.raw_height; ++r) {
    if (loader_cancelled(info)) return;
    const std::span<uint16_t> row = middle->row(r);
    for (uint64_t c = 0; c + 1 < f.raw_width; ++c) {
      const uint64_t at = r * f.raw_width + c;
      const float m = clipped(row[c], r1 / maximum, r1 * b, r1);
      const float s = clipped(shortest[at], 1.0f / maximum, b, 1.0f);
      const float l = clipped(longest[at], r2 / maximum, r2 * b, r2);
      row[c] = apply_weight(row[c], merge_weight(m, s, l, r1, r2, b, maximum));
    }
  }
  info->maximum = static_cast<int32_t>(float(info->maximum) / r1 + 0.5f);
  info->black = static_cast<int32_t>(float(info->black) / r1 + 0.5f);
  info->camera_edr_exp = static_cast<float>(std::log2(1.0 / r1));
}
