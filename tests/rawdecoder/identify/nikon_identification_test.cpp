/*
 * Runs the Nikon rules on hand-filled records and compares the loader, trims, filter code,
 * exposure and levels they leave. The table test sets the fields that parsing would have set,
 * calls apply_nikon_rules once and then compares, so the inputs must be in place before that call.
 * Further tests cover film scanner strips, the D100's row width and the probe that looks at the
 * D100's data bytes. No pixels are decoded here, which is why a short zero-filled buffer can go
 * with a much larger claimed data length.
 */
#include "rawdecoder/identify/nikon_identification.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "rawdecoder/loaders/nikon_loaders.h"
#include "rawdecoder/loaders/packed_loaders.h"
#include "rawdecoder/loaders/rgb_loaders.h"
#include "rawdecoder/record/image_info.h"
#include "tests/rawdecoder/bayer_filter_codes.h"
#include "tests/rawdecoder/record_fixture.h"

namespace {

// One file as the IFD walk and the maker note leave it, and what the rules make of it.
struct NikonRuleCase {
  const char* name;
  const char* model;
  // Does not settle the loader alone: the three D750 rows share kind 2 and differ in stored size,
  // and each expects another loader.
  uint16_t compression_kind;
  uint16_t bits;
  int32_t raw_width, raw_height;
  // Turned into a byte count by the test, so it may be fractional. For the D750's 600 x 400 =
  // 240000 samples at depth 14, 9.5 gives 285000 bytes and means compressed, 14 gives 420000 and
  // means packed, and 16 gives 480000 and means whole words.
  double bits_per_stored_sample;
  uint16_t samples_per_pixel;
  // Null where the rules must choose none, as for kind 13 and for the film scanner row.
  LoadRawFn loader;
  std::array<int32_t, 4> trims;  // left, right, top, bottom
  uint32_t filters;
  float base_exposure;
  // False for a model the rules do not know. Such a file can still get a loader, as the Q9 row
  // does, because that choice needs no model entry.
  bool complete;
};

// Several rows guard the order of model matching: "NIKON D5" is a prefix of "NIKON D50" and "NIKON
// D500", so testing the short name first would give the D50 trims of 8 instead of 16 and 7. The Z
// 6 and D850 rows have equal size, kind and depth but different packed loaders, so there the model
// decides.
const NikonRuleCase kNikonCases[] = {
    {"D5TakesItsOwnRow",
     "NIKON D5",
     4,
     14,
     600,
     400,
     10,
     1,
     load_nikon_compressed_raw,
     {8, 8, 8, 8},
     kF94,
     0.0f,
     true},
    {"D50BeforeD5",
     "NIKON D50",
     4,
     12,
     600,
     400,
     10,
     1,
     load_nikon_compressed_raw,
     {16, 16, 7, 7},
     kF16,
     0.0f,
     true},
    {"D500BeforeD5",
     "NIKON D500",
     4,
     14,
     600,
     400,
     10,
     1,
     load_nikon_compressed_raw,
     {16, 16, 8, 8},
     kF94,
     0.33f,
     true},
    {"PackedTwelveBitZ",
     "NIKON Z 6",
     2,
     12,
     600,
     400,
     12,
     1,
     load_packed_12bit_le_stride_raw,
     {8, 8, 8, 8},
     kF94,
     0.15f,
     true},
    {"PackedTwelveBitD",
     "NIKON D850",
     2,
     12,
     600,
     400,
     12,
     1,
     load_packed_12bit_raw,
     {16, 16, 8, 8},
     kF94,
     0.33f,
     true},
    {"CompressedBelowDepth",
     "NIKON D750",
     2,
     14,
     600,
     400,
     9.5,
     1,
     load_nikon_compressed_raw,
     {8, 8, 8, 8},
     kF94,
     0.0f,
     true},
    {"PackedFourteenBit",
     "NIKON D750",
     2,
     14,
     600,
     400,
     14,
     1,
     load_packed_14bit_le_stride_raw,
     {8, 8, 8, 8},
     kF94,
     0.0f,
     true},
    {"SixteenBitWords",
     "NIKON D750",
     2,
     14,
     600,
     400,
     16,
     1,
     load_unpacked_16bit_raw,
     {8, 8, 8, 8},
     kF94,
     0.0f,
     true},
    {"SmallRawHasNoTrims",
     "NIKON D850",
     8,
     12,
     600,
     400,
     24,
     1,
     load_nikon_yuv_raw,
     {0, 0, 0, 0},
     0,
     0.33f,
     true},
    {"HighEfficiencyHasNoLoader",
     "NIKON Z 9",
     13,
     14,
     600,
     400,
     4,
     1,
     nullptr,
     {12, 12, 8, 8},
     kF94,
     0.2f,
     true},
    {"FilmScannerSkipsModels",
     "NIKON D850",
     4,
     16,
     600,
     400,
     48,
     3,
     nullptr,
     {0, 0, 0, 0},
     kF94,
     0.0f,
     true},
    {"D100WidenedPackedRows",
     "NIKON D100",
     0,
     12,
     3034,
     2024,
     12,
     1,
     load_packed_12bit_raw,
     {15, 14, 10, 14},
     kF61,
     0.0f,
     true},
    {"UnknownModelLeftOpen",
     "NIKON Q9",
     4,
     14,
     600,
     400,
     10,
     1,
     load_nikon_compressed_raw,
     {0, 0, 0, 0},
     kF94,
     0.0f,
     false},
};

class NikonRules : public ::testing::TestWithParam<NikonRuleCase> {};

TEST_P(NikonRules, ChooseLoaderTrimsAndLevels) {
  // The row is held by the test framework for the whole run, so a reference is enough.
  const NikonRuleCase& c = GetParam();
  DefaultedRecord r;
  _QVImageInfo* info = &r.info;
  // The D100's data probe reads 256 zero bytes: not compressed.
  const std::vector<uint8_t> file(512, 0);
  // The record borrows the vector's memory. Its size of 512 bytes leaves room for the 256 bytes
  // that the D100 probe reads.
  info->file_bytes = file.data();
  info->file_bytes_size = file.size();
  std::snprintf(info->metadata.make, sizeof info->metadata.make, "NIKON CORPORATION");
  std::snprintf(info->metadata.model, sizeof info->metadata.model, "%s", c.model);
  info->nikon.nikon_compression_type = c.compression_kind;
  info->bits_per_sample = c.bits;
  info->geometry.raw_width = c.raw_width;
  info->geometry.raw_height = c.raw_height;
  // Computed in double so that a fractional sample size such as 9.5 is kept until the final
  // conversion to whole bytes.
  info->data_length =
      static_cast<uint32_t>(double(c.raw_width) * c.raw_height * c.bits_per_stored_sample / 8);
  info->samples_per_pixel = c.samples_per_pixel;
  // The same for every row, the D100 included. That row still expects a packed loader, because for
  // this model the zero data bytes outweigh the tag.
  info->tiff_data_compression = 34713;
  // Zeroed so that a row expecting four zeros, such as the unknown model, proves that the rules
  // wrote no trims.
  info->geometry.left_trim = info->geometry.right_trim = info->geometry.top_trim =
      info->geometry.bottom_trim = 0;
  apply_nikon_rules(info);
  // The vector is declared after the record and so is destroyed first; clearing the pointer keeps
  // the record's destructor from seeing freed memory.
  info->file_bytes = nullptr;
  EXPECT_EQ(info->load_raw, c.loader);
  EXPECT_EQ((std::array<int32_t, 4>{info->geometry.left_trim, info->geometry.right_trim,
                                    info->geometry.top_trim, info->geometry.bottom_trim}),
            c.trims);
  EXPECT_EQ(info->filters, c.filters);
  EXPECT_FLOAT_EQ(info->levels.camera_base_exp, c.base_exposure);
  EXPECT_EQ(info->identification_complete != 0, c.complete);
  // Three samples per pixel give 65535 whatever the depth; otherwise the value is 2^bits - 1, 4095
  // for 12 bits and 16383 for 14.
  EXPECT_EQ(info->levels.maximum, c.samples_per_pixel == 3 ? 65535 : c.bits == 12 ? 4095 : 16383);
}

// Test names come from the name field, so each row needs a unique one made of letters and digits,
// or registration fails.
INSTANTIATE_TEST_SUITE_P(Models, NikonRules, ::testing::ValuesIn(kNikonCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// A film scanner's strip holds a byte or a word per sample, which its size tells apart; a strip
// of any other size, or data the compression probe finds compressed, gets no loader.
TEST(NikonRules, FilmScannerSamplesBySize) {
  struct Case {
    uint32_t data_length;
    int32_t compression;
    LoadRawFn loader;
    uint16_t bits;
  };
  // 2400 pixels: 7200 bytes is one byte for each of three samples, 14400 is two, and 14402 fits
  // neither.
  constexpr uint32_t kPixels = 60 * 40;
  for (const Case& c :
       {Case{kPixels * 3, 1, load_interleaved_rgb_raw, 8},
        Case{kPixels * 6, 1, load_interleaved_rgb_raw, 16}, Case{kPixels * 6 + 2, 1, nullptr, 12},
        Case{kPixels * 3, 34713, nullptr, 12}}) {
    DefaultedRecord r;
    std::snprintf(r.info.metadata.make, sizeof r.info.metadata.make, "Nikon");
    std::snprintf(r.info.metadata.model, sizeof r.info.metadata.model,
                  "Nikon SUPER COOLSCAN 5000 ED");
    r.info.geometry.raw_width = 60;
    r.info.geometry.raw_height = 40;
    r.info.bits_per_sample = 12;
    r.info.samples_per_pixel = 3;
    r.info.data_length = c.data_length;
    r.info.tiff_data_compression = c.compression;
    apply_nikon_rules(&r.info);
    EXPECT_EQ(r.info.load_raw, c.loader) << c.data_length;
    // The depth starts at 12 and is replaced by 8 or 16 only together with a loader; a rejected
    // strip keeps 12.
    EXPECT_EQ(r.info.bits_per_sample, c.bits) << c.data_length;
    EXPECT_EQ(r.info.dng.is_dng_full_image, c.loader ? 1 : 0) << c.data_length;
    ASSERT_NE(r.info.metadata.model_for_settings, nullptr);
    EXPECT_STREQ(r.info.metadata.model_for_settings, "Nikon Coolscan");
    // Holds for the 8-bit strip and for the rejected ones too, so the level does not depend on the
    // sample size.
    EXPECT_EQ(r.info.levels.maximum, 65535);
  }
}

TEST(NikonRules, D100WidthGrowsForPackedRows) {
  DefaultedRecord r;
  const std::vector<uint8_t> file(512, 0);
  r.info.file_bytes = file.data();
  r.info.file_bytes_size = file.size();
  std::snprintf(r.info.metadata.model, sizeof r.info.metadata.model, "NIKON D100");
  r.info.bits_per_sample = 12;
  r.info.geometry.raw_width = 3034;
  r.info.geometry.raw_height = 2024;
  r.info.tiff_data_compression = 34713;
  apply_nikon_rules(&r.info);
  r.info.file_bytes = nullptr;
  // Six columns are added to the stored 3034. A 12-bit row then takes 3040 * 1.5 = 4560 bytes
  // instead of 4551, and a wrong row length would skew the rows that follow.
  EXPECT_EQ(r.info.geometry.raw_width, 3040);
  EXPECT_EQ(r.info.geometry.width, 3037);
}

TEST(NikonRules, CompressionProbeReadsTheD100Data) {
  std::vector<uint8_t> bytes(512, 0);
  DefaultedRecord r;
  std::snprintf(r.info.metadata.model, sizeof r.info.metadata.model, "NIKON D100");
  r.info.tiff_data_compression = 34713;
  // A nonzero offset shows that the probe starts at the raw data and not at the start of the file.
  r.info.data_offset = 128;
  r.info.file_bytes = bytes.data();
  r.info.file_bytes_size = bytes.size();
  EXPECT_FALSE(nikon_data_compressed(&r.info));
  // Byte 383 is the last of the 256 that begin at 128, so a probe that stopped one byte short
  // would still answer false.
  bytes[128 + 255] = 1;
  EXPECT_TRUE(nikon_data_compressed(&r.info));
  r.info.file_bytes = nullptr;
}

}  // namespace
