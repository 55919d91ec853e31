// The methods that render a Bayer plane as grey, together: each develops a kit-made raw
// through the decoder and the dispatcher to R = G = B, and gives the same bytes on any number
// of processors.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "demosaic/demosaic_dispatch.h"
#include "platform/dispatch/cpu_count.h"
#include "tests/demosaic/kit_raw_record.h"
#include "tests/support/demosaic_record.h"
#include "tests/support/mosaic.h"
#include "tests/support/synthetic_dng.h"
#include "tests/support/temp_file.h"

namespace {

std::vector<int> grey_codes() {
  std::vector<int> codes = {400, 410, 420, 550, 551, 552};
  for (int code = 510; code <= 522; ++code) codes.push_back(code);
  return codes;
}

TEST(GreyMethods, DevelopAKitMadeBayerDngToGrey) {
  test_support::SyntheticDngOptions options;
  options.black = 64;
  options.white = 4095;
  const test_support::RgbImage chart =
      test_support::make_chart(test_support::Chart::kSoftPatches, 96, 80, 255);
  const test_support::TempFile file(test_support::write_synthetic_dng(chart, options), ".dng");
  kit_raw::RecordHandle info = kit_raw::open_kit_raw(file.path());
  ASSERT_NE(info->img_pix, nullptr);
  ASSERT_EQ(info->use_bag_interpolation, 1);
  for (int code : grey_codes()) {
    ASSERT_EQ(demosaic_dispatch(info.get(), code), kStatusSuccess) << code;
    EXPECT_EQ(info->demosaicType, code);
    const uint64_t samples = info->img_pix_size / 2;
    uint64_t sum = 0;
    for (uint64_t i = 0; i < samples; i += 3) {
      const uint16_t* pixel = info->img_pix + i;
      ASSERT_TRUE(pixel[0] == pixel[1] && pixel[1] == pixel[2]) << code << " at " << i / 3;
      sum += pixel[1];
    }
    EXPECT_GT(sum, 64 * samples / 3) << code << ": the chart shows above black";
  }
}

TEST(GreyMethods, SameBytesOnOneAndEightProcessors) {
  // Tall enough for several bands and several deconvolution tiles; odd sides.
  std::mt19937 random(17);
  std::vector<uint16_t> plane(301 * 561);
  for (uint16_t& v : plane) v = static_cast<uint16_t>(random() % 4096);
  for (int code : grey_codes()) {
    test_support::DemosaicRecord one(plane, 301, 561, {3, 4, 1, 6});
    one.info.filters = 0x16161616;
    one.info.levels.final_maximum = 4095;
    one.info.levels.final_black = 64;
    test_support::DemosaicRecord eight = one;
    {
      dispatch::ScopedCpuCount cpus(1);
      ASSERT_EQ(demosaic_dispatch(&one.info, code), kStatusSuccess) << code;
    }
    dispatch::ScopedCpuCount cpus(8);
    ASSERT_EQ(demosaic_dispatch(&eight.info, code), kStatusSuccess) << code;
    EXPECT_EQ(one.out, eight.out) << code;
  }
}

}  // namespace
