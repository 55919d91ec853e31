/*
 * Checks how the rules for one maker turn what was parsed from a file into a loader, trims, levels
 * and an exposure correction. Each test fills a defaulted record by hand, with the make and
 * usually a model, calls the rules once and reads the same record back. A table of models drives
 * the main test, and separate tests cover crops given by the camera, placeholder names, small raws
 * and the scrambled private block. Inputs must be set before the call, since the rules overwrite
 * some of them in place, such as the crop fields and the white balance.
 */
#include "rawdecoder/identify/sony_identification.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "rawdecoder/loaders/dng_loaders.h"
#include "rawdecoder/loaders/libraw_loaders.h"
#include "rawdecoder/loaders/packed_loaders.h"
#include "rawdecoder/loaders/sony_loaders.h"
#include "tests/rawdecoder/record_fixture.h"
#include "tests/rawdecoder/sony_arw_fixture.h"

namespace {

using Trims = std::array<int32_t, 4>;  // left, right, top, bottom
// Zero on all four sides, used both for a crop the camera did not give and for trims the rules
// leave alone.
constexpr Trims kUnset = {0, 0, 0, 0};

// A file as the IFD walk and the maker note leave it, and what the rules make of it.
struct SonyRuleCase {
  // Inputs and expected results share the struct. Rows use designated initialisers, so they must
  // follow the order of declaration, and a field left out keeps the default given here.
  const char* name;
  const char* model;
  int32_t compression = 32767;
  uint32_t iso = 400;
  LoadRawFn loader = load_sony_arw2_raw;
  Trims trims = kUnset;
  float iso_exp = 0.0f;
  int32_t black = 512, maximum = 16372;
  uint16_t samples_per_pixel = 1;
  // Not a field of the record: it scales the data length, from which the rules can tell one
  // composite layout from another.
  uint64_t bytes_per_pixel = 1;
  Trims crop = kUnset;  // left, right (width), top, bottom (height) as the maker data gave them
  uint16_t bits = 12;
  // False for a model the rules do not know. Such a row is checked for its loader and this flag
  // alone.
  bool complete = true;
};

// Some rows are near misses of others: ZV-E10 must not get the trims of ZV-E1, whose name it
// begins with, and DSC-RX100M7X must not pass for DSC-RX100M7. Others change one input: for
// ILCE-7RM4, ISO 50 gives -0.65 and ISO 400 gives 0.35, and a camera crop turns the trims from 12,
// 36, 12, 12 into 2 on each side.
const SonyRuleCase kSonyCases[] = {
    {.name = "RM4WithoutCrop",
     .model = "ILCE-7RM4",
     .iso = 50,
     .trims = {12, 36, 12, 12},
     .iso_exp = -0.65f},
    {.name = "RM4Crop",
     .model = "ILCE-7RM4",
     .trims = {2, 2, 2, 2},
     .iso_exp = 0.35f,
     .crop = {16, 9504, 8, 6336}},
    {.name = "ZVE10IsNotZVE1",
     .model = "ZV-E10",
     .iso = 50,
     .trims = {12, 36, 12, 12},
     .iso_exp = -0.66f},
    {.name = "ZVE1", .model = "ZV-E1", .iso = 50, .trims = {8, 40, 8, 8}, .iso_exp = -0.65f},
    {.name = "UnknownPlaceholder", .model = "MODEL", .loader = nullptr, .complete = false},
    {.name = "RX100M7Uncompressed",
     .model = "DSC-RX100M7",
     .compression = 1,
     .iso = 80,
     .loader = load_unpacked_16bit_raw,
     .trims = {12, 20, 12, 12},
     .iso_exp = -0.66f},
    {.name = "RX100M7IsExact", .model = "DSC-RX100M7X", .loader = nullptr, .complete = false},
    {.name = "RX10M5Lossy",
     .model = "DSC-RX10M5",
     .compression = 32766,
     .loader = nullptr,
     .trims = {12, 20, 12, 12}},
    {.name = "RX10M5Tiles",
     .model = "DSC-RX10M5",
     .compression = 7,
     .loader = load_lossless_jpeg_tile_grid_raw,
     .trims = {12, 20, 12, 12}},
    {.name = "A7M5LossyByLibRaw",
     .model = "ILCE-7M5",
     .compression = 32766,
     .iso = 50,
     .loader = load_sony_libraw_raw,
     .trims = {12, 36, 12, 12},
     .iso_exp = -0.65f,
     .black = 1024,
     .maximum = 39002},
    {.name = "A700Packed",
     .model = "DSLR-A700",
     .iso = 100,
     .loader = load_packed_12bit_le_raw,
     .iso_exp = -0.6f,
     .black = 128,
     .maximum = 4095},
    {.name = "A700EightBits", .model = "DSLR-A700", .trims = kUnset, .bits = 8},
    {.name = "A100",
     .model = "DSLR-A100",
     .loader = load_sony_arw1_raw,
     .black = 0,
     .maximum = 4095},
    {.name = "RX0AlwaysQuarterDown",
     .model = "DSC-RX0",
     .trims = {12, 20, 12, 12},
     .iso_exp = -0.25f},
    {.name = "A9M3AlwaysQuarterUp",
     .model = "ILCE-9M3",
     .trims = {12, 36, 12, 12},
     .iso_exp = 0.25f},
    {.name = "A500", .model = "DSLR-A500", .trims = {8, 8, 5, 5}},
    {.name = "OtherOfTheGroup", .model = "NEX-C3", .trims = {8, 8, 8, 8}},
    {.name = "A7M3CompositeIsFourShot",
     .model = "ILCE-7M3",
     .loader = load_sony_arq_raw,
     .trims = {12, 36, 12, 12},
     .iso_exp = 0.35f,
     .samples_per_pixel = 4,
     .bytes_per_pixel = 8},
    {.name = "A7M3TakesNoX32Composite",
     .model = "ILCE-7M3",
     .trims = {12, 36, 12, 12},
     .iso_exp = 0.35f,
     .samples_per_pixel = 4,
     .bytes_per_pixel = 32},
    {.name = "A7M4TakesTheX32Composite",
     .model = "ILCE-7M4",
     .loader = load_sony_arq_raw,
     .trims = {12, 36, 12, 12},
     .iso_exp = 0.35f,
     .samples_per_pixel = 4,
     .bytes_per_pixel = 32},
    {.name = "R1",
     .model = "DSC-R1",
     .loader = load_unpacked_16bit_mask_black_raw,
     .trims = {18, 18, 8, 8},
     .black = 0,
     .maximum = 16383},
};

// Its instances run under the suite name "Models/SonyRules", so the plain tests named SonyRules
// below, which use the default fixture, do not clash with it.
class SonyRules : public ::testing::TestWithParam<SonyRuleCase> {};

TEST_P(SonyRules, ChooseLoaderTrimsLevelsAndIsoCorrection) {
  const SonyRuleCase& c = GetParam();
  DefaultedRecord r;
  _QVImageInfo* info = &r.info;
  std::snprintf(info->metadata.make, sizeof info->metadata.make, "SONY");
  std::snprintf(info->metadata.model, sizeof info->metadata.model, "%s", c.model);
  info->geometry.raw_width = info->geometry.width = 9600;
  info->geometry.raw_height = info->geometry.height = 6376;
  info->tiff_data_compression = c.compression;
  info->metadata.iso_speed[0] = c.iso;
  info->bits_per_sample = c.bits;
  info->samples_per_pixel = c.samples_per_pixel;
  // Worked out in 64 bits and then reduced to the 32-bit field. One byte a pixel gives 61209600, 8
  // give 489676800 and 32 give 1958707200, so none of the rows above wraps.
  info->data_length = uint32_t(9600ull * 6376 * c.bytes_per_pixel % (1ull << 32));
  // Cleared so that the trims compared below come from the rules and not from the record's
  // defaults.
  info->geometry.left_trim = info->geometry.right_trim = info->geometry.top_trim =
      info->geometry.bottom_trim = 0;
  // Given in the camera's form, where right is a width and bottom a height. The rules turn both
  // into margins, as a later test checks.
  info->geometry.camera_crop_left_trim = c.crop[0];
  info->geometry.camera_crop_right_trim = c.crop[1];
  info->geometry.camera_crop_top_trim = c.crop[2];
  info->geometry.camera_crop_bottom_trim = c.crop[3];
  apply_sony_rules(info);
  EXPECT_EQ(info->load_raw, c.loader);
  // A four-shot composite loads as full pixels.
  EXPECT_EQ(info->is_pixel_shift_merge, c.loader == load_sony_arq_raw);
  // Compared as a condition, so the flag must be clear for other loaders as well as set for this
  // one.
  EXPECT_EQ(info->dng.is_dng_full_image != 0, c.loader == load_sony_arq_raw);
  EXPECT_EQ(info->identification_complete != 0, c.complete);
  // The trims and levels of such a row are just the struct's defaults, not expectations.
  if (!c.complete) return;
  // The outer parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ((Trims{info->geometry.left_trim, info->geometry.right_trim, info->geometry.top_trim,
                   info->geometry.bottom_trim}),
            c.trims);
  EXPECT_FLOAT_EQ(info->levels.camera_iso_exp, c.iso_exp);
  EXPECT_EQ(info->levels.black, c.black);
  EXPECT_EQ(info->levels.maximum, c.maximum);
}

