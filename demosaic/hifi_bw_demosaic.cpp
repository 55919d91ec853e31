#include "demosaic/hifi_bw_demosaic.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <vector>

#include "demosaic/band_driver.h"
#include "demosaic/hifi_demosaic.h"
#include "platform/imaging/row_bands.h"

namespace {

constexpr int kSensorGreen = 520;  // the green plane itself, no mixing
constexpr int kFlatHdr = 515;      // the channels' mean against green alone

struct CodeMix {
  int code;
  BwFilterMix mix;
};

constexpr CodeMix kMixes[] = {
    {510, {1.0f, 0.0f, 0.0f}},    {511, {0.0f, 1.0f, 0.0f}},   {512, {0.0f, 0.0f, 1.0f}},
    {513, {0.7f, 0.2f, 0.1f}},    {514, {0.9f, 0.1f, 0.0f}},   {516, {0.2f, 0.41f, 0.39f}},
    {517, {0.28f, 0.41f, 0.31f}}, {518, {0.25f, 0.35f, 0.4f}}, {519, {0.3f, 0.6f, 0.1f}},
    {521, {-0.4f, 2.0f, -0.6f}},  {522, {1.1f, 0.1f, -0.2f}},
};

uint16_t store_grey(float value, uint16_t white) {
  if (!(value > 0.0f)) return 0;
  return value >= white ? white : static_cast<uint16_t>(value);
}

// Each output pixel of rows [begin, end) of the area from the demosaiced copy `colour`: its
// green times the ratio of the filter's response to the smoothed channels' mean.
void mix_rows(const demosaic_band_job& area, const std::vector<uint16_t>& colour, int code,
              int64_t begin, int64_t end) {
  const float eps = area.white * 0.00001f;
  const BwFilterMix mix = hifi_bw_filter_mix(code);
  const int64_t width = area.inner_width;
  for (int64_t y = begin; y < end; ++y) {
    const int64_t lines[3] = {std::max<int64_t>(y - 1, 0), y,
                              std::min<int64_t>(y + 1, area.rows - 1)};
    for (int64_t x = 0; x < width; ++x) {
      const int64_t cols[3] = {std::max<int64_t>(x - 1, 0), x, std::min<int64_t>(x + 1, width - 1)};
      float smoothed[3] = {0.0f, 0.0f, 0.0f};
      for (int j = 0; j < 3; ++j) {
        for (int i = 0; i < 3; ++i) {
          const float weight = float((j == 1 ? 2 : 1) * (i == 1 ? 2 : 1)) / 16.0f;
          const uint16_t* pixel = colour.data() + (lines[j] * width + cols[i]) * 3;
          for (int c = 0; c < 3; ++c) smoothed[c] += weight * pixel[c];
        }
      }
      const float r = eps + smoothed[0];
      const float g = eps + smoothed[1];
      const float b = eps + smoothed[2];
      const float mean = (r + g + b) / 3.0f;
      const float own_green = colour[size_t((y * width + x) * 3 + 1)];
      float ratio;
      if (code == kFlatHdr) {
        ratio = mean / g;
      } else {
        const float m = std::max(eps, mix.red * r + mix.green * g + mix.blue * b);
        ratio = (0.1f * (r + m) + 0.35f * (g + m) + 0.05f * (b + m)) / mean;
      }
      uint16_t* out = area.out + (y * width + x) * 3;
      std::fill(out, out + 3, store_grey(own_green * ratio, area.white));
    }
  }
}

}  // namespace

BwFilterMix hifi_bw_filter_mix(int code) {
  for (const CodeMix& entry : kMixes) {
    if (entry.code == code) return entry.mix;
  }
  return {0.0f, 1.0f, 0.0f};
}

int demosaic_hifi_bw(const uint16_t* cfa, int width, int height, int row_bytes, uint16_t* out,
                     int left_trim, int right_trim, int top_trim, int bottom_trim, uint32_t filters,
                     uint16_t white, int threads, int code) {
  std::optional<demosaic_band_job> job = driver_band_job(
      cfa, width, height, out, left_trim, right_trim, top_trim, bottom_trim, filters, white);
  if (!job) return -1;
  demosaic_band_job& area = *job;
  const size_t samples = size_t(area.rows) * size_t(area.inner_width) * 3;
  if (code == kSensorGreen) {
    static constexpr BandPass kGreenPasses[] = {{hifi_pass_green, BandPassOrder::kBands},
                                                {hifi_pass_green_refine, BandPassOrder::kTopDown}};
    if (run_band_passes(area, threads, kGreenPasses) != 0) return -1;
    for (size_t i = 0; i < samples; i += 3) out[i] = out[i + 2] = out[i + 1];
    return 0;
  }
  try {
    std::vector<uint16_t> colour(samples);  // had before the output is written
    if (demosaic_hifi(cfa, width, height, row_bytes, out, left_trim, right_trim, top_trim,
                      bottom_trim, filters, white, threads) != 0) {
      return -1;
    }
    std::copy(out, out + samples, colour.begin());
    // Every pixel reads only the finished copy, so the bands do not show in the result.
    for_each_row_band(
        area.rows, [&](int64_t begin, int64_t end) { mix_rows(area, colour, code, begin, end); });
    return 0;
  } catch (const std::exception&) {
    return -1;
  }
}
