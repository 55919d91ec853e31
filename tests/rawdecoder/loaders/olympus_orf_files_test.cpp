// Kit-made ORF files through the open entry and the loader identification chose, against the
// samples they were made of and against LibRaw's unpacker; the maker note's values.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "rawdecoder/loaders/loader_frame.h"
#include "rawdecoder/loaders/nikon_loaders.h"
#include "rawdecoder/loaders/olympus_loaders.h"
#include "rawdecoder/loaders/packed_loaders.h"
#include "tests/rawdecoder/loaders/kit_file_checks.h"
#include "tests/rawdecoder/loaders/libraw_reference.h"
#include "tests/rawdecoder/olympus_orf_fixture.h"
#include "tests/support/temp_file.h"

namespace {

using loader_tests::IdentifiedDng;
using olympus_fixtures::ByteOrder;
using olympus_fixtures::OrfCoding;
using olympus_fixtures::OrfSpec;

struct OrfCase {
  std::string name;
  OrfCoding coding;
  std::string model;
  int32_t width, height;
  ByteOrder order;
  LoadRawFn loader;
  // LibRaw reads packed strips over 32-bit words only when they hold exactly 1.5 bytes a
  // sample, and C-series rows of an odd width differently: such files (no camera writes them)
  // are checked by their round trip only.
  bool libraw_reads_it = true;
};

OrfSpec spec_of(const OrfCase& c) {
  OrfSpec spec;
  spec.coding = c.coding;
  spec.model = c.model;
  spec.width = c.width;
  spec.height = c.height;
  spec.order = c.order;
  return spec;
}

class KitOrfFiles : public ::testing::TestWithParam<OrfCase> {};

TEST_P(KitOrfFiles, DecodeToTheirSamplesAndToLibRawsSamples) {
  const OrfCase& c = GetParam();
  const OrfSpec spec = spec_of(c);
  const OrfSpec stored = olympus_fixtures::stored_rows(spec);
  loader_tests::expect_kit_file_decodes(olympus_fixtures::write_orf(spec), ".ORF", c.loader,
                                        olympus_fixtures::orf_samples(stored), stored.width,
                                        stored.height, c.libraw_reads_it);
}

const OrfCase kOrfCases[] = {
    {"CompressedOddWidth", OrfCoding::kCompressed, "E-M5", 25, 24, ByteOrder::little,
     load_olympus_compressed_raw},
    {"CompressedEvenMM", OrfCoding::kCompressed, "E-M5", 24, 22, ByteOrder::big,
     load_olympus_compressed_raw},
    {"CompressedWide", OrfCoding::kCompressed, "E-PL5", 130, 22, ByteOrder::little,
     load_olympus_compressed_raw},
    {"Packed12OddWidth", OrfCoding::kPacked12, "XZ-2", 25, 22, ByteOrder::little,
     load_packed_12bit_dword_le_raw, false},
    {"Packed12EvenMM", OrfCoding::kPacked12, "XZ-2", 24, 24, ByteOrder::big,
     load_packed_12bit_dword_le_raw},
    // LibRaw reads rows of an odd width differently; the fields run on without a gap.
    {"CSeriesOddSizes", OrfCoding::kCSeries, "C5050Z", 25, 23, ByteOrder::little,
     load_olympus_cseries_raw, false},
    {"CSeriesOddHeight", OrfCoding::kCSeries, "SP350", 24, 23, ByteOrder::little,
     load_olympus_cseries_raw},
    {"CSeriesEvenMM", OrfCoding::kCSeries, "SP500UZ", 24, 22, ByteOrder::big,
     load_olympus_cseries_raw},
    {"CSeriesFieldsPastOneAlignment", OrfCoding::kCSeries, "C8080WZ", 130, 24,
     ByteOrder::little, load_olympus_cseries_raw},
};

INSTANTIATE_TEST_SUITE_P(Codings, KitOrfFiles, ::testing::ValuesIn(kOrfCases),
                         [](const auto& param_info) { return param_info.param.name; });

TEST_P(KitOrfFiles, CutAtHalfItsDataFailsToLoad) {
  loader_tests::expect_cut_kit_file_fails(olympus_fixtures::write_orf(spec_of(GetParam())),
                                          ".ORF");
}

// The compressed strip claims its full length but its code ends early: the decoder runs out of
// bits before the last row and says so.
TEST(KitOrfCompressed, StreamShorterThanThePictureFails) {
  OrfSpec spec;
  const std::vector<uint8_t> strip = olympus_fixtures::raw_strip(spec);
  spec.height += 2;  // two more rows named than coded
  std::vector<uint8_t> bytes = olympus_fixtures::write_orf(spec);
  const test_support::TempFile whole(bytes, ".ORF");
  IdentifiedDng orf(whole.path());
  ASSERT_TRUE(orf.opened());
  orf->data_length = uint32_t(strip.size());
  ASSERT_TRUE(orf.load(orf->load_raw));
  EXPECT_EQ(orf->error_code, kLoaderDataError);
}

// The Epson R-D1's padded 12-bit rows, with its presets.
TEST(KitErfFiles, DecodeToTheirSamplesAndToLibRawsSamples) {
  for (ByteOrder order : {ByteOrder::little, ByteOrder::big}) {
    OrfSpec spec;
    spec.order = order;
    spec.width = 30;
    spec.height = 23;
    const std::vector<uint8_t> bytes = olympus_fixtures::write_erf(spec);
    loader_tests::expect_kit_file_decodes(bytes, ".ERF", load_packed_12bit_raw,
                                          olympus_fixtures::orf_samples(spec), spec.width,
                                          spec.height, true);
    loader_tests::expect_cut_kit_file_fails(bytes, ".ERF");
  }
}

TEST(KitOrfMakerNote, GivesBalanceLevelsSerialAndLens) {
  for (ByteOrder order : {ByteOrder::little, ByteOrder::big}) {
    OrfSpec spec;
    spec.order = order;
    const test_support::TempFile file(olympus_fixtures::write_orf(spec), ".ORF");
    IdentifiedDng orf(file.path());
    ASSERT_TRUE(orf.opened());
    EXPECT_FLOAT_EQ(orf->colour.camera_red, 2.0f);
    EXPECT_FLOAT_EQ(orf->colour.camera_green, 1.0f);
    EXPECT_FLOAT_EQ(orf->colour.camera_blue, 1.5f);
    EXPECT_EQ(orf->levels.black, 256);  // 4 x 1024 from the note, scaled to 12 bits
    EXPECT_EQ(orf->levels.maximum, 0xFFF);
    EXPECT_FALSE(orf->levels.needs_per_channel_black);
    ASSERT_NE(orf->metadata.serial_number, nullptr);
    EXPECT_STREQ(orf->metadata.serial_number, "BHP512345");
    EXPECT_EQ(orf->metadata.lensID[3], 0x10);
    EXPECT_EQ(orf->metadata.min_focal_length[0], 12u);
    EXPECT_EQ(orf->metadata.max_focal_length[0], 50u);
    EXPECT_EQ(orf->filters, 0x94949494u);
    EXPECT_EQ(orf->olympus.olympus_bit_depth, 12);
  }
}

// Black levels that differ by 2 or more are kept per colour; the loader raises every colour to
// the highest of them (red +4, greens +10, blue 0 for 256, 250, 250, 260).
TEST(KitOrfMakerNote, PerChannelBlackLevelsAreEqualised) {
  OrfSpec spec;
  spec.black_levels = {256, 250, 250, 260};  // red, green, second green, blue as stored
  const test_support::TempFile file(olympus_fixtures::write_orf(spec), ".ORF");
  IdentifiedDng orf(file.path());
  ASSERT_TRUE(orf.opened());
  ASSERT_TRUE(orf->levels.needs_per_channel_black);
  EXPECT_EQ(orf->levels.black_levels[0], 256);
  EXPECT_EQ(orf->levels.black_levels[2], 260);
  EXPECT_EQ(orf->levels.black, 16 * 260 >> 4);
  ASSERT_TRUE(orf.load(orf->load_raw));
  ASSERT_EQ(orf->error_code, 0);
  const std::vector<uint16_t> plain = olympus_fixtures::orf_samples(spec);
  const std::vector<uint16_t> cfa = orf.cfa();
  const int lift[2][2] = {{4, 10}, {10, 0}};  // RGGB
  for (int32_t r = 0; r < spec.height; ++r) {
    for (int32_t c = 0; c < spec.width; ++c) {
      const size_t at = size_t(r * spec.width + c);
      ASSERT_EQ(cfa[at], plain[at] + lift[r & 1][c & 1]) << r << "," << c;
    }
  }
}

// The Image Processing sensor frame becomes the trims; one reaching past the stored frame
// would give negative trims and is not used.
TEST(KitOrfMakerNote, SensorFrameSetsTrimsWhenItFits) {
  OrfSpec spec;
  spec.width = 40;
  spec.height = 20;
  spec.frame = {4, 2, 30, 16};
  {
    const test_support::TempFile file(olympus_fixtures::write_orf(spec), ".ORF");
    IdentifiedDng orf(file.path());
    ASSERT_TRUE(orf.opened());
    EXPECT_EQ(orf->geometry.left_trim, 4);
    EXPECT_EQ(orf->geometry.right_trim, 40 - 33 - 1);
    EXPECT_EQ(orf->geometry.top_trim, 2);
    EXPECT_EQ(orf->geometry.bottom_trim, 20 - 17 - 1);
  }
  spec.frame = {4, 2, 60, 16};
  const test_support::TempFile file(olympus_fixtures::write_orf(spec), ".ORF");
  IdentifiedDng orf(file.path());
  ASSERT_TRUE(orf.opened());
  EXPECT_EQ(orf->geometry.left_trim, 8);  // the E-M5's own trims
  EXPECT_EQ(orf->geometry.right_trim, 24);
}

// The falloff 1 - s0 / s(r) of a shading table is fitted by even powers r^2 to r^10. A table
// made from a known falloff gives a fit that follows it between the table's points too; tables
// that cannot define a fit (too few values, a zero) leave no vignetting, and flat ones fit zero.
// The kept table is gone once identification has used it.
TEST(KitOrfMakerNote, ShadingTableGivesTheVignettingFit) {
  const auto falloff = [](double r) { return 0.3 * r * r + 0.1 * r * r * r * r; };
  constexpr int kPoints = 17;
  constexpr double kCentreGain = 1024;
  std::vector<uint16_t> made;
  for (int i = 0; i < kPoints; ++i) {
    made.push_back(uint16_t(std::lround(kCentreGain / (1.0 - falloff(i / (kPoints - 1.0))))));
  }
  OrfSpec spec;
  spec.shading = made;
  {
    const test_support::TempFile file(olympus_fixtures::write_orf(spec), ".ORF");
    IdentifiedDng orf(file.path());
    ASSERT_TRUE(orf.opened());
    EXPECT_EQ(orf->olympus.olympus_shading_table, nullptr);
    ASSERT_NE(orf->dng.dng_vignette_data, nullptr);
    const double* k = orf->dng.dng_vignette_data->vignette_coefficients;
    for (double r = 0; r <= 1.0; r += 1.0 / 64) {
      const double r2 = r * r;
      const double fitted = r2 * (k[0] + r2 * (k[1] + r2 * (k[2] + r2 * (k[3] + r2 * k[4]))));
      EXPECT_NEAR(fitted, falloff(r), 2e-3) << r;
    }
  }
  const std::vector<std::vector<uint16_t>> unusable = {{1024, 1100, 1200, 1300},
                                                       {1024, 1100, 0, 1300, 1400, 1500}};
  for (const auto& table : unusable) {
    spec.shading = table;
    const test_support::TempFile file(olympus_fixtures::write_orf(spec), ".ORF");
    IdentifiedDng orf(file.path());
    ASSERT_TRUE(orf.opened());
    EXPECT_EQ(orf->dng.dng_vignette_data, nullptr) << table.size();
  }
  spec.shading.assign(6, 2000);
  const test_support::TempFile file(olympus_fixtures::write_orf(spec), ".ORF");
  IdentifiedDng orf(file.path());
  ASSERT_TRUE(orf.opened());
  ASSERT_NE(orf->dng.dng_vignette_data, nullptr);
  for (double k : orf->dng.dng_vignette_data->vignette_coefficients) EXPECT_DOUBLE_EQ(k, 0.0);
}

// The kit's compressed encoder against bits worked out by hand, so that a fault mirrored in the
// encoder and the loader cannot pass the round trips above.
TEST(KitOrfEncoders, WriteTheBitsWorkedOutByHand) {
  OrfSpec spec;
  spec.width = 2;
  spec.height = 1;
  // Sample 5: prediction 0, difference 1, low bits 1: sign 0, low 01, magnitude 1 with
  // nbits 4 (high 0: a single one bit), then 0001. Sample 3: difference 0, low 3: 0 11 1 0000.
  const std::vector<uint8_t> stream = olympus_fixtures::compressed_stream(spec, {5, 3});
  const std::vector<uint8_t> expected = {0, 0, 0, 0, 0, 0, 0, 0b00110001, 0b01110000, 0};
  EXPECT_EQ(stream, std::vector<uint8_t>(expected.begin(), expected.begin() + 9));
}

// The C-series fields: even rows first, odd rows from the next 2048-byte boundary.
TEST(KitOrfEncoders, CSeriesFieldsAreTheBytesWorkedOutByHand) {
  OrfSpec spec;
  spec.coding = OrfCoding::kCSeries;
  spec.width = 2;
  spec.height = 2;
  const std::vector<uint8_t> stream =
      olympus_fixtures::cseries_fields(spec, {0xABC, 0x123, 0x456, 0x789});
  std::vector<uint8_t> expected(2048, 0);
  expected[0] = 0xAB, expected[1] = 0xC1, expected[2] = 0x23;
  expected.insert(expected.end(), {0x45, 0x67, 0x89});
  EXPECT_EQ(stream, expected);
}

}  // namespace
