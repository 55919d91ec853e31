// The Fuji identification rules on records as the RAF header, raw IFD and maker note leave
// them: model rows, loader choice, levels, layout, exposure and the EXR and SuperCCD rules.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "rawdecoder/identify/fuji_identification.h"
#include "rawdecoder/loaders/fuji_loaders.h"
#include "rawdecoder/loaders/libraw_loaders.h"
#include "rawdecoder/loaders/packed_loaders.h"
#include "rawdecoder/record/image_info.h"
#include "rawdecoder/record/record_heap.h"
#include "tests/rawdecoder/record_fixture.h"

namespace {

// A record with a 6000 x 4000 stored frame, its data a whole 16-bit frame.
struct FujiRecord : DefaultedRecord {
  // Active and stored sizes start out equal, so all margins are 0 until a test changes one of
  // them. The model text is what selects the rule.
  explicit FujiRecord(const std::string& model) {
    copy_text(info.metadata.model, model);
    info.geometry.raw_width = info.geometry.width = 6000;
    info.geometry.raw_height = info.geometry.height = 4000;
    // Comes to 48,000,000 bytes, two for each pixel. The length matters: with one byte less, a GFX
    // record is taken as compressed.
    info.data_length = 6000u * 4000u * 2u;
    info.fuji.fuji_bits_per_sample = 14;
    // The same value that read_raf_header leaves when the file has no EXR exposure entry.
    info.fuji.fuji_exr_base_exp = -9999;
  }
};

// One model name with all that its rule should set. The X-Trans flag has no column, because the
// test derives it from filters.
struct ModelCase {
  std::string model;
  LoadRawFn loader;
  uint32_t filters;
  int32_t maximum;
  float edr;
  float format_factor;
};

class FujiModelRows : public ::testing::TestWithParam<ModelCase> {};

TEST_P(FujiModelRows, SetLoaderLevelsLayoutAndExposure) {
  const ModelCase& c = GetParam();
  FujiRecord r(c.model);
  // Narrower than the stored frame, so that the 6000 expected at the end proves the rule restored
  // it.
  r.info.geometry.width = 5000;  // every row takes the full frame
  apply_fuji_rules(&r.info);
  EXPECT_EQ(r.info.identification_complete, 1);
  EXPECT_EQ(r.info.load_raw, c.loader);
  EXPECT_EQ(r.info.filters, c.filters);
  EXPECT_EQ(r.info.fuji.is_fuji_xtrans, c.filters == kFiltersXTrans);
  EXPECT_EQ(r.info.levels.maximum, c.maximum);
  EXPECT_FLOAT_EQ(r.info.levels.camera_edr_exp, c.edr);
  EXPECT_FLOAT_EQ(r.info.metadata.sensorFormatFactor, c.format_factor);
  EXPECT_EQ(r.info.geometry.width, 6000);
}

constexpr uint32_t kXT = kFiltersXTrans;
// Several names begin with another row's name: X-T100 with X-T10, X-A10 with X-A1, X-T30 III with
// X-T30. Matching the shorter name first would give X-T100 an X-Trans layout instead of its Bayer
// one. X-A10 also shows that the maximum follows the model: it is 0xFFF despite the 16-bit loader
// and the 14 bits in the record.
const ModelCase kModelCases[] = {
    {"X-T30 III", load_unpacked_16bit_raw, kXT, 0x3FFF, -0.08f, 1.5f},
    {"X-T30", load_unpacked_16bit_raw, kXT, 0x3FFF, -0.03f, 1.5f},
    {"X-T100", load_unpacked_16bit_raw, 0x94949494, 0x3FFF, 0.32f, 1.5f},
    {"X-T10", load_unpacked_16bit_raw, kXT, 0x3FFF, 0.0f, 1.5f},
    {"x-pro1", load_packed_12bit_24le_swapped_raw, kXT, 0xFFF, 0.0f, 1.5f},
    {"X-A10", load_unpacked_16bit_raw, 0x94949494, 0xFFF, 0.0f, 1.5f},
    {"X-A1", load_packed_12bit_24le_swapped_raw, 0x94949494, 0xFFF, 0.0f, 1.5f},
    {"X100VI", load_unpacked_16bit_raw, kXT, 0x3FFF, -0.13f, 1.5f},
    {"X20", load_packed_12bit_24le_swapped_raw, kXT, 0xFFF, 0.0f, 3.9f},
    {"GFX 50R", load_unpacked_16bit_raw, 0x94949494, 0x3FFF, 0.0f, 0.8f},
};

INSTANTIATE_TEST_SUITE_P(Models, FujiModelRows, ::testing::ValuesIn(kModelCases),
                         [](const auto& param_info) {
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names, and they must be unique, so "X-T30 III" becomes XT30III. The
                           // cast below is needed because isalnum is undefined for negative char
                           // values.
                           std::string name;
                           for (char ch : param_info.param.model)
                             if (std::isalnum(static_cast<unsigned char>(ch))) name += ch;
                           return name;
                         });

TEST(FujiIdentification, CompressedChoiceByCodeAndDataLength) {
  struct Case {
    int32_t compression;
    uint32_t data_length;
    LoadRawFn loader;
  };
  // Codes 10 and 9 decide by themselves, although the data is long enough for a plain frame. With
  // code 0 the length decides: 48,000,000 bytes are read as unpacked, 47,999,999 as compressed.
  const Case cases[] = {{10, 6000u * 4000u * 2u, load_hasselblad_libraw2_raw},
                        {9, 6000u * 4000u * 2u, load_hasselblad_libraw_raw},
                        {0, 6000u * 4000u * 2u, load_unpacked_16bit_raw},
                        {0, 6000u * 4000u * 2u - 1, load_hasselblad_libraw_raw}};
  for (const Case& c : cases) {
    FujiRecord r("GFX 100 II");
    r.info.fuji.fuji_raw_compression = c.compression;
    r.info.data_length = c.data_length;
    apply_fuji_rules(&r.info);
    EXPECT_EQ(r.info.load_raw, c.loader) << c.compression << " " << c.data_length;
  }
}

TEST(FujiIdentification, GfxLevelsAndExposureByBitsAndIso) {
  FujiRecord r("GFX100");
  // Replaces the 14 bits of the fixture, which raises the expected maximum from 0x3FFF to 0xFFFF.
  r.info.fuji.fuji_bits_per_sample = 16;
  r.info.metadata.iso_speed[0] = 51201;
  apply_fuji_rules(&r.info);
  EXPECT_EQ(r.info.levels.maximum, 0xFFFF);
  EXPECT_FLOAT_EQ(r.info.levels.camera_edr_exp, -0.26f);
  // A second record, because the first already carries the results of its own rule.
  FujiRecord low("GFX 50S");
  low.info.metadata.iso_speed[0] = 25601;
  apply_fuji_rules(&low.info);
  EXPECT_FLOAT_EQ(low.info.levels.camera_edr_exp, -1.15f);
}

TEST(FujiIdentification, X10WithSecondFrameChoosesTheHalvesLoader) {
  FujiRecord r("X10");
  r.info.fuji.has_fuji_secondary = 1;
  r.info.fuji.fuji_development_dr = 400;
  r.info.fuji.fuji_final_img_width = 3001;
  apply_fuji_rules(&r.info);
  EXPECT_EQ(r.info.fuji.fuji_exr_mode, 1);
  EXPECT_EQ(r.info.load_raw, load_fuji_exr_halves_raw);
  // Both frames are read as one of double height, 2 x 4000 = 8000 rows. That is why the
  // second-frame flag is expected to be cleared below, whereas the S200EXR keeps it.
  EXPECT_EQ(r.info.geometry.raw_height, 8000);
  EXPECT_EQ(r.info.geometry.height, 8000);
  // A range of 400 is four times 100, which is two stops.
  EXPECT_FLOAT_EQ(r.info.levels.camera_edr_exp, 2.0f);
  EXPECT_EQ(r.info.fuji.has_fuji_secondary, 0);
  EXPECT_EQ(r.info.filters, 0x16161616u);
  EXPECT_FLOAT_EQ(r.info.colour.daylight_red, 1.818452f);
}

TEST(FujiIdentification, FinePixX100TrimsByWidthExcess) {
  // Sits on both sides of the limit: an excess of 7 columns gives balanced trims, 8 makes the
  // right one 4 larger.
  for (int32_t dw : {7, 8}) {
    FujiRecord r("FinePix X100");
    r.info.geometry.width = 6000 - dw;
    apply_fuji_rules(&r.info);
    EXPECT_EQ(r.info.load_raw, load_packed_12bit_24le_swapped_raw);
    // Compares the difference of the trims, so their absolute sizes are left open here.
    EXPECT_EQ(r.info.geometry.right_trim - r.info.geometry.left_trim, dw >= 8 ? 4 : 0) << dw;
    EXPECT_FLOAT_EQ(r.info.levels.camera_edr_exp, -0.05f);
    EXPECT_FLOAT_EQ(r.info.colour.shade_blue, 1.117857f);
  }
}

TEST(FujiIdentification, GenericSuperCcdMovesTheDataOffset) {
  FujiRecord r("FinePix S5600");
  r.info.geometry.height = 3990;  // dh 10
  r.info.geometry.width = 5996;   // dw 4
  r.info.data_offset = 1000000;
  apply_fuji_rules(&r.info);
  EXPECT_EQ(r.info.filters, 0x61616161u);
  EXPECT_EQ(r.info.levels.maximum, 0x3E00);
  // Moves back by 2 x 10 x 6000 = 120000 bytes and ahead by 4, ending at 880004.
  EXPECT_EQ(r.info.data_offset, 1000000 - 2 * 10 * 6000 + 4);
}

TEST(FujiIdentification, RotatedLoaderSetsThePlaneSize) {
  FujiRecord r("FinePix E900");
  // Must be set before the rules run, since it is the loader already in the record that leads to
  // the rotated sizes. read_raf_header leaves it there for such files.
  r.info.load_raw = load_fuji_rotated_raw;
  r.info.geometry.height = 1000;
  r.info.geometry.width = 2000;
  r.info.geometry.raw_height = 1000;
  r.info.geometry.raw_width = 2000;
  apply_fuji_rules(&r.info);
  // The sizes fit together: half of 2000 is 1000, adding the 1000 rows gives a plane 2000 wide,
  // and the height is one less, 1999.
  EXPECT_EQ(r.info.fuji.fuji_width, 1000);
  EXPECT_EQ(r.info.geometry.width, 2000);
  EXPECT_EQ(r.info.geometry.height, 1999);
  EXPECT_EQ(r.info.filters, 0x49494949u);
}

TEST(FujiIdentification, S200ExrSecondFrameRules) {
  struct Case {
    uint16_t mode, range;
    LoadRawFn loader;
    int32_t maximum, black;
    uint16_t final_range;
  };
  // The maximum grows with the merge: 4 x 0x3FFF = 0xFFFC for a range of 400, and 2 x 0x3FFF =
  // 0x7FFE for 200. Mode 2 doubles the black as well, 2 x 511 = 1022, and replaces the range with
  // 9999. Mode 0 with range 100 needs no merge and reads a single frame.
  const Case cases[] = {{0, 100, load_fuji_exr_unpacked_raw, 0x3FFF, 511, 100},
                        {1, 400, load_fuji_exr_dr_merge_raw, 0xFFFC, 511, 400},
                        {0, 200, load_fuji_exr_dr_merge_raw, 0x7FFE, 511, 200},
                        {2, 100, load_fuji_exr_dr_merge_raw, 0x7FFE, 1022, 9999}};
  for (const Case& c : cases) {
    FujiRecord r("FinePix S200EXR");
    r.info.fuji.has_fuji_secondary = 1;
    r.info.fuji.fuji_exr_mode = c.mode;
    r.info.fuji.fuji_development_dr = c.range;
    apply_fuji_rules(&r.info);
    EXPECT_EQ(r.info.load_raw, c.loader) << c.mode << " " << c.range;
    EXPECT_EQ(r.info.levels.maximum, c.maximum) << c.mode << " " << c.range;
    EXPECT_EQ(r.info.levels.black, c.black);
    EXPECT_EQ(r.info.fuji.fuji_development_dr, c.final_range);
    EXPECT_EQ(r.info.fuji.has_fuji_secondary, 1);
  }
}

// Crafted frame sizes whose margins or doubled heights overflow 32 bits are refused before any
// rule computes with them.
TEST(FujiIdentification, FramesWhoseSizesDoNotFitAreRefused) {
  // In the first row 2 x (4000 - 1878443870) falls below the 32-bit minimum, in the second 2 x
  // 2000000000 exceeds the maximum, and so does 2 x 1100000000 for the X10. The negative width
  // overflows nothing but is refused too. The last row has ordinary margins of 10 and 4 and shows
  // that the check lets real frames through.
  struct Case {
    const char* model;
    int32_t height, width, raw_height, raw_width;
    bool identified;
  } cases[] = {
      {"FinePix E550", 1878443870, 4000, 4000, 6000, false},  // 2 x (raw - active) height
      {"FinePix E550", 0, 4000, 2000000000, 6000, false},
      {"FinePix E550", 4000, -6000, 4000, 6000, false},
      {"X10", 4000, 6000, 1100000000, 6000, false},  // its doubled raw height
      {"FinePix E550", 3990, 5996, 4000, 6000, true},
  };
  for (const Case& c : cases) {
    FujiRecord r(c.model);
    r.info.geometry.height = c.height;
    r.info.geometry.width = c.width;
    r.info.geometry.raw_height = c.raw_height;
    r.info.geometry.raw_width = c.raw_width;
    apply_fuji_rules(&r.info);
    EXPECT_EQ(r.info.identification_complete != 0, c.identified) << c.model << " " << c.height;
  }
}

TEST(FujiIdentification, NamedExceptionsAndUnknownModels) {
  FujiRecord s2("FinePixS2Pro");
  apply_fuji_rules(&s2.info);
  // The spaced name goes to model, while full_model keeps the spelling that came in.
  EXPECT_STREQ(s2.info.metadata.model, "FinePix S2Pro");
  EXPECT_STREQ(s2.info.metadata.full_model, "FinePixS2Pro");
  EXPECT_EQ(s2.info.load_raw, load_fuji_s2_raw);
  EXPECT_EQ(s2.info.levels.black, 128);

  FujiRecord dbp("DBP for GX680");
  // Set beforehand, so that the null below proves the rule removes a loader and does not merely
  // leave one out.
  dbp.info.load_raw = load_unpacked_16bit_raw;
  apply_fuji_rules(&dbp.info);
  EXPECT_EQ(dbp.info.load_raw, nullptr);
  EXPECT_EQ(dbp.info.geometry.raw_width, 0);

  FujiRecord unknown("Quicksnap");
  apply_fuji_rules(&unknown.info);
  EXPECT_EQ(unknown.info.identification_complete, 0);
  EXPECT_EQ(unknown.info.load_raw, nullptr);
}

}  // namespace