// Tests are named after their rows, so row names must be unique and hold nothing but letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Models, SonyRules, ::testing::ValuesIn(kSonyCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(SonyRules, CameraCropBecomesMarginsAndValidSizeTheTrims) {
  DefaultedRecord r;
  _QVImageInfo* info = &r.info;
  std::snprintf(info->metadata.make, sizeof info->metadata.make, "SONY");
  std::snprintf(info->metadata.model, sizeof info->metadata.model, "ILCE-7RM4");
  info->geometry.raw_width = 9600;
  info->geometry.raw_height = 6376;
  info->geometry.camera_crop_left_trim = 16;
  info->geometry.camera_crop_right_trim = 9504;
  info->geometry.camera_crop_top_trim = 8;
  info->geometry.camera_crop_bottom_trim = 6336;
  // 9600 - 9550 leaves 50 columns, and 2 less gives the right trim of 48. For the height, 6376 -
  // 6374 is 2, and 2 less gives 0.
  info->sony.sony_raw_valid_width = 9550;
  info->sony.sony_raw_valid_height = 6374;  // leaves a margin of 0: the trim stays 2
  apply_sony_rules(info);
  // The width becomes what remains to its right, 9600 - 16 - 9504 = 80, and the height what
  // remains below, 6376 - 8 - 6336 = 32.
  EXPECT_EQ(info->geometry.camera_crop_right_trim, 80);
  EXPECT_EQ(info->geometry.camera_crop_bottom_trim, 32);
  EXPECT_EQ(info->geometry.right_trim, 48);
  EXPECT_EQ(info->geometry.bottom_trim, 2);
}

