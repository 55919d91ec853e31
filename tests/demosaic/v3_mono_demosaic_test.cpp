/*
 * Runs the three mono codes on Bayer mosaics and checks the grey they store. V3MonoRecord adds the
 * filter word and the black and white levels to a plane, and demosaiced returns what a code makes
 * of that record. Flat planes pin the stored level; a colour chart then shows that the three
 * channels agree and how much of the output a code fills.
 */
#include "demosaic/v3_mono_demosaic.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "tests/demosaic/dispatched_output.h"
#include "tests/support/demosaic_record.h"
#include "tests/support/mosaic.h"

namespace {

using test_support::CfaLayout;
using test_support::kUnwrittenSample;

constexpr std::array<int, 3> kV3MonoCodes = {400, 410, 420};

struct V3MonoRecord : test_support::DemosaicRecord {
  V3MonoRecord(std::vector<uint16_t> plane, int width, int height, std::array<int, 4> trims,
               uint32_t filters = 0x94949494, int black = 64, int white = 65535)
      : DemosaicRecord(std::move(plane), width, height, trims) {
    info.filters = filters;
    info.levels.final_maximum = white;
    info.levels.final_black = black;
  }
};

TEST(V3MonoDemosaic, FlatMosaicsGiveTheirLevelOrItsRaisedContrast) {
  struct Case {
    uint16_t level;
    int black;
    uint16_t smooth;  // what 420 makes of it: black + (level - black) x 2^(1/3)
  };
  // For 420, level 100 under black 1000 gives 1000 - 900 x 1.26 = -134, stored as 0, and 60000
  // gives about 75579, stored as 65535.
  const Case cases[] = {
      {1000, 64, 1243},  // 64 + 936 x 1.2599211 = 1243.3
      {64, 64, 64},
      {60000, 64, 65535},  // past the 16-bit range
      {100, 1000, 0},      // below black, and below 0 after the contrast
  };
  for (const Case& c : cases) {
    for (CfaLayout layout : test_support::kBayerLayouts) {
      // 410 and 420 smooth and deconvolve the whole plane, so keep it wide of the tiles' edges.
      V3MonoRecord record(std::vector<uint16_t>(70 * 52, c.level), 70, 52, {3, 2, 5, 2},
                          test_support::bayer_filters(layout), c.black);
      for (int code : kV3MonoCodes) {
        // 400 and 410 must return the level itself, even one below black.
        const uint16_t expected = code == 420 ? c.smooth : c.level;
        for (uint16_t v : demosaiced(record, code)) {
          ASSERT_LE(std::abs(int(v) - int(expected)), 1)
              << code << " " << test_support::cfa_layout_name(layout) << " level " << c.level;
        }
      }
    }
  }
}

TEST(V3MonoDemosaic, ColourMosaicsBecomeGreyInTheirOwnAreas) {
  const test_support::RgbImage chart =
      test_support::make_chart(test_support::Chart::kColourWaves, 64, 48, 4095);
  const std::vector<uint16_t> plane = test_support::mosaic(chart, CfaLayout::grbg);
  for (int code : kV3MonoCodes) {
    // Trims of 0: 420 takes them as they stand, 400 and 410 count them as 2.
    const std::vector<uint16_t> out =
        demosaiced(V3MonoRecord(plane, 64, 48, {0, 0, 0, 0},
                                test_support::bayer_filters(CfaLayout::grbg), 0, 4095),
                   code);
    // Trims counted as 2 leave 60 x 44 pixels, packed from the start of the buffer without row
    // gaps: 7920 samples are written, and the tail must keep its fill value.
    const size_t written = code == 420 ? out.size() : size_t(60 * 44 * 3);
    for (size_t i = 0; i < written; i += 3) {
      ASSERT_TRUE(out[i] == out[i + 1] && out[i + 1] == out[i + 2]) << code << " pixel " << i / 3;
    }
    for (size_t i = written; i < out.size(); ++i) ASSERT_EQ(out[i], kUnwrittenSample) << code;
  }
}

}  // namespace
