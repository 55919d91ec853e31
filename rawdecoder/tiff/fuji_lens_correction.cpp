/*
 * Turns tables of signed rationals into radial polynomials and stores them in the image record.
 * Each distortion entry that is accepted leaves its radii and percentages in the object, and a
 * fitted one also stores a one-plane warp at once. Aberration entries are merely collected,
 * because they carry shifts that have to be laid over the distortion points. finish() joins the
 * two into a three-plane warp, so it must run after the last entry. Vignetting shares nothing with
 * the others but the radius scale and is stored directly.
 */
#include "rawdecoder/tiff/fuji_lens_correction.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "rawdecoder/makernotes/radial_fit.h"
#include "rawdecoder/record/image_info.h"
#include "rawdecoder/record/lens_correction_data.h"

namespace {

constexpr uint16_t kSignedRational = 10;
constexpr size_t kDefaultPoints = 11;
constexpr int32_t kOldHeader = 645;  // numerator / denominator of the older layouts' header
constexpr int32_t kCompactHeader = 3605;
constexpr double kOldFactor = 0.96;
// The aberration scale by the header's numerator.
constexpr int32_t kAberrationWide = 2030;
constexpr int32_t kAberrationLarge = 4096;

// One signed rational: value and validity (both parts nonzero).
struct Rational {
  // A zero in either part makes the pair invalid, and its ratio then reads as 0.0 instead of
  // dividing by zero.
  int32_t n = 0, d = 0;
  bool valid() const { return n != 0 && d != 0; }
  double ratio() const { return valid() ? static_cast<double>(n) / d : 0.0; }
};

// Allocates `count` pairs up front, so callers first restrict count to the few layout sizes they
// know.
std::vector<Rational> read_rationals(ByteReader values, uint32_t count) {
  std::vector<Rational> r(count);
  for (Rational& v : r) {
    v.n = values.s32();
    v.d = values.s32();
  }
  return r;
}

// `last` is inclusive, unlike an iterator end: the 17-value layout passes 9 and 16 for its eight
// values.
bool any_valid(const std::vector<Rational>& r, size_t first, size_t last) {
  return std::any_of(r.begin() + static_cast<long>(first), r.begin() + static_cast<long>(last) + 1,
                     [](const Rational& v) { return v.valid(); });
}

// Knots and values of a layout: point i is (knot i, value i).
struct Points {
  std::vector<double> knots;
  std::vector<double> values;
};

// The first coefficient that keeps the image's corner and edge centres inside the frame, to
// within 1 / min(W, H); 1 when the curve has no higher terms.
double frame_filling_term(const RadialCoefficients& c, double w, double h) {
  if (c[1] == 0.0 && c[2] == 0.0 && c[3] == 0.0) return 1.0;
  // This is the four-argument function from outside the unnamed namespace; the tolerance is one
  // part in the shorter side.
  return ::frame_filling_term(c, w, h, 1.0 / std::min(w, h));
}

// The M points of the 23-value layout: knots c_0 .. c_(M-1), values c_M .. c_(2M-1). None when M
// is not a count the 22 values can hold.
std::optional<Points> counted_points(const std::vector<Rational>& r) {
  // The header's denominator is the count M. With M = 11 the knots are r[1] to r[11] and the
  // values r[12] to r[22], which uses up the 23 rationals exactly; a larger M would index past
  // them.
  const int32_t m = r[0].d;
  constexpr int32_t kMaxCounted = 11;
  if (m < 1 || m > kMaxCounted) return std::nullopt;
  Points p;
  for (int32_t i = 0; i < m; ++i) {
    p.knots.push_back(r[size_t(1 + i)].ratio());
    p.values.push_back(r[size_t(1 + m + i)].ratio());
  }
  return p;
}

// The knots k_1 .. k_n from values `first` on and the values after them, behind point 0.
Points leading_points(const std::vector<Rational>& r, size_t first, size_t n, double value_0) {
  Points p{{0.0}, {value_0}};
  for (size_t i = 0; i < n; ++i) {
    p.knots.push_back(r[first + i].ratio());
    p.values.push_back(r[first + n + i].ratio());
  }
  return p;
}

}  // namespace

