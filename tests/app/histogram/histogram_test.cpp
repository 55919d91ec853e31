#include "app/histogram/histogram.h"

#include <atomic>
#include <cmath>
#include <random>
#include <thread>

#include <gtest/gtest.h>

namespace {

std::shared_ptr<const PreviewImage> imageOf(uint64_t width, uint64_t height,
                                            std::vector<uint16_t> pixels) {
  auto image = std::make_shared<PreviewImage>();
  image->width = width;
  image->height = height;
  image->pixels = std::move(pixels);
  return image;
}

// A 61 x 37 image of random samples, with the extremes and a few greys mixed in.
std::shared_ptr<const PreviewImage> kitImage() {
  std::mt19937 random(37);
  std::uniform_int_distribution<int> sample(0, 65535);
  std::vector<uint16_t> pixels(61 * 37 * 3);
  for (uint16_t& p : pixels) p = uint16_t(sample(random));
  const uint16_t extremes[] = {0, 0, 0, 65535, 65535, 65535, 256, 256, 256, 65535, 0, 0};
  std::copy(std::begin(extremes), std::end(extremes), pixels.begin());
  return imageOf(61, 37, std::move(pixels));
}

std::vector<uint64_t> counted(QVHistogram& histogram, int index) {
  int bins = 0;
  return histogram.histogramWithBinCount(index, bins);
}

// The bins each kind should fill, written out per pixel from the kinds' definitions.
std::vector<std::vector<uint64_t>> expectedBins(const PreviewImage& image, int type, int bins) {
  const int shift = bins == 1024 ? 6 : bins == 512 ? 7 : 8;
  const auto byShift = [&](double v) { return size_t(v) >> shift; };
  const auto byScale = [&](double v) { return size_t(float(v) * (float(bins - 1) / 65535.0f)); };
  const size_t arrays = type == 9 ? 4 : type == 5 ? 3 : 1;
  std::vector<std::vector<uint64_t>> out(arrays, std::vector<uint64_t>(size_t(bins), 0));
  for (size_t i = 0; i < image.pixels.size(); i += 3) {
    const double c[3] = {double(image.pixels[i]), double(image.pixels[i + 1]),
                         double(image.pixels[i + 2])};
    const double mx = std::max({c[0], c[1], c[2]}), mn = std::min({c[0], c[1], c[2]});
    switch (type) {
      case 1:
        for (double v : c) ++out[0][byShift(v)];
        break;
      case 2:
        ++out[0][byScale(c[0])];
        break;
      case 3:
      case 4:
        ++out[0][byShift(c[type - 2])];
        break;
      case 5:
      case 9:
        for (int k = 0; k < 3; ++k) ++out[size_t(k)][byShift(c[k])];
        if (type == 9)
          for (double v : c) ++out[3][byShift(v)];
        break;
      case 6:
        ++out[0][byScale(std::floor(0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2] + 0.5))];
        break;
      case 7: {
        // Hue in sixths of the circle, as angles are usually written.
        double hue = 0;
        if (mx > mn) {
          if (c[0] == mx)
            hue = (c[1] - c[2]) / (mx - mn);
          else if (c[1] == mx)
            hue = 2 + (c[2] - c[0]) / (mx - mn);
          else
            hue = 4 + (c[0] - c[1]) / (mx - mn);
          hue = std::fmod(hue / 6 + 1, 1.0);
        }
        ++out[0][byShift(std::round(hue * 65535))];
        break;
      }
      case 8:
        ++out[0][byShift(std::round(mx == 0 ? 0 : (mx - mn) / mx * 65535))];
        break;
    }
  }
  return out;
}

// Single-precision hue and saturation may land one bin off where a value sits on a bin edge.
uint64_t binDistance(const std::vector<uint64_t>& a, const std::vector<uint64_t>& b) {
  uint64_t moved = 0;
  for (size_t i = 0; i < a.size(); ++i) moved += a[i] > b[i] ? a[i] - b[i] : b[i] - a[i];
  return moved;
}

TEST(HistogramTest, EveryKindCountsTheKitImage) {
  const auto image = kitImage();
  for (int bins : {256, 512, 1024}) {
    for (int type = 1; type <= 9; ++type) {
      SCOPED_TRACE(testing::Message() << "kind " << type << ", " << bins << " bins");
      QVHistogram histogram(bins, type);
      histogram.setBuffer(image);
      histogram.update();
      const auto expected = expectedBins(*image, type, bins);
      const uint64_t tolerance = (type == 7 || type == 8) ? 4 : 0;
      for (size_t k = 0; k < expected.size(); ++k)
        EXPECT_LE(binDistance(counted(histogram, int(k) + 1), expected[k]), tolerance) << k;
      EXPECT_TRUE(counted(histogram, int(expected.size()) + 1).empty());
      EXPECT_EQ(histogram.totalPixels(), 61u * 37u);
      EXPECT_EQ(histogram.maxR(), 65535);
      EXPECT_EQ(histogram.minG(), 0);
    }
  }
}

