#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/support/tiff_builder.h"

// Canon lens-correction blocks (maker-note tag 0x4015) written by the test kit. Their tables
// sample known curves of the normalised radius t, so that a reader's fits can be checked
// against the curves:
// - distortion values v = v0 (1 + a t^2), so that r (v / v0) = t + a t^3;
// - chromatic-aberration values v = v0 (1 + c t^2) with c for the red and for the blue plane;
// - vignetting values v = v0 (1 - q t^2), so that the fall-off 1 - v / v0 = q t^2.
namespace canon_lens_fixtures {

using test_support::ByteOrder;

inline constexpr double kDistortionCubic = -0.04;
inline constexpr double kRedCurve = 0.6, kBlueCurve = -0.2;
inline constexpr double kVignetteFall = 0.2;
inline constexpr uint16_t kReference = 15000;

class LensBlockWriter {
 public:
  LensBlockWriter(size_t size, ByteOrder order) : bytes_(size, 0), order_(order) {}

  void u16(size_t at, uint32_t value) { put(at, value, 2); }
  void u32(size_t at, uint32_t value) { put(at, value, 4); }
  void u16_run(size_t at, const std::vector<uint16_t>& values) {
    for (size_t i = 0; i < values.size(); ++i) u16(at + 2 * i, values[i]);
  }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  void put(size_t at, uint32_t value, int width) {
    for (int i = 0; i < width; ++i) {
      const int shift = order_ == ByteOrder::little ? 8 * i : 8 * (width - 1 - i);
      bytes_.at(at + size_t(i)) = uint8_t(value >> shift);
    }
  }
  std::vector<uint8_t> bytes_;
  ByteOrder order_;
};

// `count` radii from 0 to `last` in equal steps.
inline std::vector<uint16_t> radii(size_t count, uint16_t last) {
  std::vector<uint16_t> r;
  for (size_t i = 0; i < count; ++i)
    r.push_back(uint16_t(std::lround(double(last) * i / (count - 1))));
  return r;
}

// Values v0 (1 + c t^2) at the radii over `normaliser`.
inline std::vector<uint16_t> curve_values(const std::vector<uint16_t>& radii, double normaliser,
                                          double c, double v0 = kReference) {
  std::vector<uint16_t> v;
  for (uint16_t radius : radii) {
    const double t = radius / normaliser;
    v.push_back(uint16_t(std::lround(v0 * (1.0 + c * t * t))));
  }
  return v;
}

// One table of a column layout: `count` samples with radii from 0 to `last`, which the reader
// is expected to divide by `normaliser`.
struct TableShape {
  size_t count;
  uint16_t last;
  double normaliser;