FujiLensFits::FujiLensFits(_QVImageInfo* info) : info_(info), point_count_(kDefaultPoints) {
  const int64_t w = info->fuji.fuji_final_img_width, h = info->fuji.fuji_final_img_height;
  if (w != 0 && h != 0) {
    // Both steps drop fractions: 6240 x 4160 has a diagonal of 7499.5, which becomes 7499 and then
    // a half of 3749.
    const double diagonal = std::trunc(std::sqrt(static_cast<double>(w * w + h * h)));
    half_diagonal_ = static_cast<int64_t>(diagonal) / 2;
  }
  // Eleven undistorted points from radius 0.0 to 1.0 stand in until a distortion entry replaces
  // them, so a 10-value aberration list can be fitted without one.
  for (size_t i = 0; i < kDefaultPoints; ++i) {
    radii_.push_back(static_cast<double>(i) * 0.1);
    distortion_.push_back(0.0);
  }
}

// A final size too small for a diagonal counts as none, rather than a division by zero.
double FujiLensFits::radius_scale(int32_t header_numerator) const {
  return half_diagonal_ > 0 ? header_numerator / static_cast<double>(half_diagonal_) : 1.0;
}

void FujiLensFits::fit_distortion(const std::vector<double>& knots,
                                  const std::vector<double>& values, double factor,
                                  int32_t header_numerator) {
  const double s = radius_scale(header_numerator);
  std::vector<double> radii, targets;
  for (size_t i = 0; i < knots.size(); ++i) {
    radii.push_back(s * knots[i]);
    // The target is the radius moved by its percentage and then scaled: radius 0.5, value -2 and
    // factor 0.96 give 0.5 x 0.98 x 0.96 = 0.4704.
    targets.push_back(radii.back() * ((100.0 + values[i]) / 100.0) * factor);
  }
  // The points are kept before the fit is tried, so finish() can use them even when this fit fails
  // and no warp is stored.
  radii_ = radii;
  distortion_ = values;
  point_count_ = radii.size();
  // The fit supplies the shape. Its first coefficient is then replaced by the one that fills the
  // frame, which depends on the higher terms and so has to be computed after them.
  std::optional<RadialCoefficients> c = fit_odd_polynomial(radii, targets);
  if (!c) return;
  (*c)[0] =
      frame_filling_term(*c, info_->fuji.fuji_final_img_width, info_->fuji.fuji_final_img_height);
  store_warp(info_, std::array<RadialCoefficients, 1>{*c}, 0.5, 0.5, true);
}

