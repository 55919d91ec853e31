#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "platform/imaging/matrix3.h"
#include "rawdecoder/loaders/foveon_plane_stages.h"
#include "rawdecoder/loaders/foveon_sample.h"
#include "rawdecoder/loaders/loader_frame.h"

namespace {

constexpr float kBlendStart = 0.85f;
constexpr float kSd1LowIsoScale = 0.79f;
constexpr float kSd1LowIsoBlendStart = 0.54f;
constexpr uint32_t kSd1LowIsoBelow = 200;

// The white balance of the camera's daylight, or where camera white lands without it; scaled
// so that the smallest factor is 1. None when a factor is zero, negative or not finite.
std::optional<std::array<float, 3>> balance_factors(const _QVImageInfo* info) {
  std::array<float, 3> f{};
  if (info->sigma.foveon_matrix_sunlight) {
    f = {info->colour.daylight_red, info->colour.daylight_green, info->colour.daylight_blue};
  } else {
    float inverse[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    if (info->sigma.foveon_cam_to_XYZ) mat3_invert(info->sigma.foveon_cam_to_XYZ, inverse);
    const float r0 = inverse[0] + inverse[1] + inverse[2];
    const float r1 = inverse[3] + inverse[4] + inverse[5];
    const float r2 = inverse[6] + inverse[7] + inverse[8];
    f = {r1 / r0, 1.0f, r1 / r2};
  }
  const float smallest = *std::min_element(f.begin(), f.end());
  if (!(smallest > 0.0f) || !std::isfinite(*std::max_element(f.begin(), f.end()))) {
    return std::nullopt;
  }
  for (float& v : f) v /= smallest;
  return f;
}

}  // namespace

void foveon_highlight_correction(_QVImageInfo* info) {
  const std::optional<uint64_t> samples =
      sample_count({info->geometry.width - info->geometry.left_trim - info->geometry.right_trim,
                    info->geometry.height - info->geometry.top_trim - info->geometry.bottom_trim});
  if (!samples || !buffer_holds(info->cfa_pix, info->cfa_pix_size, *samples * 3)) {
    info->error_code = status_code(kLoaderOutputTooSmall);
    return;
  }
  const std::optional<std::array<float, 3>> factors = balance_factors(info);
  const float saturation_sum = float(info->sigma.foveon_full_sat[0]) +
                               float(info->sigma.foveon_full_sat[1]) +
                               float(info->sigma.foveon_full_sat[2]);
  if (!factors || saturation_sum == 0) {
    loader_data_error(info);
    return;
  }
  const std::array<float, 3>& f = *factors;
  const float white = 65535.0f * *std::min_element(f.begin(), f.end());
  float t = 1.0f / saturation_sum, u = kBlendStart;
  if (info->sigma.is_sigma_sd1 != 0 && info->metadata.iso_speed[0] < kSd1LowIsoBelow) {
    t *= kSd1LowIsoScale;
    u = kSd1LowIsoBlendStart;
  }
  uint16_t* planes[3] = {info->cfa_pix, info->cfa_pix + *samples, info->cfa_pix + 2 * *samples};
  for (uint64_t i = 0; i < *samples; ++i) {
    float x[3], a[3];
    bool saturated[3];
    int count = 0;
    for (int k = 0; k < 3; ++k) {
      x[k] = planes[k][i];
      a[k] = x[k] * f[size_t(k)];
      saturated[k] = x[k] >= float(info->sigma.foveon_full_sat[k]);
      count += saturated[k];
    }
    float p = (a[0] + a[1] + a[2]) / 3.0f;
    if (count == 1) {
      const int s = saturated[0] ? 0 : saturated[1] ? 1 : 2;
      p = (a[(s + 1) % 3] + a[(s + 2) % 3]) / 2.0f;
    }
    if (p >= white) {
      for (int k = 0; k < 3; ++k) planes[k][i] = foveon_sample(white / f[size_t(k)]);
      continue;
    }
    const float q = (x[0] + x[1] + x[2]) * t;
    if (q >= 1.0f) {
      for (int k = 0; k < 3; ++k) planes[k][i] = foveon_sample(p / f[size_t(k)]);
    } else if (q - u > 0.0f) {
      const float alpha = (q - u) / (1.0f - u);
      for (int k = 0; k < 3; ++k) {
        planes[k][i] = foveon_sample(x[k] * (1.0f - alpha) + (p / f[size_t(k)]) * alpha);
      }
    }
  }
}
