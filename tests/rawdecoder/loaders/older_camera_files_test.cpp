// Kit-made files of older cameras opened and loaded as a user's file would be.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "rawdecoder/loaders/rollei_loaders.h"
#include "rawdecoder/loaders/sinar_loaders.h"
#include "rawdecoder/loaders/two_field_loaders.h"
#include "rawdecoder/record/image_info.h"
#include "tests/rawdecoder/loaders/kit_file_checks.h"
#include "tests/rawdecoder/loaders/libraw_reference.h"
#include "tests/rawdecoder/older_camera_fixture.h"
#include "tests/support/temp_file.h"

namespace {

using older_fixtures::kit_samples;

// Runs two frame widths through both checks: the whole file must give back its 10-bit samples and,
// by the closing true, agree with LibRaw as well, while the same file cut short must fail to load.
TEST(RolleiFiles, DecodeBitExactly) {
  for (int width : {64, 72}) {
    SCOPED_TRACE(width);
    older_fixtures::RolleiSpec spec;
    spec.width = width;
    const std::vector<uint16_t> samples = kit_samples(size_t(width * spec.height), 10, 11);
    const std::vector<uint8_t> file = older_fixtures::write_rollei(spec, samples);
    loader_tests::expect_kit_file_decodes(file, ".rdc", load_rollei_raw, samples, width,
                                          spec.height, true);
    loader_tests::expect_cut_kit_file_fails(file, ".rdc");
  }
}

// Adds known text lines to the header and checks what identification makes of them; no samples are
// loaded here.
TEST(RolleiFiles, HeaderGivesNamesLevelsCropAndCaptureData) {
  older_fixtures::RolleiSpec spec;
  spec.extra_lines = {"DAT=24.12.2003", "TIM=13:45:07",   "BLKOFS=12",
                      "CUTRECT=4 6 60 40", "APT=5.5",      "SPE=0.5",
                      "FOCLEN=36.5",   "ORI=3",          "WhiteBalance: 300 200 500 0"};
  const test_support::TempFile file(
      older_fixtures::write_rollei(spec, kit_samples(64 * 48, 10, 12)), ".rdc");
  loader_tests::IdentifiedDng raw(file.path());
  ASSERT_TRUE(raw.opened());
  EXPECT_STREQ(raw->metadata.make, "Rollei");
  EXPECT_STREQ(raw->metadata.model, "d530 flex");
  EXPECT_STREQ(raw->metadata.full_model, "Rollei d530 flex");
  // The samples start behind the header and the 8 x 6 thumbnail, which takes two bytes a pixel in
  // the file: 8 * 6 * 2 = 96 bytes. The thumb_length checked at the end counts three bytes a pixel
  // instead, 144.
  EXPECT_EQ(raw->data_offset, int64_t(older_fixtures::kRolleiHeaderBytes) + 8 * 6 * 2);
  EXPECT_EQ(raw->filters, 0x61616161u);
  // Date and time are taken as UTC: midnight of 24.12.2003 is 1072224000, and 13 * 3600 + 45 * 60
  // + 7 adds 49507 seconds.
  EXPECT_EQ(raw->metadata.timestamp, 1072273507);
  EXPECT_EQ(raw->levels.black, 12);
  // Decimal text becomes integers in thousandths, 5.5 as 5500 and 36.5 as 36500 below; SPE=0.5
  // becomes the fraction 5000 / 10000.
  EXPECT_EQ(raw->metadata.f_number[0], 5500u);
  EXPECT_EQ(raw->metadata.exposure_time[0], 5000u);
  EXPECT_EQ(raw->metadata.exposure_time[1], 10000u);
  EXPECT_EQ(raw->metadata.focal_length[0], 36500u);
  // ORI=3 is translated rather than copied, so the record holds 8.
  EXPECT_EQ(raw->metadata.orientation, 8);
  // The gains are relative to the second WhiteBalance number: 300 / 200 = 1.5 for red and 500 /
  // 200 = 2.5 for blue.
  EXPECT_FLOAT_EQ(raw->colour.camera_red, 1.5f);
  EXPECT_FLOAT_EQ(raw->colour.camera_blue, 2.5f);
  EXPECT_EQ(raw->thumbnail.thumb_length, 8u * 6 * 3);
}

// The 2000 in CUTRECT cannot fit a frame 64 samples wide, so the line must not move left_trim from
// its default, although its first number alone would be usable.
TEST(RolleiFiles, CropOutsideTheFrameIsIgnored) {
  older_fixtures::RolleiSpec spec;
  spec.extra_lines = {"CUTRECT=4 6 2000 40"};
  const test_support::TempFile file(
      older_fixtures::write_rollei(spec, kit_samples(64 * 48, 10, 13)), ".rdc");
  loader_tests::IdentifiedDng raw(file.path());
  ASSERT_TRUE(raw.opened());
  EXPECT_EQ(raw->geometry.left_trim, kDefaultTrim);
}

// Lays the samples out low byte first. With one byte a sample the high byte is dropped, so the
// caller must then pass values below 256.
std::vector<uint8_t> sinar_data(const std::vector<uint16_t>& samples, int bytes_per_sample) {
  std::vector<uint8_t> data;
  for (uint16_t s : samples) {
    data.push_back(uint8_t(s));
    if (bytes_per_sample == 2) data.push_back(uint8_t(s >> 8));
  }
  return data;
}

TEST(SinarIaFiles, DecodeBitExactlyInBothSampleSizes) {
  for (int bytes : {1, 2}) {
    SCOPED_TRACE(bytes);
    older_fixtures::SinarIaSpec spec;
    spec.bytes_per_sample = bytes;
    // 6-bit values for the one-byte file, so that sinar_data loses nothing, and 14-bit ones for
    // the two-byte file.
    std::vector<uint16_t> samples = kit_samples(size_t(spec.width) * spec.height, bytes * 8 - 2, 14);
    const std::vector<uint8_t> file = older_fixtures::write_sinar_ia(spec, sinar_data(samples, bytes));
    if (bytes == 1) {
      // The 8-bit loader multiplies by 64, so the expected values are scaled too, but only after
      // the file has been written from the unscaled ones: a stored 63 is expected as 4032.
      for (uint16_t& s : samples) s = uint16_t(s * 64);
    }
    // The closing false leaves LibRaw out of the comparison; the kit's samples are the only
    // reference.
    loader_tests::expect_kit_file_decodes(
        file, ".ia", bytes == 1 ? load_sinar_ia_8bit_raw : load_sinar_ia_16bit_raw, samples,
        spec.width, spec.height, false);
    loader_tests::expect_cut_kit_file_fails(file, ".ia");
  }
}

TEST(SinarIaFiles, HeaderNamesTheBackAndItsBlackReference) {
  struct Case {
    uint16_t width;
    const char* path;
    const char* model;
    const char* reference;  // file name, without the folder
  };
  // A reference name is expected both from a path with folders and from one without a slash, where
  // the leading X is not part of the name. The last two paths hold no such name and leave the
  // pointer null.
  const Case cases[] = {
      {4992, "C:/Sinar/Black0001", "eMotion 75", "Black0001"},
      {5000, "XBlack0002", "eSpirit 65", "Black0002"},
      {2672, "/abc", "Sinarback 43", nullptr},
      {40, "/x/y/", "Sinarback", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    older_fixtures::SinarIaSpec spec;
    spec.width = c.width;
    spec.height = 2;
    spec.path = c.path;
    // Two rows at two bytes a sample make width * 4 bytes.
    const test_support::TempFile file(
        older_fixtures::write_sinar_ia(spec, std::vector<uint8_t>(size_t(c.width) * 4, 1)), ".ia");
    loader_tests::IdentifiedDng raw(file.path());
    ASSERT_TRUE(raw.opened());
    EXPECT_STREQ(raw->metadata.make, "Sinar");
    EXPECT_STREQ(raw->metadata.model, c.model);
    EXPECT_EQ(raw->load_raw, load_sinar_ia_16bit_raw);
    EXPECT_EQ(raw->is_sinar_ia, 1);
    EXPECT_FLOAT_EQ(raw->levels.camera_iso_exp, 0.68f);
    if (c.reference == nullptr) {
      EXPECT_EQ(raw->sinar_br_file_name, nullptr);
    } else {
      ASSERT_NE(raw->sinar_br_file_name, nullptr);
      // Only the last path component is compared, so the folder the record puts before the name
      // does not matter.
      EXPECT_EQ(std::filesystem::path(raw->sinar_br_file_name).filename(), c.reference);
    }
  }
}

TEST(SinarIaFiles, EmptyFrameOrMissingMetadataIsNotIdentified) {
  older_fixtures::SinarIaSpec empty;
  empty.width = 0;
  std::vector<uint8_t> no_meta = older_fixtures::write_sinar_ia({}, std::vector<uint8_t>(2400, 1));
  // Entries start at byte 16 and hold two 32-bit numbers before the name, the layout
  // write_reference builds in the loader tests, so byte 24 is the name's first letter.
  no_meta[16 + 8] = 'X';  // the META entry's name
  for (const std::vector<uint8_t>& bytes :
       {older_fixtures::write_sinar_ia(empty, std::vector<uint8_t>(64, 1)), no_meta}) {
    const test_support::TempFile file(bytes, ".ia");
    loader_tests::IdentifiedDng raw(file.path());
    EXPECT_FALSE(raw.opened());
  }
}

TEST(HeaderlessFiles, E950DecodesBitExactly) {
  const std::vector<uint16_t> samples = kit_samples(
      size_t(older_fixtures::kE950Width) * older_fixtures::kE950Height, 10, 15);
  const std::vector<uint8_t> file = older_fixtures::write_e950(samples);
  const test_support::TempFile kit(file, ".raw");
  loader_tests::IdentifiedDng raw(kit.path());
  ASSERT_TRUE(raw.opened());
  EXPECT_STREQ(raw->metadata.model, "E950");
  ASSERT_EQ(raw->load_raw, load_packed_10bit_interlaced_raw);
  ASSERT_TRUE(raw.load(raw->load_raw));
  ASSERT_EQ(raw->error_code, 0);
  const std::vector<uint16_t> cfa = raw.cfa();
  // The decoded frame may be larger than the kit's sample list. This bound keeps std::equal from
  // reading past the end of cfa, and only the leading samples are compared.
  ASSERT_GE(cfa.size(), samples.size());
  EXPECT_TRUE(std::equal(samples.begin(), samples.end(), cfa.begin()));
}

}  // namespace