void FujiLensFits::distortion(ByteReader values, uint16_t type, uint32_t count) {
  if (type != kSignedRational || (count != 17 && count != 19 && count != 23)) return;
  const std::vector<Rational> r = read_rationals(values, count);
  const int32_t hn = r[0].n, hd = r[0].d;
  if (count == 17) {
    factor_ = kOldFactor;
    // The division is between integers, so a header of 6459 / 10 also counts as 645. The factor
    // set above stays in force even when the entry is turned down here.
    if (hd == 0 || hn / hd != kOldHeader || !any_valid(r, 9, 16)) return;
    const Points p = leading_points(r, 1, 8, 0.0);
    fit_distortion(p.knots, p.values, kOldFactor, hn);
  } else if (count == 19) {
    // The knot count must leave room for as many values in the entry.
    constexpr int32_t kMaxKnots = 9, kMinKnotsToFit = 5;
    if (hd < 1 || hd > kMaxKnots) return;
    const Points p = leading_points(r, 1, size_t(hd), 0.0);
    // Values sit at r[hd + 1] to r[2 * hd]. With fewer than five knots, or no valid value, no warp
    // is stored, but the points still become the ones finish() works on.
    if (hd < kMinKnotsToFit || !any_valid(r, size_t(hd) + 1, 2 * size_t(hd))) {
      radii_.assign(p.knots.size(), 0.0);
      for (size_t i = 0; i < p.knots.size(); ++i) radii_[i] = radius_scale(hn) * p.knots[i];
      distortion_ = p.values;
      point_count_ = p.knots.size();
      return;
    }
    fit_distortion(p.knots, p.values, 1.0, hn);
  } else {
    // Any other header inherits the factor left by an earlier entry, 1.0 if there was none, so the
    // order of entries matters here.
    const double f = hn == kCompactHeader ? kOldFactor : factor_;
    factor_ = f;
    std::optional<Points> p = counted_points(r);
    if (!p) return;
    const size_t m = p->knots.size();
    const bool any_value = std::any_of(r.begin() + static_cast<long>(1 + m), r.end(),
                                       [](const Rational& v) { return v.ratio() != 0.0; });
    if (!any_value) return;
    // Adds the undistorted centre when the table starts further out, as long as the result stays
    // within 11 points.
    if (p->knots[0] != 0.0 && m < kDefaultPoints) {
      p->knots.insert(p->knots.begin(), 0.0);
      p->values.insert(p->values.begin(), 0.0);
    }
    fit_distortion(p->knots, p->values, f, hn);
    // Overrides the true length that fit_distortion recorded, so that the 11-point aberration
    // layout matches even a shorter table. finish() pads the lists to that length.
    point_count_ = kDefaultPoints;
  }
}

void FujiLensFits::vignette(ByteReader values, uint16_t type, uint32_t count) {
  if (type != kSignedRational || (count != 17 && count != 19 && count != 23)) return;
  const std::vector<Rational> r = read_rationals(values, count);
  const int32_t hn = r[0].n, hd = r[0].d;
  constexpr double kCentre = 100.0;
  Points p;
  bool runs = false;
  if (count == 23) {
    std::optional<Points> counted = counted_points(r);
    if (!counted) return;
    p = *counted;
    runs = std::any_of(r.begin() + static_cast<long>(1 + p.knots.size()), r.end(),
                       [&](const Rational& v) { return v.ratio() != kCentre; });
  } else {
    const size_t n = count == 17 ? 8 : 9;
    // Stricter than distortion(): the header must name the full 8 or 9 knots, not a smaller count.
    if (hd != static_cast<int32_t>(n)) return;
    p = leading_points(r, 1, n, kCentre);
    runs =
        std::any_of(r.begin() + static_cast<long>(n + 1), r.begin() + static_cast<long>(2 * n + 1),
                    [&](const Rational& v) { return v.valid() && v.ratio() != kCentre; });
  }
  // A table that stays at 100 throughout describes no falloff, so nothing is stored.
  if (!runs) return;
  const double s = radius_scale(hn);
  std::vector<double> radii, targets;
  for (size_t i = 0; i < p.knots.size(); ++i) {
    radii.push_back(s * p.knots[i]);
    // The value is brightness in percent of the centre and the target is the extra gain needed: 80
    // gives 100 / 80 - 1 = 0.25.
    targets.push_back(kCentre / p.values[i] - 1.0);
  }
  const std::optional<std::array<double, 5>> k = fit_even_polynomial(radii, targets);
  if (k) store_vignette(info_, *k, 0.5, 0.5);
}

