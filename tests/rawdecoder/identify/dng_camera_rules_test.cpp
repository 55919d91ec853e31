/*
 * Fills a record with the names, sizes and levels a DNG might carry, applies one of three rule
 * functions and checks what it rewrote. The make rules and the Fuji format rule start from a make
 * and model already in the record, while the camera names are derived from the unique camera model
 * or the Canon identifier. The rules edit the record in place, so a looping test must set its
 * inputs again on each pass or use a new record. The unique model lives in a separate DNG block
 * that the fixture attaches first.
 */
#include "rawdecoder/identify/dng_camera_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/rawdecoder/record_fixture.h"

namespace {

class DngCameraRules : public ::testing::Test {
 protected:
  // release() takes the block out of its smart pointer; otherwise the temporary would free it at
  // the end of the statement and leave the record with a dangling pointer. record_ and info_ are
  // already initialised when this body runs, although they are declared further down.
  DngCameraRules() { info_.dng.dng_img_data = create_dng_image_data().release(); }
  // Without a unique_model the earlier one stays in place, so a test that needs it absent has to
  // release it itself.
  void name(const char* make, const char* model, const char* unique_model = nullptr) {
    copy_text(info_.metadata.make, make);
    copy_text(info_.metadata.model, model);
    if (unique_model) replace_text(info_.dng.dng_img_data->unique_camera_model, unique_model);
  }
  const char* unique_model() const { return info_.dng.dng_img_data->unique_camera_model; }

