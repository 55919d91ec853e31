/*
 * Checks the step that turns processing parameters and tone tables into the job description for
 * the kernel. Parameters are filled by hand, converted with coreSettingsFromParameters(), and the
 * fields of the job compared; the two exposure helpers are called directly. No pixels are
 * processed. The job points into the tone tables rather than copying them, so they must outlive
 * it.
 */
#include "engine/render_plan.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

ProcessingParameters levels(float black, float white) {
  ProcessingParameters p;
  p.black = black;
  p.src_max = white;
  p.redMultiplier = 2.0f;
  p.greenMultiplier = 1.0f;
  p.blueMultiplier = 1.5f;
  return p;
}

TEST(RenderPlan, CameraCompensationTakesTheBaselineOverrideFromMinusOneStop) {
  struct Case {
    float override, baseline, expected;
  };
  // An override of -2 counts as unset and leaves the baseline: 0.5 + 0.25 + 0.125 = 0.875. From -1
  // up it replaces the baseline, so 0 is a real value and gives 0.375, not 0.875.
  for (const Case& c :
       {Case{-2.0f, 0.5f, 0.5f + 0.25f + 0.125f}, Case{-1.0f, 0.5f, -1.0f + 0.25f + 0.125f},
        Case{0.0f, 0.5f, 0.25f + 0.125f}}) {
    ProcessingParameters p;
    p.colorMatrix.override_camera_baseline_exp_comp = c.override;
    p.camera_baseline_exp_comp = c.baseline;
    p.camera_iso_exp_comp = 0.25f;
    p.camera_edr_exp_comp = 0.125f;
    EXPECT_FLOAT_EQ(cameraCompensation(p), c.expected) << c.override;
    // Set after the first check because the user's own compensation belongs to the factor and not
    // to cameraCompensation(): the first case gives 2^1.875, about 3.67.
    p.exposureControls.set_exp_comp = 1.0f;
    EXPECT_FLOAT_EQ(exposureFactor(p), std::exp2(1.0f + c.expected)) << c.override;
  }
}

TEST(RenderPlan, LevelsFollowTheVignetteBlackAndANegative) {
  struct Case {
    bool blackSubtracted, invert;
    float black, signedWhite;
  };
  // Once black has been subtracted for the vignette, the kernel gets black 0 and a white lowered
  // to match, 4095 - 256 = 3839. A negative is passed on as the sign of the white level.
  for (const Case& c : {Case{false, false, 256, 4095}, Case{true, false, 0, 4095 - 256},
                        Case{false, true, 256, -4095}, Case{true, true, 0, -(4095 - 256)}}) {
    ProcessingParameters p = levels(256, 4095);
    p.blackSubtractedForVignette = c.blackSubtracted;
    p.exposureControls.invertNegative = c.invert;
    const core_strip_job job = coreSettingsFromParameters(p, {});
    EXPECT_EQ(job.black, c.black);
    EXPECT_EQ(job.signedWhite, c.signedWhite);
    EXPECT_EQ(job.multipliers[0], 2.0f);
    EXPECT_EQ(job.multipliers[2], 1.5f);
  }
}

TEST(RenderPlan, TheKernelTakesOnlyTheToneItDoes) {
  struct Case {
    int32_t brightnessType, contrastType;
    bool brightness, contrast;
  };
  // Brightness reaches the job for type 3 but not for 0 or 2, contrast for types 3 and 4 but not
  // for 2; otherwise zeros are sent. The fill light is summed whatever the types, 10 + 2.5 = 12.5.
  for (const Case& c : {Case{2, 2, false, false}, Case{3, 2, true, false}, Case{2, 3, false, true},
                        Case{0, 4, false, true}}) {
    ProcessingParameters p = levels(0, 65535);
    p.tone.brightnessType = c.brightnessType;
    p.tone.brightnessShadows = 5;
    p.tone.brightnessMidtones = 6;
    p.tone.brightnessHighlights = 7;
    p.tone.contrastType = c.contrastType;
    p.tone.contrast = 20;
    p.tone.fillLight = 10;
    p.demosaic.fillLightBoost = 2.5f;
    const core_strip_job job = coreSettingsFromParameters(p, {});
    EXPECT_EQ(job.brightnessShadows, c.brightness ? 5 : 0);
    EXPECT_EQ(job.brightnessMidtones, c.brightness ? 6 : 0);
    EXPECT_EQ(job.brightnessHighlights, c.brightness ? 7 : 0);
    EXPECT_EQ(job.contrast, c.contrast ? 20 : 0);
    EXPECT_EQ(job.contrastType, c.contrastType);
    EXPECT_EQ(job.fillLight, 12.5f);
  }
}

TEST(RenderPlan, MatrixExposureHighlightsAndCurvesComeFromTheParameters) {
  ProcessingParameters p = levels(0, 65535);
  p.colorMatrix.matrix = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  p.embeddedColorMatrix = {9, 8, 7, 6, 5, 4, 3, 2, 1};
  p.exposureControls.set_exp_comp = 0.5f;
  p.camera_baseline_exp_comp = 0.25f;
  p.colorMatrix.override_camera_baseline_exp_comp = -2.0f;
  p.exposureControls.highlightRecovery = 40;
  p.exposureControls.highlightCorrection = 50;
  p.exposureControls.shadowFineTune = -3;
  p.exposureControls.shadowCorrection = 25;
  ToneCurveTables tables;
  tables.green = {0.0f, 0.5f, 1.0f, 1.0f};
  core_strip_job job = coreSettingsFromParameters(p, tables);
  EXPECT_EQ(job.matrix, p.colorMatrix.matrix);
  EXPECT_EQ(job.userCompensation, 0.5f);
  EXPECT_EQ(job.cameraCompensation, 0.25f);
  EXPECT_EQ(job.highlightRecovery, 40);
  EXPECT_EQ(job.highlightCorrection, 50);
  EXPECT_EQ(job.shadowFineTune, -3);
  EXPECT_EQ(job.shadowCorrection, 25);
  EXPECT_EQ(job.red.table, nullptr);
  EXPECT_EQ(job.green.table, tables.green.data());
  // The count is the last index, one less than the four entries; an empty table becomes a null
  // pointer.
  EXPECT_EQ(job.green.count, 3u);
  EXPECT_EQ(job.blue.table, nullptr);
  p.usingEmbeddedProfile = true;
  job = coreSettingsFromParameters(p, tables);
  EXPECT_EQ(job.matrix, p.embeddedColorMatrix);
}

}  // namespace
