#include "demosaic/supersampled_sharpen.h"

#include <array>
#include <exception>
#include <optional>

#include "demosaic/band_driver.h"
#include "demosaic/float_planes.h"
#include "demosaic/rl_deconvolve_tiled.h"

namespace {

constexpr uint32_t kSide = 5;
constexpr uint32_t kIterations = 6;

// The normalised Gaussian of sigma 0.8125 by distance from the centre.
constexpr float kWeightByDistance[3][3] = {
    {0.24160679f, 0.11328594f, 0.011678222f},
    {0.11328594f, 0.053118147f, 0.0054757502f},
    {0.011678222f, 0.0054757502f, 0.00056447444f},
};

std::array<float, kSide * kSide> gaussian() {
  std::array<float, kSide * kSide> taps{};
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 5; ++x) {
      taps[size_t(y * 5 + x)] = kWeightByDistance[y < 2 ? 2 - y : y - 2][x < 2 ? 2 - x : x - 2];
    }
  }
  return taps;
}

}  // namespace

int sharpen_supersampled_rgb(const uint16_t* /*cfa*/, int width, int height, int /*row_bytes*/,
                             uint16_t* out, int left_trim, int right_trim, int top_trim,
                             int bottom_trim, uint32_t filters, uint16_t white, int /*threads*/) {
  const demosaic_band_job area =
      make_band_job(width, height, left_trim, right_trim, top_trim, bottom_trim, filters);
  if (!out || area.rows <= 0 || area.inner_width <= 0 || white == 0) return -1;
  static const std::array<float, kSide * kSide> kGaussian = gaussian();
  try {
    const float to_unit = 1.0f / white;
    std::optional<OwnedFloatPlane> planes[3];
    for (auto& plane : planes) plane.emplace(area.inner_width, area.rows);
    OwnedFloatPlane scratch(area.inner_width, area.rows);
    for (int c = 0; c < 3; ++c) {
      rgb16_channel_to_plane(out, c, to_unit, *planes[c]);
      if (rl_deconvolve_tiled(planes[c]->buffer(), scratch.buffer(), kGaussian.data(), kSide,
                              kSide, kIterations) != 0) {
        return -1;
      }
      planes[c]->values.swap(scratch.values);
    }
    for (int c = 0; c < 3; ++c) plane_to_rgb16_channel(*planes[c], white, c, out);
  } catch (const std::exception&) {
    return -1;
  }
  return 0;
}
