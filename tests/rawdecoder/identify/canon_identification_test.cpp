/*
 * Tests the Canon rules at two levels. The first group builds records in memory, sets a model
 * identifier plus whatever a case varies, calls apply_canon_rules and looks at levels, filters,
 * loader, offsets and names. The second writes small CR2 files in both byte orders, runs the whole
 * identification and checks that the reported offsets lead to the expected bytes. In the first
 * group all inputs must be set before the call, because the rules read them from the record they
 * then change.
 */
#include "rawdecoder/identify/canon_identification.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "rawdecoder/identify/format_identification.h"
#include "rawdecoder/loaders/canon_loaders.h"
#include "rawdecoder/record/image_info.h"
#include "tests/rawdecoder/bayer_filter_codes.h"
#include "tests/rawdecoder/canon_cr2_fixture.h"
#include "tests/rawdecoder/record_fixture.h"

namespace {

using canon_fixtures::ByteOrder;
using canon_fixtures::Cr2Spec;

// A record as the TIFF walk leaves it for the Canon rules: per-IFD records with one strip each
// (offset 1000 x n, length 100 x n) and a JPEG thumbnail in the second.
class CanonRulesRecord {
 public:
  // The default of four gives the last record offset 4000 and length 400, which the CR2 cases
  // expect as raw data. At least two are required, since the thumbnail goes into index 1. White is
  // 15000 and marked as read from colour data, so a different maximum after the call comes from a
  // model's own rule.
  explicit CanonRulesRecord(int ifds = 4) {
    for (int n = 1; n <= ifds; ++n) add_ifd({1000 * n}, {uint32_t(100 * n)});
    info.tiff_img_data[1]->jpeg_offset = 5000;
    info.tiff_img_data[1]->jpeg_length = 77;
    info.geometry.raw_width = info.geometry.width = 6000;
    info.geometry.raw_height = info.geometry.height = 4000;
    info.metadata.iso_speed[0] = 100;
    info.levels.maximum = 15000;
    info.canon.has_canon_color_data_white = true;
  }

  void add_ifd(const std::vector<int64_t>& offsets, const std::vector<uint32_t>& lengths) {
    TiffImageDataPtr ifd = create_tiff_image_data();
    // ASSERT_TRUE returns from the function it stands in and compiles only where that returns
    // void, so it could not be used directly in the constructor.
    ASSERT_TRUE(ifd && set_tiff_strip_offsets(ifd.get(), offsets) &&
                set_tiff_strip_byte_counts(ifd.get(), lengths));
    ifd->width = 320;
    ifd->height = 200;
    ifd->bits_per_sample = 8;
    ifd->samples_per_pixel = 3;
    // release hands ownership to the raw pointer in info. If the smart pointer kept it, the record
    // would be freed on return and the table would point at freed memory.
    info.tiff_img_data[info.ifd_count++] = ifd.release();
  }

