// The colour and level set-up by model and ISO, and the as-shot preset from the label.
#include <gtest/gtest.h>

#include <cctype>
#include <span>
#include <string>

#include "rawdecoder/identify/x3f_colour_setup.h"
#include "tests/rawdecoder/record_fixture.h"

namespace {

// One model at one ISO and the levels expected for it. `iso_exposure` is not a single formula: ISO
// 200 on the SD9 gives log2(200 / 100) = 1, while ISO 400 on the SD14 gives 3.
struct SigmaModelCase {
  std::string model;
  uint32_t iso;
  float base_exposure, iso_exposure, dp_gain, red_gain;
  uint16_t full_sat;
  int32_t maximum;
  int32_t left_trim;  // from 10 before the set-up
  uint16_t max_out = 4000;
};

class X3fModelRules : public ::testing::TestWithParam<SigmaModelCase> {};

TEST_P(X3fModelRules, SetGainsLevelsAndTrims) {
  const SigmaModelCase& c = GetParam();
  DefaultedRecord r;
  copy_text(r.info.metadata.model, c.model);
  r.info.metadata.iso_speed[0] = c.iso;
  // Starts at 10 so that models whose trims shift by 4 end at 6 and the others stay at 10.
  r.info.geometry.left_trim = 10;
  for (uint16_t& v : r.info.sigma.foveon_max_out) v = c.max_out;
  // Output level less black is 4000 - 100 = 3900. For the DP1 that gives 3900 x 4 = 15600 as full
  // saturation and 3900 x 5 = 19500 as the maximum.
  for (uint16_t& v : r.info.sigma.foveon_black) v = 100;
  X3fGainFactors factors;
  // The red factor multiplies the base gain, so `red_gain` is 1.25 times `dp_gain` in the table,
  // except for the DP1X, where a further 1.5 applies.
  factors.temperature[0] = 1.25f;
  ASSERT_TRUE(x3f_colour_setup(&r.info, factors, false, ""));
  EXPECT_FLOAT_EQ(r.info.levels.camera_base_exp, c.base_exposure);
  EXPECT_FLOAT_EQ(r.info.levels.camera_iso_exp, c.iso_exposure);
  EXPECT_FLOAT_EQ(r.info.sigma.sigma_dp_base_gain, c.dp_gain);
  EXPECT_FLOAT_EQ(r.info.sigma.sigma_base_gainR, c.red_gain);
  EXPECT_EQ(r.info.sigma.foveon_full_sat[1], c.full_sat);
  EXPECT_EQ(r.info.levels.maximum, c.maximum);
  EXPECT_EQ(r.info.geometry.left_trim, c.left_trim);
  EXPECT_EQ(r.info.sigma.is_foveon, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Models, X3fModelRules,
    ::testing::Values(
        // Merrill at ISO 100: S 2250 times the table's 4; trims unshifted.
        SigmaModelCase{"SIGMA DP2 Merrill", 100, 0.0f, 0.0f, 4, 5, 9000, 9000, 10},
        // SD14 without a measured output level: 2 x 3055 x the doubled gain.
        SigmaModelCase{"SIGMA SD14", 400, 0.0f, 3.0f, 2, 2.5f, 12220, 24440, 6, 0},
        SigmaModelCase{"SIGMA DP1", 50, 0.0f, -1.0f, 4, 5, 15600, 19500, 6},
        // ISO 50 on the DP1X: E -0.5 - 0.5849625, gains 4 x 1.5 after the saturation.
        SigmaModelCase{"SIGMA DP1X", 50, 0.5f, -1.0849625f, 4, 7.5f, 15600, 19500, 6},
        SigmaModelCase{"SIGMA SD9", 200, 0.0f, 1.0f, 1, 1.25f, 7404, 32760, 10},
        SigmaModelCase{"SIGMA SD1", 3200, 0.0f, 4.66f, 32, 40, 65535, 65535, 10},
        SigmaModelCase{"SIGMA sd Quattro", 400, 0.0f, 2.0f, 1, 1.25f, 0, 4095, 6}),
    [](const auto& param_info) {
      std::string name = param_info.param.model + "_" + std::to_string(param_info.param.iso);
      // Test names may hold only letters, digits and underscores, and the model names contain
      // spaces. The cast is needed because isalnum is undefined for negative char values.
      for (char& ch : name) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return name;
    });

TEST(X3fColourSetup, LabelChoosesPresetAndLightSource) {
  struct Case {
    std::string label;
    uint16_t light, balance;
    float red;
  };
  // Each preset has its own red value, so the resulting camera red names the preset that was
  // copied. An unknown label copies none and leaves the 9 already there, yet still counts as a
  // manual balance.
  for (const Case& c : {Case{"Daylight", 1, 1, 2.0f}, Case{"Incandescent", 3, 1, 0.5f},
                        Case{"Custom", 0, 1, 3.0f}, Case{"Auto", 0, 0, 4.0f},
                        Case{"Odd", 0, 1, 9.0f}}) {
    DefaultedRecord r;
    r.info.colour.daylight_red = 2.0f;
    r.info.colour.tungsten_red = 0.5f;
    r.info.colour.custom_red = 3.0f;
    r.info.colour.auto_red = 4.0f;
    r.info.colour.camera_red = 9.0f;
    ASSERT_TRUE(x3f_colour_setup(&r.info, X3fGainFactors{}, false, c.label));
    EXPECT_EQ(r.info.metadata.light_source, c.light) << c.label;
    EXPECT_EQ(r.info.metadata.white_balance, c.balance) << c.label;
    EXPECT_FLOAT_EQ(r.info.colour.camera_red, c.red) << c.label;
  }
}

// With a sunlight matrix the camera matrix is the fixed XYZ product of it, scaled by daylight.
TEST(X3fColourSetup, SunlightMatrixMakesTheCameraMatrix) {
  DefaultedRecord r;
  // With an identity matrix the product is the fixed XYZ matrix itself, so its diagonal can be
  // checked directly, times the daylight gains 2, 1 and 0.5.
  const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  ASSERT_TRUE(
      replace_padded_copy(r.info.sigma.foveon_matrix_sunlight, std::span<const float>(identity)));
  r.info.colour.daylight_red = 2.0f;
  r.info.colour.daylight_green = 1.0f;
  r.info.colour.daylight_blue = 0.5f;
  ASSERT_TRUE(x3f_colour_setup(&r.info, X3fGainFactors{}, false, ""));
  ASSERT_NE(r.info.sigma.foveon_cam_to_XYZ, nullptr);
  EXPECT_FLOAT_EQ(r.info.sigma.foveon_cam_to_XYZ[0], 0.4384730f * 2);
  EXPECT_FLOAT_EQ(r.info.sigma.foveon_cam_to_XYZ[4], 0.7086806f);
  EXPECT_FLOAT_EQ(r.info.sigma.foveon_cam_to_XYZ[8], 0.8722331f * 0.5f);
  ASSERT_NE(r.info.sigma.foveon_cam_to_XYZ_master, nullptr);
  // Here the identity's own 1 is expected, not the 0.7086806 above: the master matrix does not
  // carry the XYZ product.
  EXPECT_FLOAT_EQ(r.info.sigma.foveon_cam_to_XYZ_master[4], 1.0f);
}

}  // namespace
