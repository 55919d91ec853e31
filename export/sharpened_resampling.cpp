#include "export/sharpened_resampling.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "export/export_buffer.h"
#include "export/richardson_lucy.h"

namespace {

constexpr int64_t kImpulseSize = 9;
constexpr int64_t kImpulseCentre = 4;
// Small enlargements are sharpened with the profile of this one, whose blur is measurable.
constexpr float kMinimumProfileScale = 1.2222222f;
// Half of one 16-bit step in 0..1 units: smaller profile values are noise of the filter.
constexpr float kProfileFloor = 7.629511e-6f;

void copyPlane(const ImageBuffer& source, const ImageBuffer& destination) {
  for (int64_t y = 0; y < source.height; ++y) {
    std::memcpy(image_row<float>(destination, y), image_row<float>(source, y),
                static_cast<size_t>(source.width) * sizeof(float));
  }
}

// The positive run of `p` around its middle sample, centred on a sample and made symmetric;
// empty when it has fewer than three samples.
std::vector<float> deconvolutionProfile(const std::vector<float>& p) {
  const auto m = static_cast<int64_t>(p.size());
  const int64_t c = m / 2;
  int64_t left = c;
  int64_t right = c;
  if (p[static_cast<size_t>(c)] > 0) {
    while (left > 0 && p[static_cast<size_t>(left - 1)] > 0) --left;
    while (right < m - 1 && p[static_cast<size_t>(right + 1)] > 0) ++right;
  }
  const int64_t d = right - left;
  std::vector<float> q;
  if (d % 2 == 1 && d >= 3) {
    // An even number of samples: average neighbours, so the profile has a middle sample.
    for (int64_t i = 0; i < d; ++i) {
      q.push_back((p[static_cast<size_t>(left + i)] + p[static_cast<size_t>(left + i + 1)]) / 2);
    }
  } else if (d % 2 == 0 && d >= 2) {
    q.assign(p.begin() + left, p.begin() + right + 1);
  } else {
    return {};
  }
  const size_t n = q.size();
  for (size_t i = 0; i < n / 2; ++i) q[i] = q[n - 1 - i] = (q[i] + q[n - 1 - i]) / 2;
  return q;
}

}  // namespace

int sharpeningIterations(float scale) {
  const double q = scale;
  if (q < 1.02) return 1;
  if (q < 1.07) return 2;
  if (q < 1.12) return 3;
  if (q < 1.17) return 4;
  return 5;
}

int sharpen_resampled_planarf(const ImageBuffer& resized, const ImageBuffer& destination,
                              const ResamplingFilter& filter, int iterations, float scale) {
  if (!(scale > 0) || !std::isfinite(scale) || scale * kImpulseSize > 1e6f) {
    return status_code(kResampleInvalidParameter);
  }
  ExportFloatPlane impulse;
  if (!makeFloatPlane(&impulse, kImpulseSize, kImpulseSize)) return kExportMemoryError;
  image_row<float>(impulse.image, kImpulseCentre)[kImpulseCentre] = 1.0f;
  const auto columns = static_cast<int64_t>(static_cast<double>(scale * 9.0f) + 0.5) | 1;
  ExportFloatPlane spread;
  if (!makeFloatPlane(&spread, columns, kImpulseSize)) return kExportMemoryError;
  if (int status = resample_rows_planarf(impulse.image, spread.image, filter); status != 0) {
    return status;
  }

  const float* row = image_row<float>(spread.image, kImpulseCentre);
  std::vector<float> blur(row, row + columns);
  for (float& v : blur) {
    if (v < kProfileFloor) v = 0.0f;
  }
  std::vector<float> profile = deconvolutionProfile(blur);
  if (profile.empty()) {
    if (resized.width != destination.width || resized.height != destination.height) {
      return status_code(kResampleBufferSizeMismatch);
    }
    copyPlane(resized, destination);
    return 0;
  }
  // The kernel is the profile's outer product; scaling the profile by 1 / sum makes it sum to 1.
  float sum = 0.0f;
  for (float v : profile) sum += v;
  if (sum > 0.0f && sum * sum != 1.0f) {
    for (float& v : profile) v /= sum;
  }
  return rlDeconvolvePlanarf(resized, destination, profile, iterations);
}

int resamplePlanarfSharpened(OutputResampler resampler, const ImageBuffer& source,
                               const ImageBuffer& destination) {
  const bool robidoux = resampler == OutputResampler::RobidouxSharpened;
  if (source.width >= destination.width || source.height >= destination.height) {
    return resamplePlanarf(robidoux ? OutputResampler::Lanczos3 : OutputResampler::Blackman4,
                            source, destination, 1.0f);
  }
  const KernelChoice kernel = resamplerKernel(resampler);
  const ScaleFactors scales =
      resamplingScaleFactors(source.width, source.height, destination.width, destination.height);
  ExportFloatPlane enlarged;
  if (!makeFloatPlane(&enlarged, destination.width, destination.height)) {
    return status_code(kResampleTemporaryFailed);
  }
  if (int status = resamplePlanarfTwoPasses(source, enlarged.image, kernel, scales);
      status != 0) {
    return status;
  }
  const float q = std::min(scales.x, scales.y);
  const int iterations = sharpeningIterations(q);
  const float profile_scale = q < kMinimumProfileScale ? kMinimumProfileScale : q;
  for (int64_t y = 0; y < enlarged.image.height; ++y) {
    float* r = image_row<float>(enlarged.image, y);
    for (int64_t x = 0; x < enlarged.image.width; ++x) r[x] = std::clamp(r[x], 0.0f, 65535.0f);
  }
  return sharpen_resampled_planarf(enlarged.image, destination,
                                   {kernel.kernel, kernel.width, profile_scale}, iterations,
                                   profile_scale);
}