  DefaultedRecord record;
  // Refers into record and so must be declared after it, as members are initialised in order of
  // declaration.
  _QVImageInfo& info = record.info;
};

// The settings name may be a null pointer, from which a std::string must not be built; an empty
// string stands for it.
std::string settings_name(const _QVImageInfo& info) {
  return info.metadata.model_for_settings ? info.metadata.model_for_settings : "";
}

// prepare changes the record after the identifier is set and before the rules run; check sees the
// result as const.
struct RuleCase {
  const char* name;
  uint32_t id;
  std::function<void(CanonRulesRecord&)> prepare;
  std::function<void(const _QVImageInfo&)> check;
};

// Cases without changes pass this instead of an empty std::function, which would throw when
// called.
void no_preparation(CanonRulesRecord&) {}

std::vector<RuleCase> rule_cases() {
  return {
      {"Sraw169WithoutSrawIsCr2", 0x80000169, no_preparation,
       [](const _QVImageInfo& i) {
         EXPECT_EQ(i.filters, kF94);
         // Replaces the 15000 in the record, although that value is marked as coming from colour
         // data.
         EXPECT_EQ(i.levels.maximum, 15280);
         EXPECT_FLOAT_EQ(i.metadata.sensorFormatFactor, 1.263f);
         EXPECT_EQ(i.load_raw, load_canon_cr2_raw);
       }},
      {"Sraw169WithSraw", 0x80000169, [](CanonRulesRecord& r) { r.info.canon.canon_sraw_type = 1; },
       [](const _QVImageInfo& i) {
         EXPECT_EQ(i.filters, 0u);
         EXPECT_EQ(i.load_raw, load_canon_sraw_raw);
       }},
      {"Iso50WhiteOf174", 0x80000174,
       [](CanonRulesRecord& r) { r.info.metadata.iso_speed[0] = 50; },
       [](const _QVImageInfo& i) {
         // The ISO speed selects the white level for some identifiers: ISO 50 gives 3199 here, and
         // for 0x80000213 below ISO 3200 gives 3919 but ISO 400 gives 3692.
         EXPECT_EQ(i.levels.maximum, 3199);
         EXPECT_FLOAT_EQ(i.metadata.sensorFormatFactor, 1.26f);
       }},
      {"Iso100WhiteOf232", 0x80000232, no_preparation,
       [](const _QVImageInfo& i) { EXPECT_EQ(i.levels.maximum, 3712); }},
      {"Iso3200WhiteOf213", 0x80000213,
       [](CanonRulesRecord& r) { r.info.metadata.iso_speed[0] = 3200; },
       [](const _QVImageInfo& i) { EXPECT_EQ(i.levels.maximum, 3919); }},
      {"Iso400WhiteOf213", 0x80000213,
       [](CanonRulesRecord& r) { r.info.metadata.iso_speed[0] = 400; },
       [](const _QVImageInfo& i) { EXPECT_EQ(i.levels.maximum, 3692); }},
      {"IsoExposureFromWhite", 0x80000218, no_preparation,
       [](const _QVImageInfo& i) {
         // The exposure is log2 of white over 16383: 15000 / 16383 is 0.9156, whose log2 is
         // -0.127.
         EXPECT_NEAR(i.levels.camera_iso_exp, -0.127, 0.001);
         EXPECT_EQ(i.filters, kF49);
       }},
      {"IsoExposureAtFullWhiteIsZero", 0x80000252,
       [](CanonRulesRecord& r) { r.info.levels.maximum = 16383; },
       [](const _QVImageInfo& i) {
         // 16383 / 16383 is 1, whose log2 is 0. The next case reaches 0 differently: with a white
         // of 0 the logarithm would be minus infinity, so none may be taken.
         EXPECT_EQ(i.levels.camera_iso_exp, 0.0f);
         EXPECT_EQ(settings_name(i), "EOS 500D");
       }},
      {"ZeroWhiteGivesNoIsoExposure", 0x80000252,
       [](CanonRulesRecord& r) { r.info.levels.maximum = 0; },
       [](const _QVImageInfo& i) { EXPECT_EQ(i.levels.camera_iso_exp, 0.0f); }},
      {"QuarterLevelsTruncate", 0x80000254,
       [](CanonRulesRecord& r) {
         r.info.levels.black = -3;
         // Marks the black level as read from the file. Without the mark it could simply be reset
         // to 0, and the check would pass with no division made.
         r.info.canon.has_canon_color_data_black = true;
       },
       [](const _QVImageInfo& i) {
         // -3 / 4 truncates towards zero and gives 0, where an arithmetic shift would give -1.
         // White becomes 15000 / 4 = 3750.
         EXPECT_EQ(i.levels.black, 0);
         EXPECT_EQ(i.levels.maximum, 3750);
         EXPECT_EQ(settings_name(i), "EOS 1000D");
       }},
      {"SmallRawHasNoLoader", 0x80000269,
       [](CanonRulesRecord& r) { r.info.geometry.raw_width = 4999; },
       [](const _QVImageInfo& i) { EXPECT_EQ(i.load_raw, nullptr); }},
      {"LargerRawKeepsLoader", 0x80000324,
       [](CanonRulesRecord& r) { r.info.geometry.raw_width = 5000; },
       [](const _QVImageInfo& i) { EXPECT_EQ(i.load_raw, load_canon_cr2_raw); }},
      {"TwelveBitWhiteSkipsIsoExposure", 0x80000347,
       [](CanonRulesRecord& r) { r.info.levels.maximum = 4095; },
       [](const _QVImageInfo& i) {
         // A white of 4095 leaves the exposure at 0. The next case has 4096, just above that
         // limit, and gets log2(4096 / 16383), almost -2.
         EXPECT_EQ(i.levels.camera_iso_exp, 0.0f);
         EXPECT_EQ(settings_name(i), "EOS 760D");
       }},
      {"FourteenBitWhiteHasIsoExposure", 0x80000422,
       [](CanonRulesRecord& r) { r.info.levels.maximum = 4096; },
       [](const _QVImageInfo& i) {
         EXPECT_NEAR(i.levels.camera_iso_exp, std::log2(4096.0 / 16383.0), 1e-6);
         EXPECT_EQ(settings_name(i), "EOS 4000D");
       }},
      {"DualPixelFromFifthRecord", 0x80000349,
       [](CanonRulesRecord& r) { r.add_ifd({9000}, {900}); },
       [](const _QVImageInfo& i) {
         // The record added by the case is the fifth, index 4; its only strip becomes the second
         // frame, while the normal CR2 loader stays in place.
         EXPECT_EQ(i.canon.data_offset_canon_dual_pixel, 9000);
         EXPECT_EQ(i.canon.data_length_canon_dual_pixel, 900u);
         EXPECT_EQ(i.load_raw, load_canon_cr2_raw);
         // This model measures against 11892, not 16383, so the result is positive: log2(15000 /
         // 11892) is about 0.335.
         EXPECT_NEAR(i.levels.camera_iso_exp, std::log2(15000.0 / 11892.0), 1e-6);
       }},
      {"DualPixelModelWithFourRecordsTakesSraw", 0x80000406,
       [](CanonRulesRecord& r) { r.info.canon.canon_sraw_type = 2; },
       [](const _QVImageInfo& i) {
         // With only four records there is no second frame to describe, so the length stays 0 and
         // the sRAW type picks the loader.
         EXPECT_EQ(i.canon.data_length_canon_dual_pixel, 0u);
         EXPECT_EQ(i.load_raw, load_canon_sraw_raw);
       }},
      {"BaseExposureAndWhite", 0x80000408, no_preparation,
       [](const _QVImageInfo& i) {
         EXPECT_FLOAT_EQ(i.levels.camera_base_exp, 0.25f);
         EXPECT_EQ(i.levels.maximum, 16000);
         EXPECT_EQ(settings_name(i), "EOS 77D");
       }},
      {"IsoExposureOneAt12800", 0x03360000,
       [](CanonRulesRecord& r) { r.info.metadata.iso_speed[0] = 12800; },
       [](const _QVImageInfo& i) {
         EXPECT_EQ(i.levels.camera_iso_exp, 1.0f);
         EXPECT_EQ(i.filters, kF49);
       }},
      {"IsoExposureOnlyAt12800", 0x03540000,
       [](CanonRulesRecord& r) { r.info.metadata.iso_speed[0] = 6400; },
       [](const _QVImageInfo& i) { EXPECT_EQ(i.levels.camera_iso_exp, 0.0f); }},
      {"MirrorlessBaseExposure", 0x04100000, no_preparation,
       [](const _QVImageInfo& i) {
         EXPECT_FLOAT_EQ(i.levels.camera_base_exp, 0.3f);
         EXPECT_EQ(i.levels.maximum, 16000);
         EXPECT_EQ(i.filters, kF94);
       }},
      {"WhiteWithoutColourData", 0x80000215,
       [](CanonRulesRecord& r) { r.info.canon.has_canon_color_data_white = false; },
       [](const _QVImageInfo& i) { EXPECT_EQ(i.levels.maximum, 4095); }},
      {"FixedFrame", 0x80000001, no_preparation,
       [](const _QVImageInfo& i) {
         // The frame is fixed by the model and overrides the 6000 by 4000 in the record; the data
         // offset likewise matches none of the strips.
         EXPECT_EQ(i.geometry.raw_width, 2496);
         EXPECT_EQ(i.geometry.raw_height, 1662);
         EXPECT_EQ(i.geometry.width, 2496);
         EXPECT_EQ(i.data_offset, 288912);
         EXPECT_EQ(i.levels.maximum, 3616);
         EXPECT_EQ(i.filters, kF61);
         EXPECT_EQ(i.geometry.left_trim, 16);
         EXPECT_EQ(i.geometry.bottom_trim, 7);
         EXPECT_EQ(i.thumbnail.thumb_offset, 1000);  // the stored preview of the first record
         EXPECT_EQ(i.thumbnail.thumb_width, 320);
         EXPECT_EQ(i.thumbnail.thumb_row_bytes, 0);  // 100 bytes over 200 rows
       }},
      {"TwentyDByName", 0x80000402,
       [](CanonRulesRecord& r) { copy_text(r.info.metadata.model, "Canon EOS 20D"); },
       [](const _QVImageInfo& i) {
         // The identifier is the same as in the last case of this table, which stays incomplete.
         // Here the model name alone brings in the rule.
         EXPECT_EQ(i.filters, kF94);
         EXPECT_EQ(i.data_offset, 4000);
         EXPECT_EQ(i.identification_complete, 1);
       }},
      {"D2000ByName", 0,
       [](CanonRulesRecord& r) { copy_text(r.info.metadata.model, "EOS D2000C"); },
       [](const _QVImageInfo& i) {
         // Offset and length come from the third record, 3000 and 300, and the frame from the 320
         // by 200 of the records, not from the 6000 by 4000 set on the image.
         EXPECT_EQ(i.data_offset, 3000);
         EXPECT_EQ(i.data_length, 300u);
         EXPECT_EQ(i.geometry.raw_width, 320);
         EXPECT_EQ(i.geometry.height, 200);
         EXPECT_EQ(i.filters, kF61);
         EXPECT_EQ(i.geometry.top_trim, 4);
         EXPECT_EQ(i.identification_complete, 1);
       }},
      {"UnknownIdentifierLeavesTheGeneralRules", 0x80000402, no_preparation,
       [](const _QVImageInfo& i) { EXPECT_EQ(i.identification_complete, 0); }},
  };
}

TEST(CanonRules, ModelTableRows) {
  for (const RuleCase& c : rule_cases()) {
    SCOPED_TRACE(c.name);
    // A new record for each case, because the rules overwrite levels, geometry and offsets that
    // the next case expects at their starting values.
    CanonRulesRecord r;
    r.info.canon.canon_model_id = c.id;
    c.prepare(r);
    // The identifier and the case's changes must both be in place by now; the rules run only once
    // per record.
    apply_canon_rules(&r.info);
    c.check(r.info);
  }
}

TEST(CanonRules, Cr2LayoutTakesThumbnailAndRawStrip) {
  CanonRulesRecord r;
  r.info.canon.canon_model_id = 0x80000270;
  apply_canon_rules(&r.info);
  // 5000 and 77 are the JPEG fields of the second record, whereas the data offset 4000 and length
  // 400 are the strip of the fourth.
  EXPECT_EQ(r.info.thumbnail.thumb_offset, 5000);
  EXPECT_EQ(r.info.thumbnail.thumb_length, 77u);
  EXPECT_EQ(r.info.data_offset, 4000);
  EXPECT_EQ(r.info.data_length, 400u);
  EXPECT_EQ(r.info.geometry.width, 6000);
  EXPECT_EQ(r.info.colors, 3);
  EXPECT_EQ(r.info.identification_complete, 1);
}

TEST(CanonRules, RawRecordWithTwoStripsLeavesTheDataOffset) {
  CanonRulesRecord r(3);
  // Becomes the fourth record, where the raw data is looked for. Two strips cannot be given as one
  // offset, so the 123 set below has to survive.
  r.add_ifd({7000, 8000}, {10, 20});
  r.info.data_offset = 123;
  r.info.canon.canon_model_id = 0x80000270;
  apply_canon_rules(&r.info);
  EXPECT_EQ(r.info.data_offset, 123);
}

TEST(CanonRules, LevelsFromColourDataStayOtherwiseDefault) {
  CanonRulesRecord with;
  with.info.levels.black = 1024;
  with.info.canon.has_canon_color_data_black = true;
  with.info.canon.canon_model_id = 0x80000270;
  apply_canon_rules(&with.info);
  EXPECT_EQ(with.info.levels.black, 1024);
  EXPECT_EQ(with.info.levels.maximum, 15000);

  CanonRulesRecord without;
  without.info.levels.black = 1024;
  // The fixture marks white as read from colour data, so the mark is taken away here; black was
  // never marked. Both levels then fall to defaults: 1024 to 0 and 15000 to 4095.
  without.info.canon.has_canon_color_data_white = false;
  without.info.canon.canon_model_id = 0x80000270;
  apply_canon_rules(&without.info);
  EXPECT_EQ(without.info.levels.black, 0);
  EXPECT_EQ(without.info.levels.maximum, 4095);
}

TEST(CanonRules, MultipleExposureMovesTheAsShotBalance) {
  CanonRulesRecord r;
  r.info.canon.canon_model_id = 0x80000270;
  r.info.canon.canon_multiple_exposure_enabled = true;
  r.info.colour.camera_red = 2.0f;
  r.info.colour.camera_green = 1.0f;
  r.info.colour.camera_blue = 1.6f;
  r.info.colour.daylight_red = 3.0f;
  r.info.colour.daylight_green = 1.0f;
  r.info.colour.daylight_blue = 0.8f;
  apply_canon_rules(&r.info);
  // The as-shot factors move to the analog balance, and the presets are divided by them: red 3.0 /
  // 2.0 = 1.5, blue 0.8 / 1.6 = 0.5. Analog balance times preset still gives the old preset, 2.0 x
  // 1.5 = 3.0, and the as-shot balance is left neutral.
  EXPECT_FLOAT_EQ(r.info.colour.camera_analog_balance_red, 2.0f);
  EXPECT_FLOAT_EQ(r.info.colour.camera_analog_balance_blue, 1.6f);
  EXPECT_FLOAT_EQ(r.info.colour.daylight_red, 1.5f);
  EXPECT_FLOAT_EQ(r.info.colour.daylight_blue, 0.5f);
  EXPECT_EQ(r.info.colour.camera_red, 1.0f);
  EXPECT_EQ(r.info.colour.camera_blue, 1.0f);
}

// A multiple exposure without an as-shot balance has nothing to move; dividing the presets by
// its zero would leave them infinite.
TEST(CanonRules, MultipleExposureWithoutAsShotBalanceKeepsPresets) {
  CanonRulesRecord r;
  r.info.canon.canon_model_id = 0x80000270;
  r.info.canon.canon_multiple_exposure_enabled = true;
  r.info.colour.camera_red = 0.0f;
  r.info.colour.daylight_red = 3.0f;
  apply_canon_rules(&r.info);
  EXPECT_FLOAT_EQ(r.info.colour.daylight_red, 3.0f);
  EXPECT_FLOAT_EQ(r.info.colour.camera_analog_balance_red, 1.0f);  // the default stays
}

TEST(CanonRules, SettingsNameReplacesAnEarlierOne) {
  CanonRulesRecord r;
  replace_text(r.info.metadata.model_for_settings, "earlier");
  r.info.canon.canon_model_id = 0x80000270;
  apply_canon_rules(&r.info);
  EXPECT_EQ(settings_name(r.info), "EOS 550D");
}

// Kit-made CR2 files through the whole identification.
class KitCr2Identification : public ::testing::TestWithParam<ByteOrder> {
 protected:
  int identify(const Cr2Spec& spec) {
    // The file is kept in a member, not a local, because info_ is given these bytes and bytes_at
    // later checks the reported offsets against them.
    file_ = canon_fixtures::write_canon_cr2(spec, canon_fixtures::cr2_picture(spec));
    lend_file_bytes(&info_, file_);
    return identify_raw_format(&info_);
  }

