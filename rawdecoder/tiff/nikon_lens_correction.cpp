/*
 * Turns a Nikon lens-correction block into the record's warp and vignette data. The tag reader
 * passes on only a complete block; the block's exact size then picks the route, two sizes holding
 * sampled curves and any other holding sections found by their markers. Sampled curves become
 * polynomial coefficients by least squares, and marker sections are converted by fixed factors. On
 * both routes the warp is stored before the vignette, so a block whose vignette is unusable still
 * replaces the warp, while one rejected earlier changes neither.
 */
#include "rawdecoder/tiff/nikon_lens_correction.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <optional>
#include <vector>

#include "platform/codec/byte_reader.h"
#include "rawdecoder/ifd/ifd_entry.h"
#include "rawdecoder/ifd/ifd_pass.h"
#include "rawdecoder/makernotes/linear_solvers.h"
#include "rawdecoder/makernotes/radial_fit.h"
#include "rawdecoder/record/image_info.h"
#include "rawdecoder/record/lens_correction_data.h"
#include "rawdecoder/record/record_heap.h"

namespace {

constexpr uint16_t kLensCorrectionTag = 0xC7D5;
constexpr uint64_t kMinBlockSize = 448;
constexpr uint64_t kOrderMarkAt = 10;
constexpr uint64_t kMarkerScanStart = 12;

// The two sampled layouts, named by their size.
struct SampledLayout {
  uint64_t size;
  int32_t distortion_denominator;
  bool vignette_value_limit;  // a vignetting sample counts only below 10001
  double test_radii[2];
  double tolerance;
  bool post_trim;
};

constexpr SampledLayout kLayout764 = {764, 100000, true, {0.8, 0.6}, 0.00028935185185185184, false};
constexpr SampledLayout kLayout700 = {
    700, 1000, false, {0.8000834066988158, 0.5998887749618402}, 0.00028968713789107763, true};

// Byte offsets of tables of 8-byte pairs; seventeen red pairs end at 252 + 17 * 8 = 388, just
// where blue begins.
constexpr uint64_t kDistortionAt = 104, kRedAt = 252, kBlueAt = 388, kVignetteAt = 536;
constexpr int kMaxDistortion = 17, kMinDistortion = 7, kMaxVignette = 25, kMinVignette = 9;
constexpr int32_t kAberrationDenominator = 100;
constexpr int32_t kVignetteDenominator = 1000;
constexpr int32_t kVignetteValueLimit = 10001;

struct Pair {
  int32_t value;
  int32_t denominator;
};

Pair pair_at(ByteReader& in, uint64_t at) {
  in.seek(at);
  const int32_t value = in.s32();
  return {value, in.s32()};
}

using Coefficients = RadialCoefficients;

// The linear term that keeps the curve below the identity at the test radii, by bisection.
double scale_term(const Coefficients& x, const SampledLayout& layout, int samples) {
  if (x[1] == 0.0 && x[2] == 0.0 && x[3] == 0.0) return 1.0;
  const auto f = [&](double k0, double t) {
    return k0 * t + x[1] * std::pow(t, 3) + x[2] * std::pow(t, 5) + x[3] * std::pow(t, 7);
  };
  // A larger k0 raises the curve at every positive radius, so one threshold separates fitting from
  // overshooting values and halving finds it. About 12 halvings narrow 0.999 to the tolerance. If
  // nothing overshoots, the result ends just under 1.0.
  double lo = 0.001, hi = 1.0;
  while (hi - lo > layout.tolerance) {
    const double mid = (lo + hi) / 2;
    const bool over = mid + x[1] + x[2] + x[3] > 1.0 ||
                      f(mid, layout.test_radii[0]) > layout.test_radii[0] ||
                      f(mid, layout.test_radii[1]) > layout.test_radii[1];
    (over ? hi : lo) = mid;
  }
  double k0 = (lo + hi) / 2;
  // Only 16 or 15 samples shrink the linear term further, the other terms staying as fitted: 0.98
  // with 16 samples becomes about 0.919.
  if (samples == 16) k0 /= 1.066;
  if (samples == 15) k0 /= 1.014;
  return k0;
}

std::optional<Coefficients> fit_curve(const std::vector<double>& t,
                                      const std::vector<double>& target,
                                      const SampledLayout& layout) {
  std::optional<Coefficients> x = fit_odd_polynomial(t, target);
  // The fitted linear term is thrown away; just the three higher terms of the fit survive into
  // scale_term and the result.
  if (x) (*x)[0] = scale_term(*x, layout, int(t.size()));
  return x;
}

void fit_vignette(ByteReader& in, const SampledLayout& layout, _QVImageInfo* info) {
  std::vector<double> samples;
  for (int i = 0; i < kMaxVignette; ++i) {
    const Pair p = pair_at(in, kVignetteAt + 8 * uint64_t(i));
    const bool valid = p.denominator == kVignetteDenominator &&
                       (!layout.vignette_value_limit || p.value < kVignetteValueLimit);
    // The first invalid pair ends the table, so later pairs are not read even if they are valid.
    if (!valid) break;
    samples.push_back(p.value);
  }
  if (int(samples.size()) < kMinVignette) return;
  // A 700-byte block with a short table also loses its last valid sample; the minimum of 9 still
  // leaves 8 for the five unknowns.
  if (int(samples.size()) < kMaxVignette && layout.size == kLayout700.size) samples.pop_back();
  const size_t m = samples.size();
  double a[25] = {}, b[5] = {}, x[5] = {};
  for (size_t j = 0; j < m; ++j) {
    // Samples are spread evenly over radius 0 to 1: of 25, number 12 lies at 0.5. The powers 2 to
    // 10 have no constant term, so the fitted curve is zero at the centre whatever the first
    // sample says.
    const double t = double(j) / double(m - 1);
    double target = samples[j] / 16384.0;
    // The layout that does not limit the raw value caps the target instead: 20000 / 16384 would be
    // about 1.22 and counts as 1.0.
    if (!layout.vignette_value_limit) target = std::min(target, 1.0);
    double row[5];
    for (int k = 0; k < 5; ++k) row[k] = std::pow(t, 2 * (k + 1));
    for (int r = 0; r < 5; ++r) {
      for (int c = 0; c < 5; ++c) a[r * 5 + c] += row[r] * row[c];
      b[r] += row[r] * target;
    }
  }
  if (!solve_linear_system_2(5, a, b, x)) return;
  store_vignette(info, {x[0], x[1], x[2], x[3], x[4]}, 0.5, 0.5);
}

void fit_sampled_layout(ByteReader& in, const SampledLayout& layout, _QVImageInfo* info) {
  std::vector<int32_t> distortion;
  for (int i = 0; i < kMaxDistortion; ++i) {
    const Pair p = pair_at(in, kDistortionAt + 8 * uint64_t(i));
    if (p.denominator != layout.distortion_denominator) break;
    distortion.push_back(p.value);
  }
  const size_t n = distortion.size();
  if (int(n) < kMinDistortion) return;
  std::vector<int32_t> red(n), blue(n);
  bool aberration = true;
  for (size_t i = 0; i < n; ++i) {
    const Pair r = pair_at(in, kRedAt + 8 * i), b = pair_at(in, kBlueAt + 8 * i);
    // One wrong denominator in either table drops the colour planes for the whole block, not just
    // that sample.
    aberration = aberration && r.denominator == kAberrationDenominator &&
                 b.denominator == kAberrationDenominator;
    red[i] = r.value;
    blue[i] = b.value;
  }
  const bool is764 = layout.size == kLayout764.size;
  // Both forms scale the radius by a deviation over 110, in the layout's own units: a distortion
  // of -110000 in the 764 layout and of -1100 in the 700 layout both give 0.99 r. The colour shift
  // is added to the distortion before scaling.
  const auto radius = [&](double r, double v, double shift) {
    return is764 ? r * ((shift * 50 + v) / 100000 + 110) / 110
                 : r * (1 + ((shift / 2.5 + v) / 1000) / 110);
  };
  std::vector<double> t(n), target(n), red_target(n), blue_target(n);
  for (size_t i = 0; i < n; ++i) {
    // The source radius steps by 1/16 whatever the count, while t always reaches 1. They agree for
    // 17 samples; with 16 the last has r = 0.9375 at t = 1.
    const double r = double(i) * 0.0625;
    t[i] = double(i) / double(n - 1);
    target[i] = radius(r, distortion[i], 0);
    red_target[i] = radius(r, distortion[i], red[i]);
    blue_target[i] = radius(r, distortion[i], blue[i]);
  }
  const std::optional<Coefficients> plain = fit_curve(t, target, layout);
  if (!plain) return;
  std::vector<Coefficients> planes = {*plain};
  if (aberration) {
    const std::optional<Coefficients> r = fit_curve(t, red_target, layout);
    const std::optional<Coefficients> b = fit_curve(t, blue_target, layout);
    if (r && b) planes = {*r, *plain, *b};
  }
  store_warp(info, planes, 0.5, 0.5, layout.post_trim);
  fit_vignette(in, layout, info);
}

// Coefficient layout: sections named by markers, values as fractions of 2^20.
constexpr uint16_t kMarker = 0x599A;
constexpr uint64_t kMarkerSize = 10;
constexpr uint16_t kSectionDistortion = 4, kSectionVignette = 8, kSectionAberration = 3;
constexpr double kUnit = 1048576.0;

// Returns the raw numerator, not the fraction: 524288 over 2^20 comes back as 524288.0, and the
// conversion factors below expect that scale. Another denominator makes the term zero.
double unit_value(ByteReader& in, uint64_t at) {
  const Pair p = pair_at(in, at);
  return p.denominator == int32_t(kUnit) ? double(p.value) : 0.0;
}

void convert_marker_layout(ByteReader& in, uint64_t size, _QVImageInfo* info) {
  std::optional<uint64_t> distortion, vignette, aberration;
  uint64_t at = kMarkerScanStart;
  // The step count bounds the scan, and the caller's minimum size keeps the subtraction positive;
  // a size of 448 allows 212 steps. The second test matters because a found marker advances ten
  // bytes rather than two.
  for (uint64_t step = 0; step < (size - 24) / 2 && at + 2 <= size; ++step) {
    if (distortion && vignette && aberration) break;
    in.seek(at);
    if (in.u16() != kMarker) {
      at += 2;
      continue;
    }
    const uint16_t w1 = in.u16(), w2 = in.u16();
    in.u16();
    const uint16_t kind = in.u16();
    const uint64_t section = at + kMarkerSize;
    if (w1 == 1 && w2 == 0x1000) {
      if (kind == kSectionDistortion && !distortion) distortion = section;
      if (kind == kSectionVignette && !vignette) vignette = section;
      if (kind == kSectionAberration && !aberration) aberration = section;
    }
    at = section;
  }
  // All three sections are required, so a block lacking one changes neither record.
  if (!distortion || !vignette || !aberration) return;
  const double a1 = unit_value(in, *distortion), a2 = unit_value(in, *distortion + 8),
               a3 = unit_value(in, *distortion + 16);
  const Pair pq = pair_at(in, *distortion + 44);
  // A value of 524288 gives 1 / 1.5, about 0.667; a pair with another denominator means no
  // scaling.
  const double s = pq.denominator == int32_t(kUnit) ? 1.0 / (1.0 + pq.value / kUnit) : 1.0;
  const uint64_t ca = *aberration;
  // The third coefficient of each set is the fourth pair, at +24 and +60; the pair before it is
  // skipped.
  const double c1 = unit_value(in, ca), c2 = unit_value(in, ca + 8), c3 = unit_value(in, ca + 24);
  const double e1 = unit_value(in, ca + 36), e2 = unit_value(in, ca + 44),
               e3 = unit_value(in, ca + 60);
  in.seek(ca + 88);
  const int32_t x = in.s32(), y = in.s32();  // the optical centre, no denominators
  const double cx = x / 2122370.0 + 0.5, cy = y / 1414062.0 + 0.5;

  const double k0 = s + a2 / -97225609.0;
  const Coefficients k = {k0, k0 * (a3 / 1041104.0 + a2 / 3021889.0),
                          k0 * (a2 / 1196533.0 + a1 / 1033701.0), k0 * a2 / -5178629.0};
  const auto shifted = [&](double x1, double x2, double x3) {
    return Coefficients{k[0] + s * x3 / 1009729.7297255816,
                        k[1] + x1 / 3000000.0 + x2 / 1042424.2424242424, k[2] + x1 / 1190476.0,
                        k[3] + (x1 + x2) / 37714285.71428572};
  };
  if (c1 == 0 && c2 == 0 && e1 == 0 && e2 == 0) {
    store_warp(info, std::array<Coefficients, 1>{k}, cx, cy, true);
  } else {
    store_warp(info, std::array<Coefficients, 3>{shifted(c1, c2, c3), k, shifted(e1, e2, e3)}, cx,
               cy, true);
  }

  const Pair ratio = pair_at(in, *vignette + 76);
  // A zero or negative denominator counts as a ratio of 1, which also avoids a division by zero.
  const double r = ratio.denominator >= 1 ? double(ratio.value) / ratio.denominator : 1.0;
  // The section holds the coefficients highest power first, in every second pair, and the record
  // wants the lowest first.
  const std::array<double, 5> g = {
      unit_value(in, *vignette + 48) / kUnit * r, unit_value(in, *vignette + 32) / kUnit * r,
      unit_value(in, *vignette + 16) / kUnit * r, unit_value(in, *vignette) / kUnit * r, 0.0};
  if (g[0] == 0 && g[1] == 0 && g[2] == 0 && g[3] == 0) return;
  store_vignette(info, g, cx, cy);
}

}  // namespace

void fit_nikon_lens_block(std::span<const uint8_t> block, _QVImageInfo* info) {
  if (block.size() < kMinBlockSize) return;
  for (int i = 0; i < 5; ++i) {
    if (std::tolower(block[size_t(i)]) != "nikon"[i]) return;
  }
  const int16_t order = static_cast<int16_t>(block[kOrderMarkAt] << 8 | block[kOrderMarkAt + 1]);
  ByteReader in(block.data(), block.size(), order);
  if (block.size() == kLayout764.size) return fit_sampled_layout(in, kLayout764, info);
  if (block.size() == kLayout700.size) return fit_sampled_layout(in, kLayout700, info);
  convert_marker_layout(in, block.size(), info);
}

bool read_nikon_lens_correction(IfdPass& pass, const IfdEntry& entry) {
  if (entry.tag != kLensCorrectionTag) return false;
  // The tag is claimed even when its block is rejected, so true does not mean that a record was
  // written.
  if (entry.type != kTiffUndefined || entry.count < kMinBlockSize) return true;
  // A block the file holds only in part is not read.
  const std::vector<uint8_t> block = pass.entry_bytes(entry, entry.count, false);
  if (block.size() == entry.count) fit_nikon_lens_block(block, pass.info);
  return true;
}
