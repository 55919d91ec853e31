#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "rawdecoder/open_steps.h"
#include "rawdecoder/record/image_info.h"
#include "tests/rawdecoder/record_fixture.h"

namespace {

class OpenSteps : public ::testing::Test {
 protected:
  void SetUp() override {
    info_.geometry.raw_width = info_.geometry.width = 6000;
    info_.geometry.raw_height = info_.geometry.height = 4000;
    info_.filters = kFiltersDefaultBayer;
  }
  void set_trims(int left, int right, int top, int bottom) {
    info_.geometry.left_trim = left;
    info_.geometry.right_trim = right;
    info_.geometry.top_trim = top;
    info_.geometry.bottom_trim = bottom;
  }
  void expect_trims(int left, int right, int top, int bottom) {
    EXPECT_EQ(info_.geometry.left_trim, left);
    EXPECT_EQ(info_.geometry.right_trim, right);
    EXPECT_EQ(info_.geometry.top_trim, top);
    EXPECT_EQ(info_.geometry.bottom_trim, bottom);
  }
  DefaultedRecord record_;
  _QVImageInfo& info_ = record_.info;
};

TEST_F(OpenSteps, UserTrimsAreCappedAndFloored) {
  apply_raw_crop(&info_, {1, false, 5000, 0, 0, 2500}, OpenedFile::kPlain);
  expect_trims(2936, 0, 0, 1936);
  floor_trims(&info_);
  expect_trims(2936, 2, 2, 1936);
}

TEST_F(OpenSteps, FullImageDataKeepsZeroTrims) {
  info_.dng.is_dng_full_image = 1;
  apply_raw_crop(&info_, {1, false, 0, -3, 0, 0}, OpenedFile::kPlain);
  floor_trims(&info_);
  expect_trims(0, 0, 0, 0);
}

// A DNG's Bayer mosaic keeps its default crop to the pixel; other CFA DNGs and other files
// keep two samples around the image for the demosaic.
TEST_F(OpenSteps, DngBayerMosaicsKeepTheirCrop) {
  struct Case {
    bool dng;
    uint32_t filters;
    int floor;
  };
  for (const Case& c : {Case{true, kFiltersDefaultBayer, 0}, Case{true, kFiltersXTrans, 2},
                        Case{false, kFiltersDefaultBayer, 2}}) {
    info_.dng.is_dng = c.dng;
    info_.filters = c.filters;
    set_trims(0, 1, 0, 3);
    floor_trims(&info_);
    expect_trims(c.floor, std::max(1, c.floor), c.floor, 3);
  }
}

TEST_F(OpenSteps, CameraCropTakesTheLargerTrim) {
  info_.geometry.camera_crop_left_trim = 10;
  info_.geometry.camera_crop_bottom_trim = 1;
  apply_raw_crop(&info_, {}, OpenedFile::kPlain);
  expect_trims(10, 2, 2, 2);
}

TEST_F(OpenSteps, NxOneMovesTheNearTrimToTwo) {
  copy_text(info_.metadata.model, "nx1");
  set_trims(0, 6, 1, 3);
  apply_raw_crop(&info_, {}, OpenedFile::kPlain);
  expect_trims(2, 4, 2, 2);
  copy_text(info_.metadata.model, "NX10");
  set_trims(0, 6, 0, 0);
  apply_raw_crop(&info_, {}, OpenedFile::kPlain);
  expect_trims(0, 6, 0, 0);
  floor_trims(&info_);
  expect_trims(2, 6, 2, 2);
  // A package member takes only the larger of the trims.
  copy_text(info_.metadata.model, "NX1");
  set_trims(0, 6, 1, 3);
  apply_raw_crop(&info_, {}, OpenedFile::kPackageMember);
  expect_trims(0, 6, 1, 3);
}

TEST_F(OpenSteps, AspectCropsGrowTheLongerSides) {
  set_trims(0, 0, 0, 0);
  apply_raw_crop(&info_, {105}, OpenedFile::kPlain);  // 6000 x 4000 to 4:3: 5333.3 -> 5332 wide
  expect_trims(334, 334, 0, 0);
  info_.geometry.raw_width = 4000;
  info_.geometry.raw_height = 6000;
  set_trims(0, 0, 0, 0);
  apply_raw_crop(&info_, {107}, OpenedFile::kPlain);  // portrait to square
  expect_trims(0, 0, 1000, 1000);
  set_trims(3, 3, 3, 3);
  apply_raw_crop(&info_, {120}, OpenedFile::kPlain);  // beyond the table the ratio is kept
  expect_trims(3, 3, 3, 3);
}

TEST_F(OpenSteps, AspectCropOfAnEmptyAreaChangesNothing) {
  info_.geometry.raw_height = 0;
  apply_raw_crop(&info_, {104}, OpenedFile::kPlain);
  expect_trims(2, 2, 2, 2);
}

TEST_F(OpenSteps, TeleconverterCropWinsWhenItFits) {
  copy_text(info_.metadata.make, "FUJIFILM");
  info_.fuji.fuji_digi_tc_active = true;
  info_.fuji.fuji_digi_tc_crop_left = 1000;
  info_.fuji.fuji_digi_tc_crop_top = 800;
  info_.fuji.fuji_digi_tc_crop_width = 4000;
  info_.fuji.fuji_digi_tc_crop_height = 2400;
  info_.geometry.camera_crop_left_trim = 4;
  apply_raw_crop(&info_, {1, true, 9, 9, 9, 9}, OpenedFile::kPlain);
  expect_trims(1004, 996, 800, 800);
  info_.fuji.fuji_digi_tc_crop_width = 5500;  // does not fit: the crop mode decides
  apply_raw_crop(&info_, {1, true, 9, 9, 9, 9}, OpenedFile::kPlain);
  expect_trims(9, 9, 9, 9);
}

TEST_F(OpenSteps, FinalSizeFromTrimsAndMagnification) {
  set_trims(10, 20, 30, 40);
  info_.geometry.xmag = 2.0;
  EXPECT_TRUE(compute_final_size(&info_, OpenedFile::kPlain));
  EXPECT_EQ(info_.geometry.final_image_width, 11940);
  EXPECT_EQ(info_.geometry.final_image_height, 3930);
  set_trims(4000, 4000, 2, 2);
  EXPECT_TRUE(compute_final_size(&info_, OpenedFile::kPlain));
  EXPECT_EQ(info_.geometry.final_image_width, 0) << "trims beyond the area give an empty size";
}

struct FujiModelCase {
  const char* model;
  bool takes_fuji_size;
};

class FujiFinalSizeModels : public OpenSteps,
                            public ::testing::WithParamInterface<FujiModelCase> {};

TEST_P(FujiFinalSizeModels, OnlyTheNamedModelsTakeTheFujiSize) {
  copy_text(info_.metadata.model, GetParam().model);
  info_.fuji.fuji_final_img_width = 7000;
  info_.fuji.fuji_final_img_height = 5000;
  compute_final_size(&info_, OpenedFile::kPlain);
  EXPECT_EQ(info_.geometry.final_image_width == 7000, GetParam().takes_fuji_size);
}

INSTANTIATE_TEST_SUITE_P(Models, FujiFinalSizeModels,
                         ::testing::Values(FujiModelCase{"X10", true}, FujiModelCase{"X100", false},
                                           FujiModelCase{"X-S1", true},
                                           FujiModelCase{"X-S10", false},
                                           FujiModelCase{"XF10", true}));

TEST_F(OpenSteps, RotatedFujiLayoutsHaveFixedSizes) {
  info_.fuji.fuji_width = 1;
  info_.geometry.width = 3232;
  EXPECT_TRUE(compute_final_size(&info_, OpenedFile::kPlain));
  EXPECT_EQ(info_.geometry.final_image_width, 2592);
  EXPECT_EQ(info_.geometry.final_image_height, 1944);
  info_.geometry.width = 3000;
  EXPECT_FALSE(compute_final_size(&info_, OpenedFile::kPlain));
  EXPECT_EQ(info_.geometry.final_image_width, 0);
  EXPECT_EQ(info_.geometry.final_image_height, 0);
}

TEST_F(OpenSteps, ExrModelsHaveFixedSizes) {
  info_.fuji.fuji_exr_mode = 1;
  copy_text(info_.metadata.model, "FinePix HS20EXR");
  compute_final_size(&info_, OpenedFile::kPlain);
  EXPECT_EQ(info_.geometry.final_image_width, 4608);
  EXPECT_EQ(info_.geometry.final_image_height, 3456);
}

// A package member's final size is the trimmed size alone, whatever its Fuji model.
TEST_F(OpenSteps, PackageMemberTakesNoFixedFujiSize) {
  set_trims(0, 0, 0, 0);
  copy_text(info_.metadata.model, "X10");
  info_.fuji.fuji_final_img_width = 70000;
  info_.fuji.fuji_final_img_height = 50000;
  EXPECT_TRUE(compute_final_size(&info_, OpenedFile::kPackageMember));
  EXPECT_EQ(info_.geometry.final_image_width, info_.geometry.width);
  info_.fuji.fuji_exr_mode = 1;
  copy_text(info_.metadata.model, "FinePix HS20EXR");
  EXPECT_TRUE(compute_final_size(&info_, OpenedFile::kPackageMember));
  EXPECT_EQ(info_.geometry.final_image_width, info_.geometry.width);
}

TEST_F(OpenSteps, CropFactorFromFocalPlaneResolution) {
  // 36 x 24 mm over 6000 x 4000 pixels: a full-frame sensor.
  set_trims(0, 0, 0, 0);
  info_.metadata.focal_plane_x_resolution[0] = 6000;
  info_.metadata.focal_plane_x_resolution[1] = 36;
  info_.metadata.focal_plane_y_resolution[0] = 4000;
  info_.metadata.focal_plane_y_resolution[1] = 24;
  info_.metadata.focal_plane_units = 4;
  info_.metadata.focal_length[0] = 50;
  info_.metadata.focal_length[1] = 1;
  complete_exposure_metadata(&info_);
  EXPECT_NEAR(info_.metadata.sensorFormatFactor, 1.0f, 1e-6);
  EXPECT_EQ(info_.metadata.focal_length35mm, 50);
}

TEST_F(OpenSteps, CropFactorFallbacksNeverDivideByZero) {
  info_.metadata.focal_length[1] = 1;  // focal length 0/1
  info_.metadata.focal_length35mm = 50;
  complete_exposure_metadata(&info_);
  EXPECT_EQ(info_.metadata.sensorFormatFactor, 1.0f);
  info_.metadata.sensorFormatFactor = 1.6f;  // a parser's value stays
  complete_exposure_metadata(&info_);
  EXPECT_EQ(info_.metadata.sensorFormatFactor, 1.6f);
}

TEST_F(OpenSteps, ExposurePairsCompleteEachOther) {
  info_.metadata.shutter_speed[0] = 7;  // Tv 7: 1/128 s
  info_.metadata.shutter_speed[1] = 1;
  info_.metadata.f_number[0] = 28;  // f/2.8
  info_.metadata.f_number[1] = 10;
  complete_exposure_metadata(&info_);
  EXPECT_EQ(info_.metadata.exposure_time[0], 8u);
  EXPECT_EQ(info_.metadata.exposure_time[1], 1000u);
  EXPECT_EQ(info_.metadata.aperture[0], 2970u);
  EXPECT_EQ(info_.metadata.aperture[1], 1000u);

  info_.metadata.shutter_speed[1] = 0;
  info_.metadata.exposure_time[0] = 1;
  info_.metadata.exposure_time[1] = 250;
  info_.metadata.f_number[1] = 0;
  info_.metadata.aperture[0] = 5;
  info_.metadata.aperture[1] = 1;
  complete_exposure_metadata(&info_);
  EXPECT_EQ(info_.metadata.shutter_speed[0], 7965784);
  EXPECT_EQ(info_.metadata.shutter_speed[1], 1000000);
  EXPECT_EQ(info_.metadata.f_number[0], 5657u);
}

TEST_F(OpenSteps, ZeroExposureValuesStayUnset) {
  info_.metadata.exposure_time[1] = 100;  // 0 seconds
  info_.metadata.f_number[1] = 10;        // f/0
  complete_exposure_metadata(&info_);
  EXPECT_EQ(info_.metadata.shutter_speed[1], 0);
  EXPECT_EQ(info_.metadata.aperture[1], 0u);
}

TEST_F(OpenSteps, InterpolationFlagFollowsTheLayout) {
  set_interpolation_flag(&info_);
  EXPECT_EQ(info_.use_bag_interpolation, 1);
  info_.filters = kFiltersXTrans;
  set_interpolation_flag(&info_);
  EXPECT_EQ(info_.use_bag_interpolation, 1);
  info_.filters = 0xB4B4B4B4;
  set_interpolation_flag(&info_);
  EXPECT_EQ(info_.use_bag_interpolation, 0);
  info_.filters = kFiltersDefaultBayer;
  info_.dng.is_dng_full_image = 1;
  set_interpolation_flag(&info_);
  EXPECT_EQ(info_.use_bag_interpolation, 0);
}

struct ExposureCase {
  const char* make;
  const char* model;
  int is_dng;
  uint32_t iso;
  float iso_exp;
  float base_exp;
  OpenedFile opened = OpenedFile::kPlain;
  float iso_exp_before = 0.0f;
};

class ExposureCorrections : public OpenSteps, public ::testing::WithParamInterface<ExposureCase> {};

TEST_P(ExposureCorrections, FollowMakeModelAndIso) {
  const ExposureCase& c = GetParam();
  copy_text(info_.metadata.make, c.make);
  copy_text(info_.metadata.model, c.model);
  info_.dng.is_dng = c.is_dng;
  info_.metadata.iso_speed[0] = c.iso;
  info_.levels.camera_iso_exp = c.iso_exp_before;
  apply_exposure_corrections(&info_, c.opened);
  EXPECT_FLOAT_EQ(info_.levels.camera_iso_exp, c.iso_exp);
  EXPECT_FLOAT_EQ(info_.levels.camera_base_exp, c.base_exp);
}

INSTANTIATE_TEST_SUITE_P(
    Cameras, ExposureCorrections,
    ::testing::Values(
        ExposureCase{"Canon", "EOS 5D", 0, 0, -1.0f, 0.0f},
        ExposureCase{"Canon", "EOS 5D", 0, 64, -0.6666f, 0.0f},
        ExposureCase{"Canon", "EOS 6D", 0, 80, -0.3333f, 0.0f},
        ExposureCase{"Canon", "EOS 6D", 0, 100, 0.0f, 0.0f},
        ExposureCase{"Canon", "EOS R5", 0, 50, 0.0f, 0.0f},
        ExposureCase{"NIKON", "D3X", 1, 50, -1.0f, 1.0f},
        ExposureCase{"NIKON", "D3", 1, 140, -0.6666667f, 0.6666667f},
        ExposureCase{"NIKON", "D3100", 1, 100, 0.0f, 0.0f},
        // D90 and D300 then gain a quarter stop.
        ExposureCase{"NIKON", "D90", 1, 100, -0.75f, 1.0f},
        ExposureCase{"NIKON", "D300", 0, 100, 0.0f, 0.0f},
        // A package member: the Canon offset is set, not
        // added, and not for the EOS 6D; no Nikon body is
        // left out.
        ExposureCase{"Canon", "EOS 5D", 0, 50, -1.5f, 0.0f, OpenedFile::kPlain, -0.5f},
        ExposureCase{"Canon", "EOS 5D", 0, 50, -1.0f, 0.0f, OpenedFile::kPackageMember, -0.5f},
        ExposureCase{"Canon", "EOS 6D", 0, 50, -0.5f, 0.0f, OpenedFile::kPackageMember, -0.5f},
        ExposureCase{"NIKON", "D3100", 1, 100, -1.0f, 1.0f, OpenedFile::kPackageMember},
        ExposureCase{"NIKON", "D3000", 1, 100, 0.0f, 0.0f},
        ExposureCase{"NIKON", "D3000", 1, 100, -0.75f, 1.0f, OpenedFile::kPackageMember}));

TEST_F(OpenSteps, CanonHighlightPriorityIsAnExposureOffset) {
  copy_text(info_.metadata.make, "Canon");
  copy_text(info_.metadata.model, "EOS R");
  info_.canon.canon_highlight_priority_mode = 1;
  info_.dng.is_dng = 1;
  info_.levels.camera_base_exp = 0.5f;
  apply_exposure_corrections(&info_, OpenedFile::kPlain);
  EXPECT_EQ(info_.levels.camera_edr_exp, 1.0f);
  EXPECT_FLOAT_EQ(info_.levels.camera_base_exp, -0.5f);
}

// The name is looked for next to the raw file only: a name that could lead out of its folder,
// or a raw file with no folder of its own (null), leaves no name.
TEST_F(OpenSteps, CompanionFileNameTakesTheFolder) {
  struct Case {
    const char* name;
    const char* raw_path;
    const char* placed;  // null: dropped
  };
  const Case cases[] = {
      {"BR.raw", "/photos/day/shot.IA", "/photos/day/BR.raw"},
      {"BR.raw", "shot.IA", "BR.raw"},
      {"../BR.raw", "/photos/day/shot.IA", nullptr},
      {"sub/BR.raw", "/photos/day/shot.IA", nullptr},
      {"..", "/photos/day/shot.IA", nullptr},
      {".", "/photos/day/shot.IA", nullptr},
      {"BR..raw", "shot.IA", "BR..raw"},
      {"BR.raw", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    replace_text(info_.sinar_br_file_name, c.name);
    place_companion_file_name(&info_, c.raw_path);
    if (c.placed == nullptr) {
      EXPECT_EQ(info_.sinar_br_file_name, nullptr);
    } else {
      EXPECT_STREQ(info_.sinar_br_file_name, c.placed);
    }
  }
}

}  // namespace