TEST(HistogramTest, OnePixelStatistics) {
  QVHistogram histogram;
  histogram.setBuffer(imageOf(1, 1, {255, 0, 65535}));
  histogram.update();
  const auto bins = counted(histogram, 1);
  EXPECT_EQ(bins[0], 2u);
  EXPECT_EQ(bins[255], 1u);
  EXPECT_FLOAT_EQ(histogram.mean(), 21930.0f);
  EXPECT_EQ(histogram.minR(), 255);
  EXPECT_EQ(histogram.maxR(), 255);
  EXPECT_EQ(histogram.minB(), 65535);
  EXPECT_EQ(histogram.maxB(), 65535);
  EXPECT_EQ(histogram.totalPixels(), 1u);
  // Two samples in bin 0 and one in 255 around a mean of bin 85.2 (in sample units).
  const double m = 21930.0 * 256 / 65536;
  const double sd = std::sqrt((2 * m * m + (255 - m) * (255 - m)) / 3) * 256;
  EXPECT_NEAR(histogram.standardDeviation(), sd, 1.0);
}

TEST(HistogramTest, ShiftAndScaleBinsDifferAtTheBottomAndMeetAtTheTop) {
  struct Case {
    int type;
    uint16_t sample;
    size_t bin;
  };
  const Case cases[] = {{1, 256, 1}, {3, 256, 1}, {4, 256, 1}, {5, 256, 1}, {2, 256, 0},
                        {1, 65535, 255}, {2, 65535, 255}, {2, 65534, 254}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.type << " sample " << c.sample);
    QVHistogram histogram(256, c.type);
    histogram.setBuffer(imageOf(1, 1, {c.sample, c.sample, c.sample}));
    histogram.update();
    EXPECT_GE(counted(histogram, 1)[c.bin], 1u);
  }
}

TEST(HistogramTest, HueAndSaturationOfPrimariesAndGrey) {
  struct Case {
    std::vector<uint16_t> pixel;
    size_t hueBin1024, saturationBin1024;
  };
  const Case cases[] = {{{65535, 0, 0}, 0, 1023},
                        {{0, 65535, 0}, 21845 >> 6, 1023},
                        {{0, 0, 65535}, 43690 >> 6, 1023},
                        {{30000, 30000, 30000}, 0, 0}};
  for (const Case& c : cases) {
    for (int type : {7, 8}) {
      QVHistogram histogram(1024, type);
      histogram.setBuffer(imageOf(1, 1, c.pixel));
      histogram.update();
      EXPECT_EQ(counted(histogram, 1)[type == 7 ? c.hueBin1024 : c.saturationBin1024], 1u)
          << c.pixel[0] << "," << c.pixel[1] << "," << c.pixel[2] << " kind " << type;
    }
  }
  QVHistogram hue(256, 7);
  hue.setBuffer(imageOf(1, 1, {65535, 0, 0}));
  hue.update();
  EXPECT_EQ(hue.mean(), 0.0f);
  EXPECT_EQ(hue.standardDeviation(), 0.0f);
}

TEST(HistogramTest, CieKindsReadLightnessLuminanceAndChromaThroughTheProfile) {
  const IccProfileHandle srgb = icc_profile_create_srgb();
  // sRGB's middle grey: L* 53.4, Y 21.4 %, no chroma; pure red has a chroma of about 106.8.
  struct Case {
    int type;
    uint16_t r, g, b;
    double mean, tolerance;
  };
  const Case cases[] = {{10, 32768, 32768, 32768, 53.39, 0.1},
                        {11, 32768, 32768, 32768, 21.40, 0.1},
                        {12, 32768, 32768, 32768, 0.0, 1.0},
                        {12, 65535, 0, 0, 106.8 * 360.663, 40.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.type);
    QVHistogram histogram(256, c.type);
    histogram.setImageProfile(srgb.get());
    histogram.setBuffer(imageOf(3, 1, {c.r, c.g, c.b, c.r, c.g, c.b, c.r, c.g, c.b}));
    histogram.update();
    EXPECT_NEAR(histogram.mean(), c.mean, c.tolerance);
    // One value everywhere: the deviation, read from the bins, stays within two bins.
    EXPECT_LT(histogram.standardDeviation(), 512 / (c.type == 12 ? 1 : 655.35));
    EXPECT_EQ(counted(histogram, 1)[size_t(c.mean * (c.type == 12 ? 1 : 655.35) * 255 / 65535)],
              3u);
  }
  // Without a profile only the ranges are read.
  QVHistogram noProfile(256, 10);
  noProfile.setBuffer(imageOf(1, 1, {100, 200, 300}));
  noProfile.update();
  EXPECT_EQ(noProfile.mean(), 0.0f);
  EXPECT_EQ(noProfile.maxB(), 300);
}