TEST(SonyRules, PlaceholderModelTakesTheNameOfItsIdentifier) {
  DefaultedRecord r;
  std::snprintf(r.info.metadata.make, sizeof r.info.metadata.make, "SONY");
  // Longer than the bare "MODEL" of the table, so the placeholder is recognised by how it begins.
  // The identifier then supplies the name, and both name fields receive it.
  std::snprintf(r.info.metadata.model, sizeof r.info.metadata.model, "MODEL-NAME");
  r.info.sony.sony_model_id = 0x19B;
  apply_sony_rules(&r.info);
  EXPECT_STREQ(r.info.metadata.model, "DSC-RX10M5");
  EXPECT_STREQ(r.info.metadata.full_model, "DSC-RX10M5");
  // An identifier without a name gives null, so callers have to test the result before using it as
  // text.
  EXPECT_EQ(sony_model_name(0x170), nullptr);
}

// Small raws: the camera's balance moves to the analog balance, the presets follow it.
TEST(SonyRules, SmallRawBalanceMovesToTheAnalogBalance) {
  DefaultedRecord r;
  _QVImageInfo* info = &r.info;
  std::snprintf(info->metadata.make, sizeof info->metadata.make, "SONY");
  std::snprintf(info->metadata.model, sizeof info->metadata.model, "ILCE-7RM5");
  // Three samples per pixel together with compression 7 select the small-raw loader. The pixels
  // are then full colour, hence the filter pattern of 0 below.
  info->samples_per_pixel = 3;
  info->tiff_data_compression = 7;
  info->colour.camera_red = 2.0f;
  info->colour.camera_green = 1.0f;
  info->colour.camera_blue = 1.5f;
  info->colour.daylight_red = 1.6f;
  info->colour.shade_red = 0.0f;
  // Red's multiplier equals its camera balance, 2.0, and blue's equals its own, 1.5, so the analog
  // balance comes to 1 for both.
  info->sony.sony_sraw_mul[0] = 2.0f;
  info->sony.sony_sraw_mul[1] = 0.0f;  // not above 0: 1
  info->sony.sony_sraw_mul[2] = 1.5f;
  apply_sony_rules(info);
  EXPECT_EQ(info->load_raw, load_sony_ycbcr_ljpeg_raw);
  EXPECT_EQ(info->filters, 0u);
  EXPECT_FLOAT_EQ(info->colour.camera_analog_balance_red, 1.0f);
  EXPECT_FLOAT_EQ(info->colour.camera_analog_balance_blue, 1.0f);
  // The balance ends up inverted: 1 / 2.0 is 0.5 for red, and the daylight preset goes from 1.6 to
  // 0.625 in the same way.
  EXPECT_FLOAT_EQ(info->colour.camera_red, 0.5f);
  EXPECT_FLOAT_EQ(info->colour.camera_green, 1.0f);
  EXPECT_FLOAT_EQ(info->colour.daylight_red, 1.0f / 1.6f);
  // Zero means that the camera gave no such preset; inverting it would produce infinity.
  EXPECT_EQ(info->colour.shade_red, 0.0f);  // absent stays absent
}

