#include "rawdecoder/makernotes/canon_lens_layouts.h"

#include <array>
#include <optional>
#include <vector>

#include "rawdecoder/makernotes/radial_fit.h"
#include "rawdecoder/record/image_info.h"
#include "rawdecoder/record/lens_correction_data.h"

namespace {

// Where the three table headers lie, whether the distortion header carries the linear-term
// reduction, and how many samples fit before the next header or the block's end.
struct DeltaLayout {
  uint64_t size;
  uint64_t distortion_at;
  bool has_reduction;
  uint64_t aberration_at;
  uint64_t vignette_at;
  uint32_t distortion_room;
  uint32_t vignette_room;
};

constexpr DeltaLayout kLayouts[] = {
    {1012, 76, true, 380, 672, 36, 41},
    {968, 104, true, 408, 700, 36, 32},
    {1004, 76, false, 372, 664, 35, 41},
};
constexpr uint32_t kDeltaAberrationRoom = 17;
constexpr uint64_t kSampleSize = 8;
constexpr uint32_t kUnreadVignetteSamples = 3;

// Radii over the last radius of the run, and each sample's second field (a signed delta, or
// an unsigned level).
struct DeltaSamples {
  std::vector<double> r;
  std::vector<double> second;
};

DeltaSamples read_run(const CanonLensBlock& block, uint64_t first, uint32_t count,
                      double normaliser, bool signed_second) {
  DeltaSamples samples;
  for (uint32_t i = 0; i < count; ++i) {
    const uint64_t at = first + kSampleSize * i;
    samples.r.push_back(block.u32(at) / normaliser);
    samples.second.push_back(signed_second ? double(block.s32(at + 4)) : double(block.u32(at + 4)));
  }
  return samples;
}

double last_radius(const CanonLensBlock& block, uint64_t first, uint32_t count) {
  return block.u32(first + kSampleSize * (count - uint64_t{1}));
}

// Distortion targets r - delta s; the samples follow the count, the reduction and the scale.
std::optional<RadialCoefficients> fit_distortion(const CanonLensBlock& block,
                                                 const DeltaLayout& layout) {
  const uint64_t at = layout.distortion_at;
  const uint32_t n = block.u32(at);
  if (n == 0 || n > layout.distortion_room) return std::nullopt;
  const uint64_t scale_at = at + (layout.has_reduction ? 8 : 4), first = scale_at + 8;
  const double d = last_radius(block, first, n);
  const double s = (double(block.u32(scale_at)) / block.u32(scale_at + 4)) * (1.0 / d);
  const DeltaSamples samples = read_run(block, first, n, d, true);
  std::vector<double> target;
  for (size_t i = 0; i < samples.r.size(); ++i)
    target.push_back(samples.r[i] - samples.second[i] * s);
  std::optional<RadialCoefficients> x = fit_odd_polynomial(samples.r, target);
  // The reduction is in thousandths of the linear term.
  if (x && layout.has_reduction) (*x)[0] *= double(block.u32(at + 4)) / -1000.0 + 1.0;
  return x;
}

// The two chromatic-aberration tables share the first one's count, scale and last radius; the
// second follows the first after two fields of no use here. Targets P(r) + delta s2.
void fit_aberration(const CanonLensBlock& block, const DeltaLayout& layout,
                    const RadialCoefficients& p, _QVImageInfo* info) {
  const uint64_t at = layout.aberration_at;
  const uint32_t n = block.u32(at);
  if (n == 0 || n > kDeltaAberrationRoom) return;
  const uint64_t red_at = at + 12, blue_at = red_at + kSampleSize * n + 8;
  const double d = last_radius(block, red_at, n);
  const double s = (double(block.u32(at + 4)) / block.u32(at + 8)) * (1.0 / d);
  for (const auto& [plane, first] : {std::pair<int, uint64_t>{0, red_at}, {2, blue_at}}) {
    const DeltaSamples samples = read_run(block, first, n, d, true);
    std::vector<double> target;
    for (size_t i = 0; i < samples.r.size(); ++i)
      target.push_back(canon_distortion_polynomial(p, samples.r[i]) + samples.second[i] * s);
    const std::optional<RadialCoefficients> x = fit_odd_polynomial(samples.r, target);
    if (x) store_canon_aberration_plane(info, plane, *x);
  }
}

// Only the first M - 3 of the M vignetting samples are measured; a level 0 among them marks a
// table the camera left out.
void fit_vignetting(const CanonLensBlock& block, const DeltaLayout& layout, _QVImageInfo* info) {
  const uint64_t at = layout.vignette_at;
  const uint32_t m = block.u32(at);
  if (m <= kUnreadVignetteSamples || m > layout.vignette_room) return;
  const uint32_t n = m - kUnreadVignetteSamples;
  const double scale = block.u32(at + 4);
  const uint64_t first = at + 8;
  const DeltaSamples samples = read_run(block, first, n, last_radius(block, first, n), false);
  std::vector<double> target;
  for (double level : samples.second) {
    if (level == 0.0) return;
    target.push_back(((scale - level) / scale) * kCanonVignetteAmount);
  }
  const std::optional<VignetteCoefficients> k = fit_even_polynomial(samples.r, target);
  if (k) store_vignette(info, *k, 0.5, 0.5);
}

}  // namespace

void read_canon_lens_deltas(const CanonLensBlock& block, _QVImageInfo* info) {
  for (const DeltaLayout& layout : kLayouts) {
    if (layout.size != block.size()) continue;
    if (const std::optional<RadialCoefficients> x = fit_distortion(block, layout)) {
      store_warp(info, std::array<RadialCoefficients, 3>{*x, *x, *x}, 0.5, 0.5, true);
      fit_aberration(block, layout, *x, info);
    }
    fit_vignetting(block, layout, info);
  }
}
