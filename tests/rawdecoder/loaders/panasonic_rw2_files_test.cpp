// Kit-made RW2 files of every Panasonic format the decoder reads itself, through the open entry
// and the loader identification chose, against the samples they were made of and against
// LibRaw's unpacker; the RW2 tags' levels and balance.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rawdecoder/loaders/loader_frame.h"
#include "rawdecoder/loaders/panasonic_loaders.h"
#include "tests/rawdecoder/loaders/kit_file_checks.h"
#include "tests/rawdecoder/loaders/libraw_reference.h"
#include "tests/rawdecoder/panasonic_rw2_fixture.h"
#include "tests/support/temp_file.h"

namespace {

using loader_tests::IdentifiedDng;
using panasonic_fixtures::ByteOrder;
using panasonic_fixtures::Rw2Coding;
using panasonic_fixtures::Rw2Spec;

struct Rw2Case {
  std::string name;
  Rw2Coding coding;
  std::string model;
  uint16_t raw_format, bits;
  int32_t width, height;
  uint32_t split;
  ByteOrder order;
  LoadRawFn loader;
  // LibRaw 0.20 reads neither format 6 nor format 7: those are checked by their round trip.
  bool libraw_reads_it = true;
};

Rw2Spec spec_of(const Rw2Case& c) {
  Rw2Spec spec;
  spec.coding = c.coding;
  spec.model = c.model;
  spec.raw_format = c.raw_format;
  spec.bits = c.bits;
  spec.width = c.width;
  spec.height = c.height;
  spec.split = c.split;
  spec.order = c.order;
  return spec;
}

class KitRw2Files : public ::testing::TestWithParam<Rw2Case> {};

TEST_P(KitRw2Files, DecodeToTheirSamplesAndToLibRawsSamples) {
  const Rw2Case& c = GetParam();
  const Rw2Spec spec = spec_of(c);
  loader_tests::expect_kit_file_decodes(panasonic_fixtures::write_rw2(spec), ".RW2", c.loader,
                                        panasonic_fixtures::rw2_samples(spec), spec.width,
                                        spec.height, c.libraw_reads_it);
}

// Classic rows are whole 14-sample groups; the block split runs through a row's data in the
// taller cases (over 16384 bytes).
const Rw2Case kRw2Cases[] = {
    {"ClassicOddHeight", Rw2Coding::kClassic, "DMC-GX8", 4, 12, 28, 23, 0x2008, ByteOrder::little,
     load_panasonic_raw},
    {"ClassicTallMM", Rw2Coding::kClassic, "DMC-GX8", 4, 12, 140, 160, 0x2008, ByteOrder::big,
     load_panasonic_raw},
    {"Packed12OddWidth", Rw2Coding::kPacked12, "DC-GH5S", 5, 12, 25, 23, 0x2008,
     ByteOrder::little, load_panasonic_packed12_raw},
    {"Packed14Tall", Rw2Coding::kPacked14, "DC-GH5S", 5, 14, 64, 300, 0x2008, ByteOrder::little,
     load_panasonic_packed14_raw},
    {"Packed14Type7", Rw2Coding::kPacked14, "DC-S1", 7, 14, 24, 22, 0, ByteOrder::big,
     load_panasonic_packed14_raw, false},
    {"Format6OddSizes", Rw2Coding::kFormat6, "DC-S1", 6, 14, 25, 23, 0, ByteOrder::little,
     load_panasonic_format6_raw, false},
    {"Format6Tall", Rw2Coding::kFormat6, "DC-S1R", 6, 14, 66, 200, 0, ByteOrder::big,
     load_panasonic_format6_raw, false},
};

INSTANTIATE_TEST_SUITE_P(Formats, KitRw2Files, ::testing::ValuesIn(kRw2Cases),
                         [](const auto& param_info) { return param_info.param.name; });

TEST_P(KitRw2Files, CutInsideItsDataFailsToLoad) {
  loader_tests::expect_cut_kit_file_fails(panasonic_fixtures::write_rw2(spec_of(GetParam())),
                                          ".RW2");
}

// Black levels 128 each give 128 + 15, scaled by 13/14 for a 12-bit format-5 S1R; the balance
// levels 500, 256, 400 are taken relative to the smallest.
TEST(KitRw2Tags, LevelsAndBalance) {
  Rw2Spec spec;
  {
    const test_support::TempFile file(panasonic_fixtures::write_rw2(spec), ".RW2");
    IdentifiedDng rw2(file.path());
    ASSERT_TRUE(rw2.opened());
    EXPECT_EQ(rw2->levels.black, 143);
    EXPECT_EQ(rw2->bits_per_sample, 12);
    EXPECT_FLOAT_EQ(rw2->colour.camera_red, 500.0f / 256.0f);
    EXPECT_FLOAT_EQ(rw2->colour.camera_green, 1.0f);
    EXPECT_FLOAT_EQ(rw2->colour.camera_blue, 400.0f / 256.0f);
    EXPECT_EQ(rw2->filters, 0x49494949u);
    EXPECT_TRUE(rw2->panasonic.is_panasonic_raw);
  }
  spec.model = "DC-S1R";
  spec.coding = Rw2Coding::kPacked12;
  spec.raw_format = 5;
  const test_support::TempFile file(panasonic_fixtures::write_rw2(spec), ".RW2");
  IdentifiedDng rw2(file.path());
  ASSERT_TRUE(rw2.opened());
  EXPECT_EQ(rw2->load_raw, load_panasonic_packed12_raw);
  EXPECT_EQ(rw2->levels.black, 143 * 13 / 14);
  EXPECT_EQ(rw2->levels.maximum, 0xFFF);
}

// The embedded JPEG is the thumbnail, and its EXIF block (with the Panasonic maker note)
// gives the exposure time and the lens name.
TEST(KitRw2Tags, EmbeddedJpegGivesThumbnailExifAndLens) {
  for (ByteOrder order : {ByteOrder::little, ByteOrder::big}) {
    Rw2Spec spec;
    spec.order = order;
    spec.lens = "LUMIX G VARIO 12-32/F3.5-5.6  ";
    const test_support::TempFile file(panasonic_fixtures::write_rw2(spec), ".RW2");
    IdentifiedDng rw2(file.path());
    ASSERT_TRUE(rw2.opened());
    EXPECT_EQ(rw2->thumbnail.thumb_length, panasonic_fixtures::embedded_jpeg(spec).size());
    ASSERT_NE(rw2->metadata.lens_model, nullptr);
    EXPECT_STREQ(rw2->metadata.lens_model, "LUMIX G VARIO 12-32/F3.5-5.6");
    EXPECT_EQ(rw2->metadata.exposure_time[0], 1u);
    EXPECT_EQ(rw2->metadata.exposure_time[1], 125u);
  }
}

// A JPEG too short to hold the EXIF pointer entry at its fixed place is not searched beyond
// its end: the thumbnail is kept, no EXIF data is read.
TEST(KitRw2Tags, EmbeddedJpegEntriesStayInsideTheJpeg) {
  Rw2Spec spec;
  spec.lens = "LUMIX G 20/F1.7";
  std::vector<uint8_t> bytes = panasonic_fixtures::write_rw2(spec);
  // The 0x002E entry's count is the JPEG's length: make it end inside the first EXIF entry.
  const test_support::TempFile whole(bytes, ".RW2");
  int64_t jpeg = 0;
  {
    IdentifiedDng rw2(whole.path());
    ASSERT_TRUE(rw2.opened());
    jpeg = rw2->thumbnail.thumb_offset;
  }
  bool patched = false;
  for (size_t at = 10; at + 12 <= size_t(jpeg) && !patched; at += 2) {
    if (bytes[at] == 0x2E && bytes[at + 1] == 0x00 && bytes[at + 2] == 7 && bytes[at + 3] == 0) {
      bytes[at + 4] = 30, bytes[at + 5] = bytes[at + 6] = bytes[at + 7] = 0;
      patched = true;
    }
  }
  ASSERT_TRUE(patched);
  const test_support::TempFile file(bytes, ".RW2");
  IdentifiedDng rw2(file.path());
  ASSERT_TRUE(rw2.opened());
  EXPECT_EQ(rw2->thumbnail.thumb_length, 30u);
  EXPECT_EQ(rw2->metadata.exposure_time[0], 0u);
  EXPECT_EQ(rw2->metadata.lens_model, nullptr);
}

// Sensor borders give the trims (at least 2); borders past the stored frame are not a frame.
TEST(KitRw2Tags, BordersBecomeTrims) {
  Rw2Spec spec;
  spec.width = 56;
  spec.height = 20;
  spec.borders = {1, 6, 18, 50};  // top, left, bottom, right
  {
    const test_support::TempFile file(panasonic_fixtures::write_rw2(spec), ".RW2");
    IdentifiedDng rw2(file.path());
    ASSERT_TRUE(rw2.opened());
    EXPECT_EQ(rw2->geometry.left_trim, 6);
    EXPECT_EQ(rw2->geometry.right_trim, 6);
    EXPECT_EQ(rw2->geometry.top_trim, 2);  // 1 becomes the minimum
    EXPECT_EQ(rw2->geometry.bottom_trim, 2);
    EXPECT_EQ(rw2->geometry.width, 56);
  }
  spec.borders = {1, 6, 18, 90};  // right edge beyond the frame
  const test_support::TempFile file(panasonic_fixtures::write_rw2(spec), ".RW2");
  IdentifiedDng rw2(file.path());
  EXPECT_FALSE(rw2.opened() && rw2->load_raw != nullptr);
}

}  // namespace