// A private block that does not lie wholly inside the file is not read: no allocation of the
// length the file claims, default levels.
TEST(SonyRules, PrivateBlockOutsideTheFileIsNotRead) {
  sony_fixtures::ArwSpec spec;
  // One away from the default of 512, so the black level alone shows whether the block was read.
  spec.black = 513;
  spec.key = 0x1234;
  spec.private_block_at = 64;
  const std::vector<uint8_t> block = sony_fixtures::scrambled_private_block(spec);
  // The 64 leading bytes put the block at the offset named in the spec and in the cases below.
  std::vector<uint8_t> file(64, 0);
  file.insert(file.end(), block.begin(), block.end());
  struct Case {
    int64_t offset;
    uint32_t length;
    int32_t black;
  };
  // The first case lies exactly inside the file and is read. The others claim a huge length, run
  // one byte past the end, start before the file, or start after it. For -8 with length 100 the
  // end is 92, a positive offset, so the start needs a check of its own.
  for (const Case& c : {Case{64, uint32_t(block.size()), 513}, Case{64, 0xFFFFFFFF, 512},
                        Case{64, uint32_t(block.size() + 1), 512}, Case{-8, 100, 512},
                        Case{int64_t(file.size()) + 4, 4, 512}}) {
    DefaultedRecord r;
    _QVImageInfo* info = &r.info;
    lend_file_bytes(info, file);
    std::snprintf(info->metadata.make, sizeof info->metadata.make, "SONY");
    std::snprintf(info->metadata.model, sizeof info->metadata.model, "ILCE-7M3");
    info->sony.sony_offset = c.offset;
    info->sony.sony_length = c.length;
    // The block was scrambled with this key, so the record needs the same one to read 513 back.
    info->sony.sony_key = spec.key;
    apply_sony_rules(info);
    // The bytes belong to the vector, so the record lets go of them before it is destroyed.
    info->file_bytes = nullptr;
    EXPECT_EQ(info->levels.black, c.black) << c.offset << " " << c.length;
  }
}

}  // namespace