  std::vector<double> t() const {
    std::vector<double> t;
    for (uint16_t r : radii(count, last)) t.push_back(r / normaliser);
    return t;
  }
};

struct ColumnShapes {
  TableShape vignette, aberration, distortion;
};

// The seven columns of a column layout at `at`: vignetting values and radii, red and blue
// values, their shared radii, distortion values and radii.
inline void write_columns(LensBlockWriter& block, const std::array<size_t, 7>& at,
                          const ColumnShapes& s) {
  const std::vector<uint16_t> v = radii(s.vignette.count, s.vignette.last);
  const std::vector<uint16_t> c = radii(s.aberration.count, s.aberration.last);
  const std::vector<uint16_t> d = radii(s.distortion.count, s.distortion.last);
  block.u16_run(at[0], curve_values(v, s.vignette.normaliser, -kVignetteFall));
  block.u16_run(at[1], v);
  block.u16_run(at[2], curve_values(c, s.aberration.normaliser, kRedCurve));
  block.u16_run(at[3], curve_values(c, s.aberration.normaliser, kBlueCurve));
  block.u16_run(at[4], c);
  block.u16_run(at[5], curve_values(d, s.distortion.normaliser, kDistortionCubic));
  block.u16_run(at[6], d);
}

// The image the kit's column blocks measure.
inline constexpr uint16_t kImageWidth = 6000, kImageHeight = 4000;

// The short column layouts: stored length `length`, image size and columns where it puts
// them; with `long_form` the markers of the 15-sample form.
inline LensBlockWriter short_column_block(size_t size, ByteOrder order, uint16_t length,
                                          bool long_form, const ColumnShapes& shapes) {
  LensBlockWriter block(size, order);
  block.u16(2, length);
  const bool wide = length == 612 || length == 632;
  const size_t size_at = wide ? 34 : 22;
  block.u16(size_at, kImageWidth);
  block.u16(size_at + 2, kImageHeight);
  std::array<size_t, 7> at;
  for (size_t i = 0; i < 7; ++i) at[i] = long_form ? 122 + 46 * i : (wide ? 38 : 26) + 12 * i;
  if (long_form) {
    for (size_t m : {116, 118, 120}) block.u16(m, 15);
  }
  write_columns(block, at, shapes);
  return block;
}

// Switches the kit's counted blocks carry: vignetting amount 80 %, distortion on,
// chromatic aberration off.
inline constexpr uint16_t kVignetteAmountPercent = 80;

// The counted-column layouts: the header at `header` and, from `tables` on, the three counts
// and the full-form columns; or (compact) zero counts, a non-zero marker and six-sample columns
// from `tables` + 30.
inline LensBlockWriter counted_block(size_t size, ByteOrder order, size_t header, size_t tables,
                                     bool compact, const ColumnShapes& shapes) {
  LensBlockWriter block(size, order);
  block.u16(header + 8, kVignetteAmountPercent);
  block.u16(header + 10, 1);
  block.u16(header + 26, kImageWidth);
  block.u16(header + 28, kImageHeight);
  std::array<size_t, 7> at;
  if (compact) {
    for (size_t i = 0; i < 7; ++i) at[i] = tables + 30 + 12 * i;
  } else {
    at = {tables + 126, tables + 356, tables + 586, tables + 632,
          tables + 678, tables + 724, tables + 770};
    block.u16(tables + 120, uint16_t(shapes.vignette.count));
    block.u16(tables + 122, uint16_t(shapes.aberration.count));
    block.u16(tables + 124, uint16_t(shapes.distortion.count));
  }
  write_columns(block, at, shapes);
  // Where the header and the tables share their start, the marker is the first value.
  if (compact && header != tables) block.u16(header + 30, 1);
  return block;
}

// The 472-byte layout: distortion of 7 samples, two chromatic-aberration tables of 6 (each
// sample with a third word to skip), and 15 vignetting samples of which 12 count. Radii run to
// 600, the chromatic-aberration ones to 500 and the vignetting ones to 1100 (sample 11).
inline LensBlockWriter interleaved_block(ByteOrder order) {
  LensBlockWriter block(472, order);
  constexpr uint16_t kScale = 20000;
  const std::vector<uint16_t> d = radii(7, 600);
  const std::vector<uint16_t> dv = curve_values(d, 600, kDistortionCubic, kScale);
  block.u16(34, 7);
  block.u16(36, kScale);
  for (size_t i = 0; i < 7; ++i) {
    block.u16(38 + 4 * i, d[i]);
    block.u16(40 + 4 * i, dv[i]);
  }
  const std::vector<uint16_t> c = radii(6, 500);
  const std::vector<uint16_t> red = curve_values(c, 500, kRedCurve, kScale);
  const std::vector<uint16_t> blue = curve_values(c, 500, kBlueCurve, kScale);
  block.u16(98, 6);
  block.u16(100, kScale);
  block.u16(138, kScale);
  for (size_t k = 0; k < 6; ++k) {
    block.u16(102 + 6 * k, c[k]);
    block.u16(104 + 6 * k, red[k]);
    block.u16(106 + 6 * k, 0xBEEF);
    block.u16(140 + 6 * k, c[k]);
    block.u16(142 + 6 * k, blue[k]);
    block.u16(144 + 6 * k, 0xBEEF);
  }
  const std::vector<uint16_t> v = radii(12, 1100);
  const std::vector<uint16_t> vv = curve_values(v, 1100, -kVignetteFall, kScale);
  block.u16(200, 15);
  block.u16(202, kScale);
  for (size_t j = 0; j < 12; ++j) {
    block.u16(204 + 4 * j, v[j]);
    block.u16(206 + 4 * j, vv[j]);
  }
  return block;
}

// The 66-byte layout: seven samples at radii 0 to 600 with values `values` over scale `scale`.
inline LensBlockWriter distortion_only_block(ByteOrder order, uint16_t scale,
                                             const std::array<uint16_t, 7>& values) {
  LensBlockWriter block(66, order);
  block.u16(34, 7);
  block.u16(36, scale);
  for (size_t i = 0; i < 7; ++i) {
    block.u16(38 + 4 * i, uint16_t(100 * i));
    block.u16(40 + 4 * i, values[i]);
  }
  return block;
}

// Where the 32-bit layouts keep their distortion, chromatic-aberration and vignetting headers.
struct DeltaHeaders {
  size_t size, distortion, aberration, vignette;
  bool reduction;
};
inline constexpr DeltaHeaders kDelta1012 = {1012, 76, 380, 672, true};
inline constexpr DeltaHeaders kDelta968 = {968, 104, 408, 700, true};
inline constexpr DeltaHeaders kDelta1004 = {1004, 76, 372, 664, false};

// Delta scales of the 32-bit layouts' kit blocks: B / C / D with D = 1000, the last radius.
inline constexpr uint32_t kDeltaRadius = 1000, kDeltaDenominator = 1000000;
// The chromatic-aberration tables move the distortion curve by e t^3.
inline constexpr double kRedShift = 0.003, kBlueShift = -0.002;

// A 32-bit layout: 8 distortion samples, 7 in each chromatic-aberration table, and 10 vignetting
// samples of which the last three (never read) have level 0. Linear-term reduction `reduction`.
inline LensBlockWriter delta_block(const DeltaHeaders& h, ByteOrder order, uint32_t reduction) {
  LensBlockWriter block(h.size, order);
  const auto t_of = [](size_t i, size_t count) { return double(i) / double(count - 1); };
  // Deltas in millionths of the normalised radius (B = 1, C = 1000, D = 1000).
  const auto delta = [](double shift) { return uint32_t(int32_t(std::lround(shift * 1e6))); };
  size_t at = h.distortion;
  block.u32(at, 8);
  if (h.reduction) block.u32(at += 4, reduction);
  block.u32(at + 4, 1);
  block.u32(at + 8, kDeltaDenominator / kDeltaRadius);
  for (size_t i = 0; i < 8; ++i) {
    const double t = t_of(i, 8);
    block.u32(at + 12 + 8 * i, uint32_t(std::lround(t * kDeltaRadius)));
    block.u32(at + 16 + 8 * i, delta(-kDistortionCubic * t * t * t));
  }
  block.u32(h.aberration, 7);
  block.u32(h.aberration + 4, 1);
  block.u32(h.aberration + 8, kDeltaDenominator / kDeltaRadius);
  const size_t blue_at = h.aberration + 12 + 8 * 7 + 8;
  block.u32(blue_at - 8, 0xDEADBEEF);
  block.u32(blue_at - 4, 0xDEADBEEF);
  for (size_t i = 0; i < 7; ++i) {
    const double t = t_of(i, 7);
    const uint32_t radius = uint32_t(std::lround(t * kDeltaRadius));
    block.u32(h.aberration + 12 + 8 * i, radius);
    block.u32(h.aberration + 16 + 8 * i, delta(kRedShift * t * t * t));
    block.u32(blue_at + 8 * i, radius);
    block.u32(blue_at + 4 + 8 * i, delta(kBlueShift * t * t * t));
  }
  constexpr uint32_t kLevelScale = 40000;
  block.u32(h.vignette, 10);
  block.u32(h.vignette + 4, kLevelScale);
  for (size_t j = 0; j < 7; ++j) {
    const double t = t_of(j, 7);
    block.u32(h.vignette + 8 + 8 * j, uint32_t(std::lround(t * kDeltaRadius)));
    block.u32(h.vignette + 12 + 8 * j,
              uint32_t(std::lround(kLevelScale * (1 - kVignetteFall * t * t))));
  }
  return block;
}

}  // namespace canon_lens_fixtures
