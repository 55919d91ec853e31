// Kit-made MRW files: the block header gives the frame, trims, balance and presets, the TIFF
// block the names, the Minolta rules the loader; the samples come back as written.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rawdecoder/identify/format_identification.h"
#include "rawdecoder/loaders/loader_frame.h"
#include "rawdecoder/loaders/packed_loaders.h"
#include "tests/rawdecoder/loaders/libraw_reference.h"
#include "tests/rawdecoder/loaders/loader_test_record.h"
#include "tests/rawdecoder/minolta_mrw_fixture.h"

namespace {

using loader_tests::LoaderRecord;
using minolta_fixtures::ByteOrder;
using minolta_fixtures::MrwSpec;

struct MrwCase {
  const char* name;
  MrwSpec spec;
  const char* model;  // after the rules
  LoadRawFn loader;
  int32_t maximum;
  float camera_red, camera_blue;
};

MrwSpec spec(const char* model, bool packed) {
  MrwSpec s;
  s.model = model;
  s.packed = packed;
  return s;
}

MrwSpec with_large_scales() {
  MrwSpec s = spec("DiMAGE 7Hi", false);
  s.gain_scales = {7, 9, 0, 5};
  return s;
}

class MinoltaMrwFiles : public ::testing::TestWithParam<MrwCase> {};

TEST_P(MinoltaMrwFiles, HeaderRulesAndSamples) {
  const MrwCase& c = GetParam();
  const std::vector<uint16_t> samples = minolta_fixtures::mrw_samples(c.spec);
  LoaderRecord record(minolta_fixtures::write_mrw(c.spec, samples));
  ASSERT_EQ(identify_raw_format(record.get()), kStatusSuccess);
  EXPECT_STREQ(record->metadata.make, "MINOLTA");
  EXPECT_STREQ(record->metadata.model, c.model);
  ASSERT_EQ(record->load_raw, c.loader);
  EXPECT_EQ(record->levels.maximum, c.maximum);
  EXPECT_STREQ(record->metadata.firmware, "21810002");
  EXPECT_EQ(record->order, kByteOrderMotorola);
  EXPECT_EQ(record->geometry.left_trim, 2);
  EXPECT_EQ(record->geometry.top_trim, 2);
  EXPECT_FLOAT_EQ(record->colour.camera_red, c.camera_red);
  EXPECT_FLOAT_EQ(record->colour.camera_blue, c.camera_blue);
  EXPECT_FLOAT_EQ(record->colour.tungsten_red, 300.0f / 256);
  EXPECT_FLOAT_EQ(record->colour.daylight_blue, 400.0f / 256);
  EXPECT_FLOAT_EQ(record->colour.shade_red, 600.0f / 256);
  ASSERT_EQ(record->geometry.raw_width, c.spec.raw_width);
  ASSERT_EQ(record->geometry.width, c.spec.raw_width);
  // The frame's bytes are the rest of the file: what the loader reads.
  EXPECT_EQ(uint64_t(record->data_offset) + record->data_length, record->file_bytes_size);
  record.set_frame(record->geometry.width, record->geometry.height);
  c.loader(record.get());
  ASSERT_EQ(record->error_code, 0);
  EXPECT_EQ(record.cfa(), samples);
}

TEST_P(MinoltaMrwFiles, CutDataAreAnError) {
  const MrwCase& c = GetParam();
  LoaderRecord record(minolta_fixtures::write_mrw(c.spec, minolta_fixtures::mrw_samples(c.spec)));
  ASSERT_EQ(identify_raw_format(record.get()), kStatusSuccess);
  record.set_frame(record->geometry.width, record->geometry.height);
  record->file_bytes_size -= (record->file_bytes_size - uint64_t(record->data_offset)) / 2;
  c.loader(record.get());
  EXPECT_EQ(record->error_code, kLoaderDataError);
}

// Balance: g = (256 + 256) / 256 = 2; red (512 / 256) / 2, blue (384 / 256) / 2. With scale
// bytes above 4 the scales are 256 and 512: g = 1, red 2, blue 1.5.
INSTANTIATE_TEST_SUITE_P(
    Kinds, MinoltaMrwFiles,
    ::testing::Values(MrwCase{"Words", spec("DiMAGE 7Hi", false), "DiMAGE 7Hi",
                              load_unpacked_16bit_raw, 4095, 1.0f, 0.75f},
                      MrwCase{"Packed", spec("DiMAGE A1", true), "DiMAGE A1",
                              load_packed_12bit_rows_raw, 3979, 1.0f, 0.75f},
                      MrwCase{"AlphaIsDynax", spec("ALPHA SWEET DIGITAL", true), "DYNAX 5D",
                              load_packed_12bit_rows_raw, 4095, 1.0f, 0.75f},
                      MrwCase{"MaxxumIsDynax", spec("MAXXUM 7D", true), "DYNAX 7D",
                              load_packed_12bit_rows_raw, 4095, 1.0f, 0.75f},
                      MrwCase{"LargeScaleBytes", with_large_scales(), "DiMAGE 7Hi",
                              load_unpacked_16bit_raw, 4095, 2.0f, 1.5f}),
    [](const ::testing::TestParamInfo<MrwCase>& param_info) { return param_info.param.name; });

// The same header stored inside a TIFF file (tag 0x7250) gives the same camera, frame, balance
// and samples, in either byte order of the TIFF (LibRaw 0.20 reads no such file); cut in the
// middle of its data the file fails.
TEST(MinoltaMrwInTiff, ReadsLikeAnMrwFile) {
  for (ByteOrder order : {ByteOrder::little, ByteOrder::big}) {
    const MrwSpec s = spec("DiMAGE A1", true);
    const std::vector<uint16_t> samples = minolta_fixtures::mrw_samples(s);
    const std::vector<uint8_t> bytes = minolta_fixtures::write_mrw_in_tiff(s, samples, order);
    LoaderRecord record(bytes);
    ASSERT_EQ(identify_raw_format(record.get()), kStatusSuccess);
    EXPECT_STREQ(record->metadata.make, "MINOLTA");
    EXPECT_STREQ(record->metadata.model, "DiMAGE A1");
    ASSERT_EQ(record->load_raw, load_packed_12bit_rows_raw);
    EXPECT_EQ(record->geometry.raw_width, s.raw_width);
    EXPECT_EQ(record->geometry.raw_height, s.raw_height);
    EXPECT_EQ(record->geometry.left_trim, 2);
    EXPECT_FLOAT_EQ(record->colour.camera_blue, 0.75f);
    EXPECT_FLOAT_EQ(record->colour.tungsten_red, 300.0f / 256);
    EXPECT_EQ(record->order, order == ByteOrder::little ? kByteOrderIntel : kByteOrderMotorola);
    record.set_frame(record->geometry.width, record->geometry.height);
    load_packed_12bit_rows_raw(record.get());
    ASSERT_EQ(record->error_code, 0);
    EXPECT_EQ(record.cfa(), samples);
    EXPECT_EQ(loader_tests::error_when_cut_at_half(bytes, ".TIF"), kLoaderDataError);
  }
}

TEST(MinoltaMrwHeader, ShadeBelowCloudyFollowsCloudy) {
  MrwSpec s;
  s.presets[5] = {500, 350};
  LoaderRecord record(minolta_fixtures::write_mrw(s, minolta_fixtures::mrw_samples(s)));
  ASSERT_EQ(identify_raw_format(record.get()), kStatusSuccess);
  EXPECT_FLOAT_EQ(record->colour.shade_red, 550.0f / 256 * 1.1f);
  EXPECT_FLOAT_EQ(record->colour.shade_blue, 380.0f / 256 * 0.92f);
}

TEST(MinoltaMrwHeader, ZeroGainsLeaveTheBalanceUnknown) {
  MrwSpec s;
  s.gains = {512, 0, 0, 384};
  LoaderRecord record(minolta_fixtures::write_mrw(s, minolta_fixtures::mrw_samples(s)));
  ASSERT_EQ(identify_raw_format(record.get()), kStatusSuccess);
  EXPECT_EQ(record->colour.cam_mul[0], 0.0f);
}

// A block whose size runs far past the file ends the walk; nothing after it is read.
TEST(MinoltaMrwHeader, OversizedBlockEndsTheWalk) {
  MrwSpec s;
  std::vector<uint8_t> bytes = minolta_fixtures::write_mrw(s, minolta_fixtures::mrw_samples(s));
  const uint8_t huge[4] = {0xFF, 0xFF, 0xFF, 0xF0};
  std::memcpy(bytes.data() + 8 + 4, huge, sizeof huge);  // the PRD block's size
  LoaderRecord record(bytes);
  EXPECT_EQ(identify_raw_format(record.get()), kStatusNotIdentified);
}

}  // namespace