TEST(HistogramTest, ArraysFollowKindAndBinCount) {
  QVHistogram histogram(256, 1);
  histogram.setBuffer(imageOf(1, 1, {65535, 65535, 65535}));
  histogram.update();
  histogram.setBinCount(256);  // unchanged count: the counts stay
  EXPECT_EQ(counted(histogram, 1)[255], 3u);
  EXPECT_TRUE(counted(histogram, 2).empty());
  histogram.setType(9);
  for (int index = 1; index <= 4; ++index) EXPECT_EQ(counted(histogram, index).size(), 256u);
  histogram.setBinCount(1024);
  int bins = 0;
  EXPECT_EQ(histogram.histogramWithBinCount(4, bins).size(), 1024u);
  EXPECT_EQ(bins, 1024);
  histogram.setType(2);
  EXPECT_TRUE(counted(histogram, 2).empty());
}

TEST(HistogramTest, ACancelledPassKeepsTheLastCompleteSnapshot) {
  QVHistogram histogram(256, 7);
  histogram.setBuffer(imageOf(1, 1, {0, 0, 0}));
  histogram.update();
  EXPECT_EQ(counted(histogram, 1)[0], 1u);
  histogram.setCancelLoading(true);
  histogram.update();  // a flag raised before the pass: nothing runs
  EXPECT_FALSE(histogram.isUpdating());
  histogram.setCancelLoading(false);

  // Enough pixels that the pass is mostly still counting when the flag goes up. A pass that
  // ended first (this thread never saw it run, or raised the flag as it ended) is tried again
  // over the black snapshot, a bounded number of times.
  constexpr uint64_t kSide = 2048;
  const auto white = imageOf(kSide, kSide, std::vector<uint16_t>(kSide * kSide * 3, 65535));
  bool cancelledWhileCounting = false;
  for (int attempt = 0; attempt < 100 && !cancelledWhileCounting; ++attempt) {
    histogram.setCancelLoading(false);
    histogram.setBuffer(imageOf(1, 1, {0, 0, 0}));
    histogram.update();
    histogram.setBuffer(white);
    std::atomic<bool> ended = false;
    std::thread pass([&] {
      histogram.update();
      ended = true;
    });
    while (!histogram.isUpdating() && !ended) std::this_thread::yield();
    histogram.setCancelLoading(true);
    pass.join();
    // A pass the flag reached while it ran stays updating.
    cancelledWhileCounting = histogram.isUpdating();
  }
  ASSERT_TRUE(cancelledWhileCounting);
  EXPECT_EQ(counted(histogram, 1)[0], 1u);  // the snapshot of the last complete pass
  histogram.setCancelLoading(false);
  EXPECT_TRUE(histogram.isUpdating());
  histogram.update();
  EXPECT_FALSE(histogram.isUpdating());
  EXPECT_EQ(counted(histogram, 1)[0], kSide * kSide);
}

TEST(HistogramTest, AShortBufferOrNoBufferCountsNothing) {
  QVHistogram histogram;
  histogram.setBuffer(imageOf(2, 2, {65535, 65535, 65535}));  // 4 pixels claimed, 1 there
  histogram.update();
  EXPECT_EQ(histogram.totalPixels(), 0u);
  EXPECT_EQ(counted(histogram, 1)[255], 0u);
  histogram.setBuffer(imageOf(1, 1, {65535, 65535, 65535}));
  histogram.update();
  EXPECT_EQ(counted(histogram, 1)[255], 3u);
  histogram.setBuffer(nullptr);
  histogram.update();
  EXPECT_EQ(counted(histogram, 1)[255], 0u);
  // A size whose sample count overflows 64 bits is no buffer either.
  histogram.setBuffer(imageOf(uint64_t(1) << 32, uint64_t(1) << 32, {1, 2, 3}));
  EXPECT_EQ(histogram.totalPixels(), 0u);
}

}  // namespace
