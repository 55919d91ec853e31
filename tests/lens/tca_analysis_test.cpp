#include "lens/tca_analysis.h"

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "lens/lens_results.h"
#include "lens/lens_warp.h"
#include "platform/dispatch/cpu_count.h"
#include "tests/lens/rgb16_image.h"

namespace {

constexpr int64_t kChequerWidth = 1500;
constexpr int64_t kChequerHeight = 1000;

// A soft-edged chequerboard, defined everywhere so a plane can be magnified exactly.
double scene(double y, double x, double period) {
  const double k = 2 * std::numbers::pi / period;
  return 0.5 + 0.4 * std::tanh(4 * std::sin(k * x)) * std::tanh(4 * std::sin(k * y));
}

// Red and blue magnified about the centre by the given factors, as a lens with lateral
// chromatic aberration draws them.
Rgb16Image fringed(double red, double blue, int64_t width = kChequerWidth,
                   int64_t height = kChequerHeight, double period = 96.0) {
  const double cv = height / 2.0, ch = width / 2.0;
  return Rgb16Image(width, height, [&](int64_t y, int64_t x, int p) {
    const double m = p == 0 ? red : p == 2 ? blue : 1.0;
    const double v = scene(cv + (y - cv) / m, ch + (x - ch) / m, period);
    return static_cast<uint16_t>(std::lround(v * 60000.0));
  });
}

// Mean absolute difference of a plane from green.
double misfit(const Rgb16Image& image, int plane) {
  double sum = 0;
  for (int64_t y = 0; y < image.height; ++y)
    for (int64_t x = 0; x < image.width; ++x) sum += std::abs(image.at(y, x, plane) - image.at(y, x, 1));
  return sum / double(image.width * image.height);
}

TEST(TcaAnalysis, RecoversTheScalesOfAKitFringe) {
  Rgb16Image image = fringed(1.0003, 0.9997);
  const AutoTcaScales found = analyze_auto_tca(image.buffer(), 0, 65535, nullptr);
  EXPECT_NEAR(found.red, 1.0003, 1e-5);
  EXPECT_NEAR(found.blue, 0.9997, 1e-5);

  // The warp with those scales brings the fringe back onto green.
  Rgb16Image corrected(kChequerWidth, kChequerHeight);
  ASSERT_EQ(apply_tca_warp(image.buffer(), corrected.buffer(), nullptr, found.red, found.blue),
            kLensCorrected);
  for (const int plane : {0, 2}) EXPECT_LT(misfit(corrected, plane), misfit(image, plane) / 4) << plane;
}

TEST(TcaAnalysis, SameScalesOnOneAndEightThreads) {
  Rgb16Image image = fringed(1.0004, 0.9996, 600, 400, 48.0);
  AutoTcaScales found[2];
  for (int k = 0; k < 2; ++k) {
    dispatch::ScopedCpuCount count(k == 0 ? 1 : 8);
    found[k] = analyze_auto_tca(image.buffer(), 0, 65535, nullptr);
  }
  EXPECT_GT(found[0].red, 1.0);
  EXPECT_LT(found[0].blue, 1.0);
  EXPECT_EQ(found[0].red, found[1].red);
  EXPECT_EQ(found[0].blue, found[1].blue);
}

TEST(TcaAnalysis, NothingToMeasure) {
  Rgb16Image flat(200, 150, 20000);
  const AutoTcaScales none = analyze_auto_tca(flat.buffer(), 0, 65535, nullptr);
  EXPECT_EQ(none.red, 1.0);
  EXPECT_EQ(none.blue, 1.0);
  // Fewer than 33 rows leave no pixel outside the border.
  Rgb16Image thin = fringed(1.001, 1.0, 600, 400, 48.0);
  thin.height = 32;
  EXPECT_EQ(analyze_auto_tca(thin.buffer(), 0, 65535, nullptr).red, 1.0);
  // White not above black: no measurement, and no division by zero.
  const AutoTcaScales levels = analyze_auto_tca(flat.buffer(), 4000, 4000, nullptr);
  EXPECT_EQ(levels.red, 1.0);
  EXPECT_EQ(levels.blue, 1.0);
}

TEST(TcaAnalysis, CancelGivesZeroes) {
  Rgb16Image image = fringed(1.0003, 0.9997, 600, 400, 48.0);
  std::atomic<int32_t> cancel{1};
  const AutoTcaScales cancelled = analyze_auto_tca(image.buffer(), 0, 65535, &cancel);
  EXPECT_EQ(cancelled.red, 0.0);
  EXPECT_EQ(cancelled.blue, 0.0);
}

}  // namespace
