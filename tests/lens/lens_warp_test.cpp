/*
 * Tests the lens warps end to end on synthetic pictures. Most tests draw a lattice of soft dots
 * already bent by a known radial distortion, run a warp on it, and measure the result by locating
 * the dots again. Straightness of the outer rows and columns is the usual measure; where the warp
 * should undo the distortion without rescaling, the dots are compared with the scene positions
 * themselves. The remaining tests pin the result codes, the centre written back into a profile,
 * and equal output for different CPU counts.
 */
#include "lens/lens_warp.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "lens/lens_results.h"
#include "platform/dispatch/cpu_count.h"
#include "tests/lens/rgb16_image.h"

namespace {

constexpr int64_t kWidth = 600;
constexpr int64_t kHeight = 400;
constexpr double kNormRadius = 300.0;  // focal length 0.5 of the larger dimension
// Horizontal step only; lattice() uses 46 vertically. Both leave more than twice the 14 pixel
// reach of centroid() between lattice dots, so a window holds one dot.
constexpr double kSpacing = 40.0;
// In pixels. At the 8 pixel cut-off in distorted_lattice() a dot has faded to 50000 x exp(-64 /
// 4.5), about 0.03, so cutting it there leaves no visible step.
constexpr double kSigma = 1.5;

struct Point {
  double v, h;
};

// Scene dots on a lattice about the centre, out to the corners.
std::vector<Point> lattice() {
  // Row by row, 15 dots to a row, which outer_line_error() relies on for its index. The dots span
  // rows 16 to 384 and columns 20 to 580.
  std::vector<Point> dots;
  for (int i = -4; i <= 4; ++i)
    for (int j = -7; j <= 7; ++j) dots.push_back({kHeight / 2.0 + i * 46.0, kWidth / 2.0 + j * kSpacing});
  return dots;
}

// The lattice photographed through a lens with radial distortion k1: a scene point at
// normalised radius r lands at r (1 + k1 r^2) from the centre.
Rgb16Image distorted_lattice(double k1) {
  std::vector<Point> spots;
  for (const Point& p : lattice()) {
    // For k1 = -0.03 the corner dot at (184, 280) from the centre has r2 = 1.247 and a factor of
    // 0.963, so it lands at about (177.1, 269.5). That shift stays inside the window centroid()
    // searches around the undistorted position.
    const double dv = p.v - kHeight / 2.0, dh = p.h - kWidth / 2.0;
    const double r2 = (dv * dv + dh * dh) / (kNormRadius * kNormRadius);
    spots.push_back({kHeight / 2.0 + dv * (1 + k1 * r2), kWidth / 2.0 + dh * (1 + k1 * r2)});
  }
  Rgb16Image image(kWidth, kHeight);
  for (int64_t y = 0; y < kHeight; ++y)
    for (int64_t x = 0; x < kWidth; ++x) {
      // Background 4000 plus a peak of 50000 stays below 65535, so the cast cannot wrap as long as
      // dots do not overlap.
      double v = 4000.0;
      for (const Point& s : spots) {
        const double d2 = (y - s.v) * (y - s.v) + (x - s.h) * (x - s.h);
        if (d2 < 64.0) v += 50000.0 * std::exp(-d2 / (2 * kSigma * kSigma));
      }
      for (int p = 0; p < 3; ++p) image.at(y, x, p) = static_cast<uint16_t>(std::lround(v));
    }
  return image;
}

// Brightness-weighted centre of the dot nearest `guess`.
Point centroid(const Rgb16Image& image, Point guess) {
  double sum = 0, sv = 0, sh = 0;
  for (int64_t y = std::lround(guess.v) - 14; y <= std::lround(guess.v) + 14; ++y)
    for (int64_t x = std::lround(guess.h) - 14; x <= std::lround(guess.h) + 14; ++x) {
      // Windows around lattice positions stay inside the frame (rows 2 to 398, columns 6 to 594);
      // the check keeps at() in range for a guess nearer the edge.
      if (y < 0 || x < 0 || y >= image.height || x >= image.width) continue;
      // Subtracting 8000, well above the 4000 background, gives empty pixels zero weight.
      // Otherwise they would pull the centre towards the middle of the window.
      const double w = std::max(0.0, image.at(y, x, 1) - 8000.0);
      sum += w;
      sv += w * y;
      sh += w * x;
    }
  // An empty window makes the result 0 / 0, a NaN that std::max in outer_line_error() drops
  // without a trace. This expectation is what reports the missing dot.
  EXPECT_GT(sum, 0.0) << "no dot near " << guess.v << ", " << guess.h;
  return {sv / sum, sh / sum};
}

// The largest distance of the outer rows' and columns' dots from their best straight line.
double outer_line_error(const Rgb16Image& image) {
  const std::vector<Point> dots = lattice();
  // Maps (i, j) to the order of lattice(): (-4, -7) is entry 0 and (4, 7) is 8 x 15 + 14 = 134.
  auto dot = [&](int i, int j) { return centroid(image, dots[static_cast<size_t>((i + 4) * 15 + (j + 7))]); };
  double worst = 0;
  auto line_error = [&](const std::vector<Point>& points, bool horizontal) {
    // Least-squares line a + b t through (t, u): t along the line, u across it.
    double n = 0, st = 0, su = 0, stt = 0, stu = 0;
    for (const Point& p : points) {
      // Swapping the axes for columns keeps the fitted slope b near 0; a column fitted as a
      // function of h would have an almost infinite slope.
      const double t = horizontal ? p.h : p.v, u = horizontal ? p.v : p.h;
      n += 1, st += t, su += u, stt += t * t, stu += t * u;
    }
    const double b = (n * stu - st * su) / (n * stt - st * st);
    const double a = (su - b * st) / n;
    for (const Point& p : points) {
      const double t = horizontal ? p.h : p.v, u = horizontal ? p.v : p.h;
      // Dividing by sqrt(1 + b^2) turns the offset across t into the perpendicular distance. The
      // maximum is shared by all four lines.
      worst = std::max(worst, std::fabs(u - (a + b * t)) / std::sqrt(1 + b * b));
    }
  };
  // The outer lines bend most, while a line through the centre stays straight under radial
  // distortion. With k1 = -0.03 the outer row, 184 pixels from the centre, comes to 181.9 at its
  // middle and 177.1 at its ends.
  for (const int i : {-4, 4}) {
    std::vector<Point> row;
    for (int j = -7; j <= 7; ++j) row.push_back(dot(i, j));
    line_error(row, true);
  }
  for (const int j : {-7, 7}) {
    std::vector<Point> column;
    for (int i = -4; i <= 4; ++i) column.push_back(dot(i, j));
    line_error(column, false);
  }
  return worst;
}

_LCP_DistortParams perspective_profile(double k1) {
  _LCP_DistortParams p{};
  p.planes = 1;
  p.model = kLensModelPerspective;
  p.sensorFormatFactor = 1;
  p.radial[0][0] = 1;
  p.radial[0][1] = k1;
  p.center[0] = p.center[1] = 0.5;
  // Has to agree with kNormRadius: 0.5 x 600 = 300 pixels. Only then does the same k1 describe
  // both the drawn distortion and its correction.
  p.focalLengthXY[0] = p.focalLengthXY[1] = 0.5;
  return p;
}

// Judged by straightness and not by position, because this mode also applies a fit scale, which
// moves the dots but keeps straight lines straight.
TEST(LensWarp, MatchingProfileStraightensABarrelGrid) {
  const double k1 = -0.03;
  Rgb16Image barrel = distorted_lattice(k1);
  ASSERT_GT(outer_line_error(barrel), 2.0);  // the kit's grid really is bent
  Rgb16Image corrected(kWidth, kHeight);
  _LCP_DistortParams profile = perspective_profile(k1);
  ASSERT_EQ(apply_lens_profile_warp(barrel.buffer(), corrected.buffer(), &profile,
                                    LensWarpMode::LensProfile, nullptr),
            kLensCorrected);
  EXPECT_LE(outer_line_error(corrected), 0.5);
}

TEST(LensWarp, CameraDataWithoutFitStraightensExactly) {
  // Camera data is applied unscaled: the corrected dots land on the scene lattice itself.
  const double k1 = 0.02;
  Rgb16Image pincushion = distorted_lattice(k1);
  Rgb16Image corrected(kWidth, kHeight);
  _LCP_DistortParams camera = perspective_profile(k1);
  // Size and centre match the buffer, so the camera data and the drawn lattice share one frame.
  camera.imageWidth = kWidth;
  camera.imageLength = kHeight;
  camera.imageCenter[0] = camera.imageCenter[1] = 0.5;
  ASSERT_EQ(apply_lens_profile_warp(pincushion.buffer(), corrected.buffer(), &camera,
                                    LensWarpMode::CameraWarpData, nullptr),
            kLensCorrected);
  for (const Point& p : lattice()) {
    // Without the correction the corner dots would be about 7 pixels off horizontally, far outside
    // the tolerance of 0.25.
    const Point c = centroid(corrected, p);
    EXPECT_NEAR(c.v, p.v, 0.25);
    EXPECT_NEAR(c.h, p.h, 0.25);
  }
}

TEST(LensWarp, ResultCodes) {
  Rgb16Image src(64, 48, 1000);
  // Filled with 7 against a source of 1000, so even a plain copy of the source would show in the
  // comparison with `before`.
  Rgb16Image untouched(64, 48, 7);
  const auto before = untouched.samples;
  EXPECT_EQ(apply_tca_warp(src.buffer(), untouched.buffer(), nullptr, 1.0, 1.0), kLensNothingToDo);

  _LCP_DistortParams camera = perspective_profile(0.0);
  camera.imageWidth = 64;
  camera.imageLength = 48;
  camera.focalLengthXY[0] = -1;  // corner normalisation
  EXPECT_EQ(apply_lens_profile_warp(src.buffer(), untouched.buffer(), &camera,
                                    LensWarpMode::CameraWarpData, nullptr),
            kLensNothingToDo);
  _LCP_DistortParams none{};  // a profile without distortion data
  EXPECT_EQ(apply_lens_profile_warp(src.buffer(), untouched.buffer(), &none,
                                    LensWarpMode::LensProfile, nullptr),
            kLensNothingToDo);
  // A model number the warp does not know counts as nothing to do, not as a failure.
  _LCP_DistortParams unknown = perspective_profile(0.01);
  unknown.model = 7;
  EXPECT_EQ(apply_lens_profile_warp(src.buffer(), untouched.buffer(), &unknown,
                                    LensWarpMode::LensProfile, nullptr),
            kLensNothingToDo);
  EXPECT_EQ(untouched.samples, before);

  // A separate destination, since some of the calls from here on do write pixels.
  Rgb16Image dst(64, 48);
  _LCP_DistortParams twoPlanes = perspective_profile(0.01);
  twoPlanes.planes = 2;
  EXPECT_EQ(apply_lens_profile_warp(src.buffer(), dst.buffer(), &twoPlanes,
                                    LensWarpMode::LensProfile, nullptr),
            kLensBadDistortionParams);
  EXPECT_EQ(apply_lens_profile_warp(src.buffer(), dst.buffer(), nullptr, LensWarpMode::LensProfile,
                                    nullptr),
            kLensFailed);
  // A profile with the same unit coefficients is still warped: the fit scale is below 1.
  _LCP_DistortParams unit = perspective_profile(0.0);
  EXPECT_EQ(apply_lens_profile_warp(src.buffer(), dst.buffer(), &unit, LensWarpMode::LensProfile,
                                    nullptr),
            kLensCorrected);
  // Same data as `camera`, which was nothing to do as a perspective model. A fisheye with unit
  // coefficients still maps r to atan(r), for example 0.6 to 0.540, so there is something to warp.
  _LCP_DistortParams fisheye = camera;
  fisheye.model = kLensModelFisheye;
  EXPECT_EQ(apply_lens_profile_warp(src.buffer(), dst.buffer(), &fisheye,
                                    LensWarpMode::CameraWarpData, nullptr),
            kLensCorrected);
  _LCP_DistortParams hostile = perspective_profile(NAN);
  EXPECT_EQ(apply_lens_profile_warp(src.buffer(), dst.buffer(), &hostile,
                                    LensWarpMode::LensProfile, nullptr),
            kLensFailed);
  // The flag is set before the call; cancellation has no code of its own and reports kLensFailed.
  std::atomic<int32_t> cancel{1};
  EXPECT_EQ(apply_manual_distortion_warp(src.buffer(), dst.buffer(), &cancel, 0.01), kLensFailed);
}

TEST(LensWarp, PTLensCentreIsWrittenBack) {
  Rgb16Image src(80, 60, 1000);
  Rgb16Image dst(80, 60);
  _LCP_DistortParams p{};
  p.planes = 1;
  p.model = kLensModelPTLens;
  p.radial[0][0] = 1;
  p.radial[0][2] = -0.01;
  // An offset of 0 from the image centre is the middle of the frame.
  ASSERT_EQ(apply_lens_profile_warp(src.buffer(), dst.buffer(), &p, LensWarpMode::LensProfile,
                                    nullptr),
            kLensCorrected);
  // The call stores the converted centre in the caller's struct, which is why p is not const: it
  // went in as 0 and comes back as 0.5.
  EXPECT_DOUBLE_EQ(p.center[0], 0.5);
  EXPECT_DOUBLE_EQ(p.center[1], 0.5);
  // A flat image stays flat whatever the geometry.
  for (uint16_t v : dst.samples) ASSERT_EQ(v, 1000);
}

TEST(LensWarp, ManualDistortionBendsTowardsTheCorners) {
  // Positive amounts give pincushion-shaped fetches, negative barrel: the dot at a corner
  // moves differently from one near the centre, and both signs are warped.
  Rgb16Image grid = distorted_lattice(0.0);
  Rgb16Image out(kWidth, kHeight);
  for (const double amount : {-0.005, 0.005}) {
    ASSERT_EQ(apply_manual_distortion_warp(grid.buffer(), out.buffer(), nullptr, amount), kLensCorrected);
    // The input grid is straight, so an error above 1 pixel must come from the warp. The measure
    // has no sign and serves both amounts.
    EXPECT_GT(outer_line_error(out), 1.0) << amount;
  }
}

TEST(LensWarp, SameBytesOnOneAndEightThreads) {
  Rgb16Image barrel = distorted_lattice(-0.03);
  std::vector<uint16_t> results[2];
  for (int k = 0; k < 2; ++k) {
    dispatch::ScopedCpuCount count(k == 0 ? 1 : 8);
    Rgb16Image corrected(kWidth, kHeight);
    // Built anew for each run, because the call may write to the profile and the second run must
    // start from the same values.
    _LCP_DistortParams profile = perspective_profile(-0.03);
    // A tangential term makes the comparison cover that part of the warp as well as the radial
    // one.
    profile.tangential[0][0] = 0.002;
    ASSERT_EQ(apply_lens_profile_warp(barrel.buffer(), corrected.buffer(), &profile,
                                      LensWarpMode::LensProfile, nullptr),
              kLensCorrected);
    results[k] = corrected.samples;
  }
  EXPECT_EQ(results[0], results[1]);
}

}  // namespace
