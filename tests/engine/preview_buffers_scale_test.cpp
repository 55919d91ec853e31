#include "engine/preview_buffers_scale.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

#include "platform/dispatch/cpu_count.h"

namespace {

// Packed interleaved RGB, `width` x `height`.
struct Rgb48 {
  uint64_t width = 0, height = 0;
  std::vector<uint16_t> samples;
};

Rgb48 scaled(const Rgb48& source, uint64_t width, uint64_t height) {
  Rgb48 out{width, height, std::vector<uint16_t>(width * height * 3, 0)};
  scale_rgb48_buffer(source.samples.data(), source.width, source.height, source.width * 6,
                     out.samples.data(), width, height, width * 6);
  return out;
}

// One row of grey pixels (all three samples alike).
Rgb48 grey_row(std::vector<uint16_t> values) {
  Rgb48 image{values.size(), 1, {}};
  for (uint16_t v : values) image.samples.insert(image.samples.end(), {v, v, v});
  return image;
}

Rgb48 noise(uint64_t width, uint64_t height, uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> sample(0, 65535);
  Rgb48 image{width, height, std::vector<uint16_t>(width * height * 3)};
  for (uint16_t& s : image.samples) s = static_cast<uint16_t>(sample(random));
  return image;
}

TEST(ScaleRgb48Buffer, KnownAnswersAlongARow) {
  const struct {
    const char* what;
    std::vector<uint16_t> source;
    std::vector<uint16_t> want;
  } cases[] = {
      {"halving averages pairs", {100, 300, 1000, 2000}, {200, 1500}},
      // Steps of 1.5 pixels: the middle pixel gives half of itself to each side.
      {"a third off weighs the shared pixel by half", {300, 600, 1200}, {400, 1000}},
      // Positions -0.25 (held at the edge), 0.25, 0.75 and 1.25 (held) between the centres.
      {"doubling interpolates between centres", {1000, 2000}, {1000, 1250, 1750, 2000}},
      {"the same size copies", {7, 65535, 0}, {7, 65535, 0}},
      {"one pixel from many is their mean", {0, 65535, 65535, 65535}, {49151}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Rgb48 out = scaled(grey_row(c.source), c.want.size(), 1);
    EXPECT_EQ(out.samples, grey_row(c.want).samples);
  }
}

TEST(ScaleRgb48Buffer, ShrinkingTwoByTwoAveragesEachBlockPerChannel) {
  // 4 x 2 pixels into 2 x 1: each output pixel is its 2 x 2 block's mean, channel by channel.
  Rgb48 source{4, 2, {}};
  source.samples = {0,   10,  20,  100, 110, 120, 4000, 0, 8, 4000, 0, 8,  //
                    200, 210, 220, 300, 310, 320, 0,    4, 0, 8,    4, 0};
  const Rgb48 out = scaled(source, 2, 1);
  EXPECT_EQ(out.samples, (std::vector<uint16_t>{150, 160, 170, 2002, 2, 4}));
}

TEST(ScaleRgb48Buffer, KeepsFlatImagesFlatAndTheMeanOfAnyImage) {
  const struct {
    uint64_t fromWidth, fromHeight, toWidth, toHeight;
  } cases[] = {{547, 365, 68, 46}, {97, 61, 30, 19}, {40, 30, 121, 91}, {64, 48, 64, 48}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fromWidth << "x" << c.fromHeight << " to " << c.toWidth
                                    << "x" << c.toHeight);
    Rgb48 flat{c.fromWidth, c.fromHeight, {}};
    for (uint64_t i = 0; i < c.fromWidth * c.fromHeight; ++i)
      flat.samples.insert(flat.samples.end(), {65535, 1234, 1});
    const Rgb48 out = scaled(flat, c.toWidth, c.toHeight);
    for (uint64_t i = 0; i < c.toWidth * c.toHeight; ++i) {
      ASSERT_EQ(out.samples[i * 3], 65535);
      ASSERT_EQ(out.samples[i * 3 + 1], 1234);
      ASSERT_EQ(out.samples[i * 3 + 2], 1);
    }
    if (c.toWidth > c.fromWidth) continue;  // enlarging interpolates; it does not keep sums
    // Shrinking spreads every source pixel over the output by its share: the mean stays.
    const Rgb48 random = noise(c.fromWidth, c.fromHeight, 7);
    const Rgb48 shrunk = scaled(random, c.toWidth, c.toHeight);
    const auto mean = [](const Rgb48& image) {
      return std::accumulate(image.samples.begin(), image.samples.end(), 0.0) /
             static_cast<double>(image.samples.size());
    };
    EXPECT_NEAR(mean(shrunk), mean(random), 0.5);
  }
}

TEST(ScaleRgb48Buffer, ReadsARegionThroughTheSourceRowBytes) {
  // The visible-rectangle preview scales a region of the full source in place.
  const Rgb48 whole = noise(50, 40, 11);
  const uint64_t left = 7, top = 5, width = 31, height = 23;
  Rgb48 region{width, height, {}};
  for (uint64_t y = 0; y < height; ++y) {
    const auto row = whole.samples.begin() + static_cast<std::ptrdiff_t>(((top + y) * 50 + left) * 3);
    region.samples.insert(region.samples.end(), row, row + static_cast<std::ptrdiff_t>(width * 3));
  }
  std::vector<uint16_t> out(10 * 8 * 3);
  scale_rgb48_buffer(whole.samples.data() + (top * 50 + left) * 3, width, height, 50 * 6,
                     out.data(), 10, 8, 10 * 6);
  EXPECT_EQ(out, scaled(region, 10, 8).samples);
}

TEST(ScaleRgb48Buffer, GivesTheSameBitsOnOneAndOnEightProcessors) {
  const Rgb48 source = noise(613, 409, 3);
  Rgb48 one, eight;
  {
    dispatch::ScopedCpuCount cpus(1);
    one = scaled(source, 117, 79);
  }
  {
    dispatch::ScopedCpuCount cpus(8);
    eight = scaled(source, 117, 79);
  }
  EXPECT_EQ(one.samples, eight.samples);
}

TEST(ScaleRgb48Buffer, WritesNothingForAnEmptySize) {
  const Rgb48 source = grey_row({1, 2, 3});
  std::vector<uint16_t> out(3, 99);
  scale_rgb48_buffer(source.samples.data(), 3, 1, 18, out.data(), 0, 1, 0);
  scale_rgb48_buffer(source.samples.data(), 0, 1, 18, out.data(), 1, 1, 6);
  scale_rgb48_buffer(nullptr, 3, 1, 18, out.data(), 1, 1, 6);
  EXPECT_EQ(out, (std::vector<uint16_t>{99, 99, 99}));
}

}  // namespace
