#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "platform/dispatch/cpu_count.h"
#include "platform/dng/dng_errors.h"
#include "platform/dng/dng_host.h"
#include "platform/dng/dng_image.h"
#include "platform/dng/dng_lens_opcodes.h"
#include "platform/dng/dng_negative.h"
#include "platform/dng/dng_opcode.h"
#include "platform/dng/dng_opcode_list.h"
#include "platform/dng/dng_stream.h"
#include "platform/dng/dng_tag_types.h"
#include "tests/platform/dng/dng_test_files.h"

namespace {

using dng_test::OpcodeListWriter;

class OpcodeTest : public testing::Test {
 protected:
  // A rows x cols image of `planes` planes, every sample `value`.
  void make_image(uint32_t rows, uint32_t cols, uint32_t planes, uint16_t value) {
    image_ = std::make_unique<dng_simple_image>(dng_rect(rows, cols), planes, ttShort,
                                                DefaultMemoryAllocator());
    std::vector<uint16_t> fill(uint64_t{rows} * cols * planes, value);
    image_->Put(dng_pixel_buffer(dng_rect(rows, cols), 0, planes, ttShort, fill.data()));
  }
  uint16_t& at(int32_t r, int32_t c, uint32_t p = 0) {
    return *const_cast<dng_pixel_buffer&>(image_->Buffer()).DirtyPixel_T<uint16_t>(r, c, p);
  }
  void parse(const std::vector<uint8_t>& bytes) {
    dng_stream stream(bytes.data(), bytes.size());
    list_ = std::make_unique<dng_opcode_list>(2);
    list_->Parse(host_, stream, static_cast<uint32_t>(bytes.size()), 0);
  }
  // Parses and applies every opcode that asks to be applied.
  void apply(const OpcodeListWriter& writer) {
    parse(writer.bytes());
    for (uint32_t i = 0; i < list_->Count(); ++i) {
      dng_opcode& opcode = list_->Entry(i);
      if (opcode.IsNOP()) continue;
      if (opcode.AboutToApply(host_, *negative_, image_->Bounds(), image_->Planes())) {
        opcode.Apply(host_, *negative_, *image_);
      }
    }
  }
  dng_error_code apply_error(const OpcodeListWriter& writer) {
    try {
      apply(writer);
    } catch (const dng_exception& e) {
      return e.ErrorCode();
    }
    return dng_error_none;
  }

