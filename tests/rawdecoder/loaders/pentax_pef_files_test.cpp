// Kit-made PEF files through the open entry and the loader identification chose, against the
// samples they were made of and against LibRaw's unpacker; multi-shot sets merged.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rawdecoder/loaders/loader_frame.h"
#include "rawdecoder/loaders/packed_loaders.h"
#include "rawdecoder/loaders/pentax_loaders.h"
#include "tests/rawdecoder/loaders/kit_file_checks.h"
#include "tests/rawdecoder/loaders/libraw_reference.h"
#include "tests/rawdecoder/pentax_pef_fixture.h"
#include "tests/support/temp_file.h"

namespace {

using loader_tests::IdentifiedDng;
using loader_tests::LibRawFrame;
using loader_tests::unpack_with_libraw;
using pentax_fixtures::ByteOrder;
using pentax_fixtures::MultiShot;
using pentax_fixtures::PefCoding;
using pentax_fixtures::PefSpec;

struct PefCase {
  std::string name;
  std::string model;
  PefCoding coding;
  uint16_t bits;
  int32_t width, height;
  ByteOrder order;
  LoadRawFn loader;
};

PefSpec spec_of(const PefCase& c) {
  PefSpec spec;
  spec.model = c.model;
  spec.coding = c.coding;
  spec.bits = c.bits;
  spec.width = c.width;
  spec.height = c.height;
  spec.order = c.order;
  return spec;
}

class KitPefFiles : public ::testing::TestWithParam<PefCase> {};

TEST_P(KitPefFiles, DecodeToTheirSamplesAndToLibRawsSamples) {
  const PefCase& c = GetParam();
  const PefSpec spec = spec_of(c);
  loader_tests::expect_kit_file_decodes(pentax_fixtures::write_pef(spec), ".PEF", c.loader,
                                        pentax_fixtures::pef_values(spec), spec.width, spec.height,
                                        true);
}

const PefCase kPefCases[] = {
    {"CompressedOddMM", "PENTAX K-5", PefCoding::kCompressed, 14, 25, 23, ByteOrder::big,
     load_pentax_compressed_raw},
    {"CompressedEvenII", "PENTAX K-5", PefCoding::kCompressed, 12, 24, 22, ByteOrder::little,
     load_pentax_compressed_raw},
    {"CompressedNoteRelative", "PENTAX K-3", PefCoding::kCompressed, 14, 72, 36, ByteOrder::big,
     load_pentax_compressed_raw},
    {"Unpacked16Odd", "PENTAX K-5", PefCoding::kUnpacked16, 14, 25, 23, ByteOrder::big,
     load_unpacked_16bit_raw},
};

INSTANTIATE_TEST_SUITE_P(Codings, KitPefFiles, ::testing::ValuesIn(kPefCases),
                         [](const auto& param_info) { return param_info.param.name; });

// Cut in the middle of its raw strip, a file still opens but its load fails with the loader's
// data error: never a partly black picture reported as loaded.
TEST_P(KitPefFiles, CutAtHalfItsDataFailsToLoad) {
  const PefSpec spec = spec_of(GetParam());
  EXPECT_EQ(loader_tests::error_when_cut_at_half(pentax_fixtures::write_pef(spec), ".PEF"),
            kLoaderDataError);
}

// The maker note's levels, balance, ISO and lens identifier reach the record, in both orders.
TEST(KitPefMakerNote, GivesLevelsBalanceAndIso) {
  for (ByteOrder order : {ByteOrder::little, ByteOrder::big}) {
    PefSpec spec;
    spec.order = order;
    const test_support::TempFile file(pentax_fixtures::write_pef(spec), ".PEF");
    IdentifiedDng pef(file.path());
    ASSERT_TRUE(pef.opened());
    EXPECT_FLOAT_EQ(pef->colour.camera_red, 9000.0f / 4096.0f);
    EXPECT_FLOAT_EQ(pef->colour.camera_blue, 6000.0f / 4096.0f);
    EXPECT_FLOAT_EQ(pef->colour.daylight_red, 1.0f);
    EXPECT_FLOAT_EQ(pef->colour.daylight_temperature, 5000.0f);
    EXPECT_EQ(pef->levels.maximum, 15000);
    EXPECT_EQ(pef->metadata.iso_speed[0], 3200u);
    EXPECT_EQ(pef->metadata.lensID[0], 3);
    EXPECT_EQ(pef->metadata.lensID[1], 0xFF);
    EXPECT_EQ(pef->filters, 0x16161616u);
  }
}

// A K-3 pixel-shift set: with the preference on, the four frames give every pixel its own red,
// green and blue (the last row and column see only some frames) and ask for the re-centring;
// with it off, the first frame.
TEST(KitPefPixelShift, FourFramesGiveFullColour) {
  PefSpec spec;
  spec.model = "PENTAX K-3";
  spec.multi_shot = MultiShot::kPixelShift;
  spec.width = 72;
  spec.height = 37;
  const test_support::TempFile file(pentax_fixtures::write_pef(spec), ".PEF");
  IdentifiedDng pef(file.path(), true);
  ASSERT_TRUE(pef.opened());
  ASSERT_EQ(pef->pentax.pentax_raw_type, 7);
  ASSERT_EQ(pef->load_raw, load_pentax_pixel_shift_raw);
  EXPECT_TRUE(pef->dng.is_dng_full_image);
  EXPECT_TRUE(pef->is_pixel_shift_merge);
  ASSERT_TRUE(pef.load(pef->load_raw));
  ASSERT_EQ(pef->error_code, 0);
  EXPECT_EQ(pef->pixel_shift_recentring, PixelShiftRecentring::kPentax);
  const std::vector<uint16_t> rgb = pef.rgb();
  ASSERT_EQ(rgb.size(), size_t(72 * 37 * 3));
  for (int32_t y = 0; y + 1 < spec.height; ++y) {
    for (int32_t x = 0; x + 1 < spec.width; ++x) {
      for (int channel = 0; channel < 3; ++channel) {
        ASSERT_EQ(rgb[(size_t(y) * 72 + size_t(x)) * 3 + size_t(channel)],
                  pentax_fixtures::scene_sample(y, x, channel))
            << y << "," << x << "," << channel;
      }
    }
  }

  IdentifiedDng first(file.path(), false);
  ASSERT_TRUE(first.opened());
  ASSERT_EQ(first->load_raw, load_pentax_multi_shot_first_frame_raw);
  ASSERT_TRUE(first.load(first->load_raw));
  ASSERT_EQ(first->error_code, 0);
  EXPECT_EQ(first.cfa(), pentax_fixtures::pef_values(spec, 0));
}

// An HDR set of 1/250, 1/1000 and 1/4000: the middle frame in the scale of the shortest, so the
// white and black levels rise four times and two stops are added; the last row and column and
// the samples the merge weighs 1 keep the middle frame's values.
TEST(KitPefHdr, MergesIntoTheMiddleFramesScale) {
  PefSpec spec;
  spec.model = "PENTAX K-3";
  spec.multi_shot = MultiShot::kHdr;
  spec.width = 72;
  spec.height = 36;
  const test_support::TempFile file(pentax_fixtures::write_pef(spec), ".PEF");
  IdentifiedDng pef(file.path());
  ASSERT_TRUE(pef.opened());
  ASSERT_EQ(pef->pentax.pentax_raw_type, 6);
  ASSERT_EQ(pef->load_raw, load_pentax_hdr_raw);
  ASSERT_TRUE(pef.load(pef->load_raw));
  ASSERT_EQ(pef->error_code, 0);
  EXPECT_EQ(pef->levels.maximum, 4 * 15000);
  EXPECT_EQ(pef->levels.black, 4 * 64);
  EXPECT_FLOAT_EQ(pef->levels.camera_edr_exp, 2.0f);
  // Frame 1 (time 1000) is the middle exposure.
  const std::vector<uint16_t> middle = pentax_fixtures::pef_values(spec, 1);
  const std::vector<uint16_t> merged = pef.cfa();
  ASSERT_EQ(merged.size(), middle.size());
  for (int32_t r = 0; r < spec.height; ++r) {
    const size_t last = size_t(r) * 72 + 71;
    EXPECT_EQ(merged[last], middle[last]);
  }
  for (int32_t c = 0; c < spec.width; ++c) {
    const size_t at = size_t(spec.height - 1) * 72 + size_t(c);
    EXPECT_EQ(merged[at], middle[at]);
  }
  // The same record loaded again (as an open document is) merges by the levels it was opened
  // with, not the merged ones.
  ASSERT_TRUE(pef.load(pef->load_raw));
  ASSERT_EQ(pef->error_code, 0);
  EXPECT_EQ(pef->levels.maximum, 4 * 15000);
  EXPECT_EQ(pef->levels.black, 4 * 64);
  EXPECT_EQ(pef.cfa(), merged);
}

}  // namespace

namespace {

// An exposure time of 0 would make the ratios 0 and the merged levels infinite: the load fails.
TEST(KitPefHdr, ZeroExposureTimeIsADataError) {
  PefSpec spec;
  spec.model = "PENTAX K-3";
  spec.multi_shot = MultiShot::kHdr;
  spec.width = 72;
  spec.height = 36;
  spec.hdr_times = {0, 1000, 4000};
  const test_support::TempFile file(pentax_fixtures::write_pef(spec), ".PEF");
  IdentifiedDng pef(file.path());
  ASSERT_TRUE(pef.opened());
  ASSERT_EQ(pef->load_raw, load_pentax_hdr_raw);
  ASSERT_TRUE(pef.load(pef->load_raw));
  EXPECT_EQ(pef->error_code, kLoaderDataError);
  EXPECT_EQ(pef->levels.maximum, 15000);
}

}  // namespace