  DefaultedRecord record_;
  _QVImageInfo& info_ = record_.info;
};

TEST_F(DngCameraRules, ImaconBacksAreNamedByTheirPixels) {
  name("Imacon", "Ixpress", "Imacon Ixpress 528C");
  info_.metadata.iso_speed[0] = 400;
  info_.geometry.width = info_.geometry.raw_width = 4080;
  info_.geometry.height = info_.geometry.raw_height = 5440;
  // Set to a value other than zero so that the 0 expected below can only come from the rule.
  info_.levels.camera_base_exp = 2;
  apply_dng_make_rules(&info_);
  EXPECT_EQ(info_.levels.maximum, 65535);
  EXPECT_EQ(info_.levels.camera_base_exp, 0.0f);
  EXPECT_EQ(info_.levels.camera_iso_exp, 3.0f);
  // The full model takes over the unique name as it was before the rule replaced that name with
  // the Hasselblad one.
  EXPECT_STREQ(info_.metadata.full_model, "Imacon Ixpress 528C");
  EXPECT_STREQ(info_.metadata.model, "22MP");
  EXPECT_STREQ(unique_model(), "Hasselblad 22MP");
  EXPECT_EQ(info_.thumbnail.thumb_orientation, 1) << "portrait raw";

  name("Imacon", "Ixpress");
  // With no unique name to take over, the full model falls back to the plain model, "Ixpress".
  release_block(info_.dng.dng_img_data->unique_camera_model);
  // Only width and height change; the raw size is still 4080 x 5440. The new name thus follows the
  // image size: 7216 x 5412 is about 39.05 million pixels, where 4080 x 5440 was about 22.2
  // million.
  info_.geometry.width = 7216;
  info_.geometry.height = 5412;
  apply_dng_make_rules(&info_);
  EXPECT_STREQ(info_.metadata.full_model, "Ixpress");
  EXPECT_STREQ(info_.metadata.model, "39MP");
  EXPECT_STREQ(unique_model(), "Hasselblad 39MP");
}

TEST_F(DngCameraRules, PhaseOneModelsLoseTheirBlank) {
  for (auto [model, expected] : {std::pair{"P 45+", "P45+"}, std::pair{"H 25", "H25"},
                                 std::pair{"P 21", "P21"}, std::pair{"IQ180", "IQ180"}}) {
    name("Phase One", model);
    apply_dng_make_rules(&info_);
    EXPECT_STREQ(info_.metadata.model, expected);
  }
}

TEST_F(DngCameraRules, PhaseOnePreviewOrientation) {
  struct OrientationCase {
    int raw_width, raw_height, thumb_width, thumb_height;
    uint16_t before, after;
  };
  // Orientation 1 is upright, 3 a half turn, 6 and 8 quarter turns. The rows with a portrait
  // preview all end at 1. With a landscape preview, the 6 on a portrait raw is reset, while the 3
  // and the 8 are kept.
  const OrientationCase cases[] = {
      {3000, 4000, 400, 300, 6, 1}, {3000, 4000, 400, 300, 3, 3}, {3000, 4000, 300, 400, 3, 1},
      {4000, 3000, 300, 400, 8, 1}, {4000, 3000, 300, 400, 3, 1}, {4000, 3000, 400, 300, 8, 8},
  };
  for (const OrientationCase& c : cases) {
    name("Leaf", "Credo 60");
    info_.geometry.raw_width = c.raw_width;
    info_.geometry.raw_height = c.raw_height;
    info_.thumbnail.thumb_width = c.thumb_width;
    info_.thumbnail.thumb_height = c.thumb_height;
    info_.thumbnail.thumb_orientation = c.before;
    apply_dng_make_rules(&info_);
    EXPECT_EQ(info_.thumbnail.thumb_orientation, c.after);
  }
}

TEST_F(DngCameraRules, LeafBacksNameTheirUniqueModel) {
  name("Leaf", "Aptus 75", "Aptus");
  apply_dng_make_rules(&info_);
  EXPECT_EQ(info_.levels.maximum, 16383);
  EXPECT_STREQ(unique_model(), "Leaf Aptus 75");
}

TEST_F(DngCameraRules, SinarBacksAreNamedByWidth) {
  // Widths 4992 and 5000 lie only 8 pixels apart yet name different backs, and 3000, which matches
  // none of the others, gets the plain "Sinarback".
  for (auto [width, model] : {std::pair{4992, "eMotion 75"}, std::pair{2672, "Sinarback 43"},
                              std::pair{4080, "eMotion 54"}, std::pair{4008, "eMotion 22"},
                              std::pair{3000, "Sinarback"}, std::pair{5000, "eSpirit 65"}}) {
    name("SINAR", "", "Sinar back");
    info_.geometry.raw_width = width;
    // Set again on each pass. The maximum is four times the 14-bit 16383, and the expected
    // exposure of 2 matches log2(4).
    info_.levels.maximum = 16383 * 4;
    apply_dng_make_rules(&info_);
    EXPECT_STREQ(info_.metadata.model, model);
    EXPECT_STREQ(unique_model(), model);
    EXPECT_FLOAT_EQ(info_.levels.camera_base_exp, 2.0f);
  }
}

TEST_F(DngCameraRules, EastmanAndSeitzNames) {
  name("EASTMAN KODAK COMPANY", "KODAK EasyShare Z980 Digital Camera");
  apply_dng_make_rules(&info_);
  EXPECT_STREQ(info_.metadata.full_model, "Kodak Z980");
  EXPECT_STREQ(info_.metadata.model, "Z980");
  name("SEITZ", "6x17 Digital");
  info_.thumbnail.thumb_orientation = 8;
  apply_dng_make_rules(&info_);
  EXPECT_EQ(info_.thumbnail.thumb_orientation, 1);
}

TEST_F(DngCameraRules, FujiSensorFormats) {
  // "X-T30" and "X30" share most of their letters but differ in format, and "gfx100s" is
  // recognised in lower case.
  for (auto [model, factor] : {std::pair{"X-T30", 1.5f}, std::pair{"X30", 3.9f},
                               std::pair{"gfx100s", 0.8f}, std::pair{"FinePix S5Pro", 0.0f}}) {
    name("FUJIFILM", model);
    // Cleared on each pass, so the factor of the camera before cannot remain for the S5Pro, which
    // is expected to end at 0.
    info_.metadata.sensorFormatFactor = 0;
    info_.fuji.fuji_width = 1;
    info_.geometry.top_margin = 4;
    apply_dng_fuji_format(&info_);
    EXPECT_EQ(info_.metadata.sensorFormatFactor, factor) << model;
    EXPECT_EQ(info_.fuji.fuji_width, 0);
    EXPECT_EQ(info_.geometry.top_margin, 0);
  }
}

TEST_F(DngCameraRules, NamesFromTheUniqueCameraModel) {
  struct ModelCase {
    const char* unique_model;
    const char* make;
    const char* full_make;
    const char* model;
    uint32_t iso;
  };
  // The make is found in capitals too, and is cut from the model for Blackmagic and Ikonoskop but
  // kept for Kinefinity. An unknown name becomes the model whole, under the make "DNG" with an
  // empty full make. An ISO of 65535, the largest 16-bit value, is replaced by 200 only in the
  // first two rows.
  const ModelCase cases[] = {
      {"Blackmagic Pocket Cinema Camera 4K", "Blackmagic", "Blackmagic", "Pocket Cinema Camera 4K",
       200},
      {"IKONOSKOP A-Cam dII", "Ikonoskop", "Ikonoskop", "A-Cam dII", 200},
      {"Ikonoskop X", "Ikonoskop", "Ikonoskop", "X", 65535},
      {"Kinefinity KineMAX", "Kinefinity", "Kinefinity", "Kinefinity KineMAX", 65535},
      {"Home-made camera", "DNG", "", "Home-made camera", 65535},
  };
  for (const ModelCase& c : cases) {
    SCOPED_TRACE(c.unique_model);
    // Each case needs its own record, because a make left by the case before would stop the names
    // from being derived.
    DefaultedRecord record;
    _QVImageInfo& info = record.info;
    info.dng.dng_img_data = create_dng_image_data().release();
    replace_text(info.dng.dng_img_data->unique_camera_model, c.unique_model);
    info.metadata.iso_speed[0] = 65535;
    apply_dng_camera_names(&info);
    EXPECT_STREQ(info.metadata.make, c.make);
    EXPECT_STREQ(info.metadata.full_make, c.full_make);
    EXPECT_STREQ(info.metadata.model, c.model);
    EXPECT_STREQ(info.metadata.full_model, c.unique_model);
    EXPECT_EQ(info.metadata.iso_speed[0], c.iso);
  }
}

TEST_F(DngCameraRules, IkonoskopACamTrimsAndBlack) {
  replace_text(info_.dng.dng_img_data->unique_camera_model, "Ikonoskop A-Cam dII");
  info_.geometry.left_trim = info_.geometry.top_trim = 0;
  apply_dng_camera_names(&info_);
  EXPECT_EQ(info_.geometry.left_trim, 64);
  EXPECT_EQ(info_.geometry.right_trim, 64);
  EXPECT_EQ(info_.geometry.top_trim, 6);
  EXPECT_EQ(info_.geometry.bottom_trim, 6);
  EXPECT_EQ(info_.levels.black, 122);
}

// A make alone is enough to keep the names: the model stays empty and is not filled from the
// unique name.
TEST_F(DngCameraRules, NamedCamerasKeepTheirNames) {
  name("Ostravel", "", "Somebody else");
  apply_dng_camera_names(&info_);
  EXPECT_STREQ(info_.metadata.make, "Ostravel");
  EXPECT_STREQ(info_.metadata.model, "");
}

TEST_F(DngCameraRules, CanonSettingsNamesByModelIdentifier) {
  info_.canon.canon_model_id = 0x80000270;
  apply_dng_camera_names(&info_);
  EXPECT_STREQ(info_.metadata.model_for_settings, "EOS 550D");
  // The record still holds the name from the first call, so the last check would fail if an
  // unlisted identifier cleared it.
  info_.canon.canon_model_id = 0x80000001;
  apply_dng_camera_names(&info_);
  EXPECT_STREQ(info_.metadata.model_for_settings, "EOS 550D") << "other identifiers leave it";
}

}  // namespace