void FujiLensFits::aberration_lists(ByteReader values, uint16_t type, uint32_t count) {
  if (type != kSignedRational || (count != 25 && count != 29 && count != 31)) return;
  const std::vector<Rational> r = read_rationals(values, count);
  const int32_t hn = r[0].n, hd = r[0].d;
  aberration_code_ = hn;
  // Where the red list starts and how long the lists are.
  size_t red_at = 0, n = 0;
  if (count == 25) {
    if (hd == 0 || hn / hd != kOldHeader) return;
    red_at = 9;
    n = 8;
  } else if (count == 29) {
    if (hd != 9) return;
    red_at = 10;
    n = 9;
  } else {
    red_at = 11;
    n = 10;
  }
  const size_t blue_at = red_at + n;
  const bool accepted =
      count == 31 ? std::any_of(r.begin() + static_cast<long>(blue_at),
                                r.begin() + static_cast<long>(blue_at + n),
                                [](const Rational& v) { return v.ratio() != 0.0; })
                  : any_valid(r, red_at, red_at + n - 1) && any_valid(r, blue_at, blue_at + n - 1);
  if (!accepted) return;
  // Starts both lists afresh with a zero shift at the centre, so a later accepted entry replaces
  // an earlier one.
  red_.assign(1, 0.0);
  blue_.assign(1, 0.0);
  for (size_t i = 0; i < n; ++i) {
    red_.push_back(r[red_at + i].ratio());
    blue_.push_back(r[blue_at + i].ratio());
  }
  aberration_count_ = n + 1;
  aberration_accepted_ = true;
}

void FujiLensFits::finish() {
  // Shifts and distortion points are paired by index, so the counts must agree: 25 values give 9
  // points like a 17-value distortion table, and 31 give 11 like the defaults or a 23-value table.
  if (!aberration_accepted_ || aberration_count_ != point_count_) return;
  const size_t p = aberration_count_;
  double mean_red = 0.0, mean_blue = 0.0;
  // The centre's zero is left out of the sums, hence the division by p - 1.
  for (size_t i = 1; i < p; ++i) {
    mean_red += red_[i];
    mean_blue += blue_[i];
  }
  mean_red /= static_cast<double>(p - 1);
  mean_blue /= static_cast<double>(p - 1);
  // Must be read before store_warp below: it is the first coefficient of the warp already in the
  // record, which the new planes are scaled to match.
  const _DNG_WarpData* present = info_->dng.dng_warp_data;
  const double distortion_term = present ? present->radial_coefficients[0][0] : 1.0;
  const double g = aberration_code_ == kAberrationWide    ? 1.1
                   : aberration_code_ >= kAberrationLarge ? 0.75
                                                          : 2.0 / 3.0;
  // The 23-value layout records 11 points whatever it held: the missing ones lie at the centre.
  radii_.resize(p, 0.0);
  distortion_.resize(p, 0.0);
  std::array<RadialCoefficients, 3> planes{};
  double largest = 0.0;
  for (int plane = 0; plane < 3; ++plane) {
    std::vector<double> targets;
    for (size_t i = 0; i < p; ++i) {
      double y = radii_[i] * ((100.0 + distortion_[i]) / 100.0) * factor_;
      // Averages the mean shift with the point's own weighted shift. With mean 0.002, shift 0.006
      // and g = 2/3 the factor is (1.002 + 1.004) / 2 = 1.003. Plane 1 gets no shift and is the
      // reference.
      if (plane == 0) y *= ((1.0 + mean_red) + (1.0 + g * red_[i])) * 0.5;
      if (plane == 2) y *= ((1.0 + mean_blue) + (1.0 + g * blue_[i])) * 0.5;
      targets.push_back(y);
    }
    const std::optional<RadialCoefficients> c = fit_odd_polynomial(radii_, targets);
    // A plane that cannot be fitted leaves the record as it was.
    if (!c) return;
    planes[size_t(plane)] = *c;
    largest = std::max(largest, (*c)[0]);
  }
  // One common factor brings plane 1's first coefficient to the distortion term and keeps the
  // ratios between the planes' first coefficients. A zero term falls back to the largest one
  // fitted.
  const double q = (distortion_term != 0.0 ? distortion_term : largest) / planes[1][0];
  // A zero first coefficient in plane 1 makes q infinite or NaN; the record then keeps what it
  // had.
  if (!std::isfinite(q)) return;
  for (RadialCoefficients& c : planes) c[0] *= q;
  store_warp(info_, planes, 0.5, 0.5, true);
}
