#include "rawdecoder/makernotes/canon_lens_layouts.h"

#include <array>
#include <optional>
#include <vector>

#include "rawdecoder/makernotes/radial_fit.h"
#include "rawdecoder/record/image_info.h"
#include "rawdecoder/record/lens_correction_data.h"

namespace {

// Radii divided by their normaliser, and the raw values.
struct Samples {
  std::vector<double> r;
  std::vector<double> value;
};

// `count` samples `stride` bytes apart from `first`, each a radius and then its value; none
// when a value is 0, which marks a table the camera did not measure.
std::optional<Samples> read_samples(const CanonLensBlock& block, uint64_t first, uint64_t stride,
                                    uint64_t count, double normaliser) {
  Samples samples;
  for (uint64_t i = 0; i < count; ++i) {
    const uint16_t value = block.u16(first + stride * i + 2);
    if (value == 0) return std::nullopt;
    samples.r.push_back(block.u16(first + stride * i) / normaliser);
    samples.value.push_back(value);
  }
  return samples;
}

// The distortion curve's targets r (v / scale).
std::vector<double> scaled_radii(const Samples& samples, double scale) {
  std::vector<double> target;
  for (size_t i = 0; i < samples.r.size(); ++i)
    target.push_back(samples.r[i] * (samples.value[i] / scale));
  return target;
}

// Samples of a radius and a value; the chromatic-aberration ones add a word of no use here.
constexpr uint64_t kSampleStride = 4, kAberrationStride = 6;

// The 472-byte layout. Room before the next table: 15 distortion samples, 8 in each
// chromatic-aberration table.
constexpr uint64_t kDistortionCountAt = 34, kDistortionScaleAt = 36, kDistortionAt = 38,
                   kDistortionNormaliserAt = 62;
constexpr uint16_t kDistortionRoom = 15;
constexpr uint64_t kAberrationCountAt = 98, kRedScaleAt = 100;
constexpr uint16_t kAberrationRoom = 8;
constexpr uint64_t kVignetteCountAt = 200, kVignetteScaleAt = 202, kVignetteAt = 204,
                   kVignetteNormaliserAt = 248;
constexpr uint16_t kVignetteCount = 15, kVignetteUsed = 12;
constexpr double kAberrationWeight = 0.1, kAberrationKeep = 0.9;

void fit_aberration_plane(const CanonLensBlock& block, uint64_t scale_at, uint64_t first,
                          uint16_t count, double normaliser, const RadialCoefficients& p, int plane,
                          _QVImageInfo* info) {
  const double scale = block.u16(scale_at);
  const std::optional<Samples> samples =
      read_samples(block, first, kAberrationStride, count, normaliser);
  if (!samples) return;
  std::vector<double> target;
  for (size_t i = 0; i < samples->r.size(); ++i) {
    const double d = canon_distortion_polynomial(p, samples->r[i]);
    target.push_back(d * kAberrationKeep + (d * (samples->value[i] / scale)) * kAberrationWeight);
  }
  const std::optional<RadialCoefficients> x = fit_odd_polynomial(samples->r, target);
  if (x) store_canon_aberration_plane(info, plane, *x);
}

}  // namespace

void read_canon_lens_distortion_only(const CanonLensBlock& block, _QVImageInfo* info) {
  constexpr uint16_t kSamples = 7;
  if (block.u16(kDistortionCountAt) != kSamples || block.u16(kDistortionAt) != 0) return;
  const std::optional<Samples> samples = read_samples(block, kDistortionAt, kSampleStride, kSamples,
                                                      block.u16(kDistortionNormaliserAt));
  if (!samples) return;
  const std::optional<RadialCoefficients> x =
      fit_odd_polynomial(samples->r, scaled_radii(*samples, block.u16(kDistortionScaleAt)));
  if (x) store_warp(info, std::array<RadialCoefficients, 1>{*x}, 0.5, 0.5, true);
}

void read_canon_lens_interleaved(const CanonLensBlock& block, _QVImageInfo* info) {
  // A distortion table that cannot be used leaves the identity for the other planes to build on.
  const uint16_t n = block.u16(kDistortionCountAt);
  std::optional<RadialCoefficients> distortion;
  if (n <= kDistortionRoom) {
    const std::optional<Samples> samples =
        read_samples(block, kDistortionAt, kSampleStride, n, block.u16(kDistortionNormaliserAt));
    if (samples)
      distortion =
          fit_odd_polynomial(samples->r, scaled_radii(*samples, block.u16(kDistortionScaleAt)));
  }
  const RadialCoefficients p = distortion.value_or(kCanonIdentityPlane);
  store_warp(info, std::array<RadialCoefficients, 3>{p, p, p}, 0.5, 0.5, true);

  const uint16_t n2 = block.u16(kAberrationCountAt);
  if (n2 <= kAberrationRoom) {
    // Both tables take the first table's last radius; the second starts right after the first.
    const uint64_t red_at = kRedScaleAt + 2, blue_scale_at = red_at + kAberrationStride * n2;
    const double normaliser = block.u16(red_at + kAberrationStride * n2 - kAberrationStride);
    fit_aberration_plane(block, kRedScaleAt, red_at, n2, normaliser, p, 0, info);
    fit_aberration_plane(block, blue_scale_at, blue_scale_at + 2, n2, normaliser, p, 2, info);
  }

  if (block.u16(kVignetteCountAt) != kVignetteCount) return;
  const double scale = block.u16(kVignetteScaleAt);
  const std::optional<Samples> samples = read_samples(
      block, kVignetteAt, kSampleStride, kVignetteUsed, block.u16(kVignetteNormaliserAt));
  if (!samples) return;
  std::vector<double> target;
  for (double v : samples->value) target.push_back(((scale - v) / scale) * kCanonVignetteAmount);
  const std::optional<VignetteCoefficients> k = fit_even_polynomial(samples->r, target);
  if (k) store_vignette(info, *k, 0.5, 0.5);
}