  // The sign is tested before the cast: -1 as unsigned plus a length of 2 would wrap round to 1
  // and seem to fit. The size test then keeps memcmp within the file.
  bool bytes_at(int64_t offset, const std::vector<uint8_t>& expected) const {
    const std::vector<uint8_t>& bytes = file_;
    return offset >= 0 && uint64_t(offset) + expected.size() <= bytes.size() &&
           std::memcmp(bytes.data() + offset, expected.data(), expected.size()) == 0;
  }

  DefaultedRecord record_;
  _QVImageInfo& info_ = record_.info;
  std::vector<uint8_t> file_;
};

TEST_P(KitCr2Identification, IdentifiesNamesExposureBalanceAndLayout) {
  Cr2Spec spec;
  spec.order = GetParam();
  spec.black = 2048;
  spec.white = 15000;
  ASSERT_EQ(identify(spec), kStatusSuccess);
  EXPECT_STREQ(info_.metadata.make, "Canon");
  EXPECT_STREQ(info_.metadata.model, "EOS 550D");
  EXPECT_EQ(settings_name(info_), "EOS 550D");
  EXPECT_EQ(info_.metadata.iso_speed[0], 200u);
  // Numerator and denominator stay apart: 1 / 125 s here, and 56 / 10 for f/5.6 below.
  EXPECT_EQ(info_.metadata.exposure_time[0], 1u);
  EXPECT_EQ(info_.metadata.exposure_time[1], 125u);
  EXPECT_EQ(info_.metadata.f_number[0], 56u);
  EXPECT_EQ(info_.metadata.f_number[1], 10u);
  EXPECT_EQ(info_.metadata.focal_length[0], 50u);
  EXPECT_FLOAT_EQ(info_.colour.camera_red, 2.1f);
  EXPECT_FLOAT_EQ(info_.colour.camera_blue, 1.5f);
  EXPECT_EQ(info_.canon.canon_model_id, 0x80000270u);
  EXPECT_EQ(info_.geometry.raw_width, 24);
  EXPECT_EQ(info_.geometry.raw_height, 6);
  EXPECT_EQ(info_.geometry.width, 24);
  EXPECT_EQ(info_.levels.black, 2048);
  EXPECT_EQ(info_.levels.maximum, 15000);
  EXPECT_NEAR(info_.levels.camera_iso_exp, std::log2(15000.0 / 16383.0), 1e-6);
  EXPECT_EQ(info_.filters, kF49);
  EXPECT_EQ(info_.load_raw, load_canon_cr2_raw);
  // One slice of 12 columns and a last one of 12 make up the raw width: 1 x 12 + 12 = 24.
  EXPECT_EQ(info_.canon.cr2_slice[0], 1);
  EXPECT_EQ(info_.canon.cr2_slice[1], 12);
  EXPECT_EQ(info_.canon.cr2_slice[2], 12);
  // FF D8 is the JPEG start marker, so the offset must lead to the start of a JPEG stream in the
  // written file and not merely be plausible.
  EXPECT_TRUE(bytes_at(info_.data_offset, {0xFF, 0xD8}));
  EXPECT_TRUE(bytes_at(info_.thumbnail.thumb_offset, canon_fixtures::kThumbnailJpeg));
  EXPECT_EQ(info_.thumbnail.thumb_length, canon_fixtures::kThumbnailJpeg.size());
  EXPECT_EQ(info_.identification_complete, 1);
  // Identification leaves no directory records behind; what is needed from them has to be in info_
  // by the time it returns.
  EXPECT_EQ(info_.ifd_count, 0);
}

TEST_P(KitCr2Identification, DualPixelFileNamesItsSecondFrame) {
  Cr2Spec spec;
  spec.order = GetParam();
  spec.model = "Canon EOS 5D Mark IV";
  spec.model_id = 0x80000349;
  spec.dual_pixel = true;
  ASSERT_EQ(identify(spec), kStatusSuccess);
  EXPECT_TRUE(bytes_at(info_.canon.data_offset_canon_dual_pixel, {0xFF, 0xD8}));
  // Both frames start with FF D8, so the marker alone does not show which one was found. The
  // offsets must differ too.
  EXPECT_NE(info_.canon.data_offset_canon_dual_pixel, info_.data_offset);
  EXPECT_GT(info_.canon.data_length_canon_dual_pixel, 0u);
  EXPECT_EQ(info_.filters, kF94);
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, KitCr2Identification,
                         ::testing::Values(ByteOrder::little, ByteOrder::big),
                         [](const auto& param_info) {
                           // The suffixes are the byte order marks of a TIFF header, II for
                           // little-endian and MM for big-endian.
                           return param_info.param == ByteOrder::little ? "II" : "MM";
                         });

}  // namespace