  dng_host host_;
  std::unique_ptr<dng_negative> negative_ = dng_negative::Make(host_);
  std::unique_ptr<dng_simple_image> image_;
  std::unique_ptr<dng_opcode_list> list_;
};

uint16_t scaled(uint16_t v, double factor) {
  return static_cast<uint16_t>(std::lround(std::clamp(v / 65535.0 * factor, 0.0, 1.0) * 65535.0));
}

TEST_F(OpcodeTest, MapTableOnPitchedRowsColumnsAndOnePlane) {
  make_image(4, 6, 3, 2);
  at(1, 1, 1) = 9;  // beyond the table: takes its last entry
  OpcodeListWriter w;
  w.begin(dngOpcode_MapTable).put_area(1, 1, 4, 6, 1, 1, 2, 2).put_u32(4);
  for (uint16_t v : {100, 101, 102, 103}) w.put_u16(v);
  apply(w);
  EXPECT_EQ(at(1, 1, 1), 103);
  EXPECT_EQ(at(1, 3, 1), 102);
  EXPECT_EQ(at(3, 5, 1), 102);
  EXPECT_EQ(at(2, 1, 1), 2);  // off the row pitch
  EXPECT_EQ(at(1, 2, 1), 2);  // off the column pitch
  EXPECT_EQ(at(1, 1, 0), 2);  // another plane
  EXPECT_EQ(at(0, 1, 1), 2);  // above the area
}

// Two of three planes, every other column of every other row: each selected sample is mapped
// once (a second pass would add 2), nothing else moves.
TEST_F(OpcodeTest, MapTableTouchesEachSelectedSampleOfSeveralPlanesOnce) {
  make_image(5, 7, 3, 0);
  for (int32_t r = 0; r < 5; ++r) {
    for (int32_t c = 0; c < 7; ++c) {
      for (uint32_t p = 0; p < 3; ++p) at(r, c, p) = static_cast<uint16_t>(100 * r + 10 * c + p);
    }
  }
  OpcodeListWriter w;
  w.begin(dngOpcode_MapTable).put_area(1, 2, 5, 7, 1, 2, 2, 2).put_u32(1000);
  for (uint32_t v = 0; v < 1000; ++v) w.put_u16(static_cast<uint16_t>(v + 1));
  apply(w);
  for (int32_t r = 0; r < 5; ++r) {
    for (int32_t c = 0; c < 7; ++c) {
      for (uint32_t p = 0; p < 3; ++p) {
        const bool selected = r >= 1 && (r - 1) % 2 == 0 && c >= 2 && (c - 2) % 2 == 0 && p >= 1;
        const int expected = 100 * r + 10 * c + static_cast<int>(p) + (selected ? 1 : 0);
        EXPECT_EQ(at(r, c, p), expected) << r << " " << c << " " << p;
      }
    }
  }
}

TEST_F(OpcodeTest, MapPolynomialClipsToTheRange) {
  make_image(1, 3, 1, 0);
  at(0, 0) = 0;
  at(0, 1) = 30000;
  at(0, 2) = 65535;
  OpcodeListWriter w;  // y = 0.25 + 1.5 x
  w.begin(dngOpcode_MapPolynomial).put_area(0, 0, 1, 3).put_u32(1).put_f64(0.25).put_f64(1.5);
  apply(w);
  EXPECT_EQ(at(0, 0), 16384);  // 0.25 x 65535 = 16383.75
  EXPECT_EQ(at(0, 1), 61384);  // (0.25 + 1.5 x 30000 / 65535) x 65535 = 61383.75
  EXPECT_EQ(at(0, 2), 65535);
}

// The table behind the polynomial is built on as many processors as there are; every 16-bit
// value must come out the same on one and on eight, and a rising polynomial must give a table
// that never falls (an entry left out would read 0).
TEST_F(OpcodeTest, MapPolynomialTableIsTheSameOnOneAndEightProcessors) {
  OpcodeListWriter w;  // y = 0.1 + 0.5 x + 0.4 x^2
  w.begin(dngOpcode_MapPolynomial).put_area(0, 0, 256, 256).put_u32(2);
  w.put_f64(0.1).put_f64(0.5).put_f64(0.4);
  std::vector<uint16_t> mapped[2];
  for (int run = 0; run < 2; ++run) {
    dispatch::ScopedCpuCount cpus(run == 0 ? 1 : 8);
    make_image(256, 256, 1, 0);
    for (int32_t v = 0; v < 65536; ++v) at(v / 256, v % 256) = static_cast<uint16_t>(v);
    apply(w);
    for (int32_t v = 0; v < 65536; ++v) mapped[run].push_back(at(v / 256, v % 256));
  }
  EXPECT_EQ(mapped[0], mapped[1]);
  EXPECT_EQ(mapped[1].front(), 6554);  // 0.1 x 65535 = 6553.5
  EXPECT_EQ(mapped[1].back(), 65535);
  EXPECT_TRUE(std::is_sorted(mapped[1].begin(), mapped[1].end()));
}

TEST_F(OpcodeTest, IdentityPolynomialIsANoOp) {
  OpcodeListWriter w;
  w.begin(dngOpcode_MapPolynomial).put_area(0, 0, 1, 1).put_u32(2).put_f64(0).put_f64(1).put_f64(0);
  parse(w.bytes());
  EXPECT_TRUE(list_->Entry(0).IsNOP());
}

TEST_F(OpcodeTest, PerRowAndPerColumnDeltasAndScales) {
  make_image(4, 4, 1, 20000);
  OpcodeListWriter w;
  w.begin(dngOpcode_DeltaPerRow)
      .put_area(0, 0, 4, 4, 0, 1, 2, 1)
      .put_u32(2)
      .put_f32(0.1f)
      .put_f32(-0.5f);
  w.begin(dngOpcode_ScalePerColumn).put_area(0, 0, 4, 4).put_u32(4);
  for (float s : {1.0f, 2.0f, 0.5f, 4.0f}) w.put_f32(s);
  apply(w);
  const uint16_t row0 = static_cast<uint16_t>(std::lround((20000 / 65535.0 + 0.1) * 65535.0));
  EXPECT_EQ(at(0, 0), row0);
  EXPECT_EQ(at(1, 0), 20000);  // off the row pitch
  EXPECT_EQ(at(2, 0), 0);      // 20000 / 65535 - 0.5 clips to 0
  EXPECT_EQ(at(1, 1), scaled(20000, 2));
  EXPECT_EQ(at(1, 2), scaled(20000, 0.5));
  EXPECT_EQ(at(1, 3), 65535);
  EXPECT_EQ(at(0, 1), scaled(row0, 2));
}

TEST_F(OpcodeTest, PerLineOpcodeWithTooFewValuesIsBadFormat) {
  OpcodeListWriter w;
  w.begin(dngOpcode_DeltaPerColumn)
      .put_area(0, 0, 4, 4)
      .put_u32(3)
      .put_f32(0)
      .put_f32(0)
      .put_f32(0);
  make_image(4, 4, 1, 0);
  EXPECT_EQ(apply_error(w), dng_error_bad_format);
}

TEST_F(OpcodeTest, GainMapInterpolatesAtPixelCentresAndHoldsItsEdges) {
  make_image(2, 4, 1, 20000);
  OpcodeListWriter w;
  // Two points across the image (columns at 0 and 1), one row: gains 1 and 2.
  w.begin(dngOpcode_GainMap).put_area(0, 0, 2, 4).put_u32(1).put_u32(2);
  w.put_f64(1.0).put_f64(1.0).put_f64(0.0).put_f64(0.0).put_u32(1).put_f32(1.0f).put_f32(2.0f);
  apply(w);
  for (int32_t c = 0; c < 4; ++c) {
    EXPECT_EQ(at(1, c), scaled(20000, 1.0 + (c + 0.5) / 4.0)) << c;
  }
}

// 2^31 points down, across and in planes: a product that wraps to 0 in 64 bits must not pass
// for a map that needs no gains.
TEST_F(OpcodeTest, GainMapWhoseSizeWrapsIsRefused) {
  make_image(2, 2, 1, 0);
  OpcodeListWriter w;
  w.begin(dngOpcode_GainMap).put_area(0, 0, 2, 2).put_u32(0x80000000u).put_u32(0x80000000u);
  w.put_f64(1.0).put_f64(1.0).put_f64(0.0).put_f64(0.0).put_u32(0x80000000u).put_f32(1.0f);
  EXPECT_EQ(apply_error(w), dng_error_bad_format);
}

TEST_F(OpcodeTest, GainMapBeyondItsGridTakesTheNearestPoints) {
  make_image(4, 1, 1, 10000);
  OpcodeListWriter w;  // rows at 0.5 and 0.75 only
  w.begin(dngOpcode_GainMap).put_area(0, 0, 4, 1).put_u32(2).put_u32(1);
  w.put_f64(0.25).put_f64(1.0).put_f64(0.5).put_f64(0.0).put_u32(1).put_f32(2.0f).put_f32(3.0f);
  apply(w);
  EXPECT_EQ(at(0, 0), scaled(10000, 2.0));  // centre 0.125
  EXPECT_EQ(at(1, 0), scaled(10000, 2.0));  // 0.375
  EXPECT_EQ(at(2, 0), scaled(10000, 2.5));  // 0.625
  EXPECT_EQ(at(3, 0), scaled(10000, 3.0));  // 0.875
}

TEST_F(OpcodeTest, FixBadPixelsConstantAveragesGoodNeighboursOfTheSameColour) {
  make_image(8, 8, 1, 1000);
  // Phase 0: red at (0, 0), greens where row + column is odd.
  at(0, 2) = 100;
  at(2, 0) = 200;
  at(2, 4) = 300;
  at(4, 2) = 401;
  at(2, 2) = 0;  // bad red
  at(3, 4) = 0;  // bad green, next to the bad red's diagonal neighbours
  at(2, 3) = 50;
  at(2, 5) = 70;
  at(4, 3) = 90;
  at(4, 5) = 0;  // bad too: left out of (3, 4)'s mean
  OpcodeListWriter w;
  w.begin(dngOpcode_FixBadPixelsConstant).put_u32(0).put_u32(0);
  apply(w);
  EXPECT_EQ(at(2, 2), 250);  // (100 + 200 + 300 + 401) / 4 = 250.25
  EXPECT_EQ(at(3, 4), 70);   // (50 + 70 + 90) / 3
}

TEST_F(OpcodeTest, FixBadPixelsListRepairsPointsAndRectangles) {
  make_image(6, 8, 1, 500);
  for (int32_t r = 0; r < 6; ++r) at(r, 5) = 9000;  // a bad column
  at(1, 1) = 7;
  for (int32_t r = 0; r < 6; ++r) at(r, 3) = static_cast<uint16_t>(600 + r);
  OpcodeListWriter w;
  w.begin(dngOpcode_FixBadPixelsList).put_u32(1).put_u32(1).put_u32(1);
  w.put_u32(1).put_u32(1);                        // point (1, 1)
  w.put_u32(0).put_u32(5).put_u32(6).put_u32(6);  // column 5
  apply(w);
  EXPECT_EQ(at(1, 1), 500);                  // phase 1 makes (1, 1) green: four diagonal 500s
  EXPECT_EQ(at(2, 5), (602 + 500 + 1) / 2);  // not green: (2, 3) and (2, 7)
  EXPECT_EQ(at(2, 3), 602);
}

TEST_F(OpcodeTest, BadPixelOpcodesNeedOnePlane) {
  make_image(4, 4, 3, 0);
  OpcodeListWriter w;
  w.begin(dngOpcode_FixBadPixelsConstant).put_u32(0).put_u32(0);
  EXPECT_EQ(apply_error(w), dng_error_bad_format);
}

TEST_F(OpcodeTest, TrimBoundsShrinksTheImage) {
  make_image(10, 10, 1, 0);
  OpcodeListWriter w;
  w.begin(dngOpcode_TrimBounds).put_u32(2).put_u32(3).put_u32(8).put_u32(20);
  apply(w);
  EXPECT_EQ(image_->Bounds(), dng_rect(2, 3, 8, 10));
}

TEST_F(OpcodeTest, NewerOrUnknownOpcodesAreSkippedOnlyWhenOptional) {
  make_image(2, 2, 1, 0);
  struct Case {
    uint32_t id;
    uint32_t flags;
    uint32_t version;
    dng_error_code expected;
  };
  for (const Case& c :
       {Case{99, dng_opcode::kFlag_Optional, 0x01040000, dng_error_none},
        Case{99, 0, 0x01040000, dng_error_bad_format},
        Case{dngOpcode_TrimBounds, dng_opcode::kFlag_Optional, 0x01080000, dng_error_none},
        Case{dngOpcode_TrimBounds, 0, 0x01080000, dng_error_bad_format}}) {
    OpcodeListWriter w;
    w.begin(c.id, c.flags, c.version).put_u32(0).put_u32(0).put_u32(1).put_u32(1);
    EXPECT_EQ(apply_error(w), c.expected) << c.id << " " << c.flags;
    EXPECT_EQ(image_->Bounds(), dng_rect(2u, 2u));
  }
}

TEST_F(OpcodeTest, MalformedListsAreRefused) {
  OpcodeListWriter good;
  good.begin(dngOpcode_MapTable).put_area(0, 0, 1, 1).put_u32(2).put_u16(1).put_u16(2);
  std::vector<uint8_t> bytes = good.bytes();
  const auto error = [&](std::vector<uint8_t> b) {
    try {
      parse(b);
    } catch (const dng_exception& e) {
      return e.ErrorCode();
    }
    return dng_error_none;
  };
  EXPECT_EQ(error(bytes), dng_error_none);
  std::vector<uint8_t> counted = bytes;
  counted[3] = 9;  // nine opcodes claimed
  EXPECT_EQ(error(counted), dng_error_bad_format);
  std::vector<uint8_t> cut = bytes;
  cut.resize(cut.size() - 1);  // parameters run past the list
  EXPECT_EQ(error(cut), dng_error_bad_format);
  std::vector<uint8_t> short_table = bytes;
  short_table[4 + 16 + 32 + 3] = 3;  // three table entries claimed, two given
  EXPECT_NE(error(short_table), dng_error_none);
}

// A list may hold an opcode with no parameter bytes: an optional unknown one is skipped, one
// that needs parameters is refused.
TEST_F(OpcodeTest, OpcodesWithoutParametersAreSkippedOrRefused) {
  make_image(2, 2, 1, 0);
  struct Case {
    uint32_t id;
    uint32_t flags;
    dng_error_code expected;
  };
  for (const Case& c :
       {Case{99, dng_opcode::kFlag_Optional, dng_error_none}, Case{99, 0, dng_error_bad_format},
        Case{dngOpcode_TrimBounds, dng_opcode::kFlag_Optional, dng_error_end_of_file},
        Case{dngOpcode_MapTable, 0, dng_error_end_of_file}}) {
    OpcodeListWriter w;
    w.begin(c.id, c.flags);
    EXPECT_EQ(apply_error(w), c.expected) << c.id << " " << c.flags;
    EXPECT_EQ(image_->Bounds(), dng_rect(2u, 2u));
  }
}

TEST_F(OpcodeTest, LensOpcodesCarryTheirParametersButAreNotAppliedHere) {
  OpcodeListWriter w;
  w.begin(dngOpcode_WarpRectilinear).put_u32(1);
  for (double k : {1.0, -0.1, 0.02, 0.0, 0.001, 0.002, 0.45, 0.55}) w.put_f64(k);
  w.begin(dngOpcode_FixVignetteRadial);
  for (double k : {0.0, 0.0, 0.0, 0.0, 0.0, 0.5, 0.5}) w.put_f64(k);
  parse(w.bytes());
  auto& warp = dynamic_cast<dng_opcode_WarpRectilinear&>(list_->Entry(0));
  ASSERT_EQ(warp.fPlanes.size(), 1u);
  EXPECT_EQ(warp.fPlanes[0].radial[1], -0.1);
  EXPECT_EQ(warp.fPlanes[0].tangential[1], 0.002);
  EXPECT_EQ(warp.fCenterX, 0.45);
  EXPECT_TRUE(list_->Entry(1).IsNOP());
  make_image(2, 2, 1, 0);
  try {
    warp.Apply(host_, *negative_, *image_);
    FAIL() << "applied";
  } catch (const dng_exception& e) {
    EXPECT_EQ(e.ErrorCode(), dng_error_not_yet_implemented);
  }
}

}  // namespace
