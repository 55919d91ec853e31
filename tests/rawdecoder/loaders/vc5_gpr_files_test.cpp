// The real GoPro files: identification chooses the VC-5 loader, the stream decodes to the
// record's size and the mosaic reads as a photograph (no flat or noise planes, colour means in
// the ratios of a daylight scene), the same on one and on eight processors.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/dispatch/cpu_count.h"
#include "rawdecoder/load_raw_image.h"
#include "rawdecoder/loaders/vc5_loader.h"
#include "tests/rawdecoder/loaders/libraw_reference.h"
#include "tests/support/test_paths.h"

namespace {

using loader_tests::IdentifiedDng;

// Statistics of one CFA colour: mean, spread, and the mean step to the same colour two
// columns on (small against the spread in a photograph, near it in noise).
struct ColourStats {
  double mean = 0, deviation = 0, step = 0;
};

ColourStats colour_stats(const std::vector<uint16_t>& cfa, int width, int height, int row0,
                         int column0) {
  double sum = 0, squares = 0, steps = 0;
  uint64_t count = 0, step_count = 0;
  for (int r = row0; r < height; r += 2) {
    for (int c = column0; c < width; c += 2) {
      const double v = cfa[size_t(r) * size_t(width) + size_t(c)];
      sum += v;
      squares += v * v;
      ++count;
      if (c + 2 < width) {
        steps += std::abs(v - cfa[size_t(r) * size_t(width) + size_t(c + 2)]);
        ++step_count;
      }
    }
  }
  ColourStats s;
  s.mean = sum / double(count);
  s.deviation = std::sqrt(std::max(0.0, squares / double(count) - s.mean * s.mean));
  s.step = steps / double(step_count);
  return s;
}

class GprFiles : public ::testing::TestWithParam<std::string> {};

TEST_P(GprFiles, DecodeToAPhotographOnAnyProcessorCount) {
  OR_REQUIRE_SAMPLE(path, "camera/" + GetParam());
  std::vector<uint16_t> mosaics[2];
  for (int run = 0; run < 2; ++run) {
    const dispatch::ScopedCpuCount cpus(run == 0 ? 1 : 8);
    IdentifiedDng gpr(path);
    ASSERT_TRUE(gpr.opened());
    ASSERT_EQ(gpr->load_raw, load_vc5_raw);
    ASSERT_TRUE(gpr.load(gpr->load_raw));
    ASSERT_EQ(gpr->error_code, 0);
    mosaics[run] = gpr.cfa();
    if (run == 1) continue;
    const int width = gpr->geometry.raw_width, height = gpr->geometry.raw_height;
    // The mosaic's 2 x 2 cell: colour codes 0 red, 1 and 3 green, 2 blue.
    double means[4] = {};
    for (int cell = 0; cell < 4; ++cell) {
      const int r = cell / 2, c = cell % 2;
      const ColourStats s = colour_stats(mosaics[run], width, height, r, c);
      const uint32_t colour = (gpr->filters >> (((r << 1) | c) << 1)) & 3;
      means[colour] += s.mean / (colour == 1 || colour == 3 ? 2 : 1);
      EXPECT_GT(s.deviation, 0.02 * gpr->levels.maximum) << "flat plane " << cell;
      EXPECT_LT(s.step, 0.5 * s.deviation) << "noise plane " << cell;
      EXPECT_GT(s.mean, gpr->levels.black) << cell;
      EXPECT_LT(s.mean, 0.9 * gpr->levels.maximum) << cell;
    }
    const double green = means[1] + means[3];
    EXPECT_GT(green / means[0], 1.0);
    EXPECT_LT(green / means[0], 4.0);
    EXPECT_GT(green / means[2], 1.0);
    EXPECT_LT(green / means[2], 4.0);
  }
  EXPECT_TRUE(mosaics[0] == mosaics[1]);
}

// The record a load leaves behind (its levels mapped to 16 bits by the GainMap opcodes) is the
// one an open document keeps and the next load starts from: that load must read the stream at
// the file's own bit depth again.
TEST_P(GprFiles, ALoadOnTheRecordOfAnEarlierLoadGivesTheSameMosaic) {
  OR_REQUIRE_SAMPLE(path, "camera/" + GetParam());
  IdentifiedDng gpr(path);
  ASSERT_TRUE(gpr.opened());
  const int32_t fileBlack = gpr->levels.black, fileWhite = gpr->levels.maximum;
  // The whole load, as the engine runs it, with its level steps after the loader.
  const LoadRawFn wholeLoad = [](_QVImageInfo* info) {
    load_raw_image(info->file_path_weak_ptr, info);
  };
  ASSERT_TRUE(gpr.load(wholeLoad));
  ASSERT_EQ(gpr->error_code, 0);
  const std::vector<uint16_t> first = gpr.cfa();
  const LevelFields levels = gpr->levels;
  ASSERT_TRUE(gpr.load(wholeLoad));
  ASSERT_EQ(gpr->error_code, 0);
  EXPECT_TRUE(gpr.cfa() == first);
  EXPECT_EQ(gpr->levels.black, levels.black);
  EXPECT_EQ(gpr->levels.maximum, levels.maximum);
  EXPECT_EQ(gpr->levels.final_maximum, levels.final_maximum);
  EXPECT_EQ(gpr->levels.original_black, fileBlack);
  EXPECT_EQ(gpr->levels.original_maximum, fileWhite);
}

INSTANTIATE_TEST_SUITE_P(Samples, GprFiles,
                         ::testing::Values("gopro_hero7.gpr", "gopro_fusion.gpr"),
                         [](const auto& param_info) {
                           return param_info.param.substr(6, param_info.param.size() - 10);
                         });

}  // namespace
