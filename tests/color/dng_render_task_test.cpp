/*
 * Checks the numbers a render task derives before it touches pixels, along with the
 * one-dimensional exposure functions and the tone curve validation. The function tests evaluate
 * curves directly at points with known answers. The settings tests build a Started from a profile
 * and a TaskInputs, which constructs the task and calls Start, and then read the derived values
 * through task(). No pixel is processed, so the images only have to be well formed.
 */
#include "color/dng_render_task.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/dng/dng_1d_function.h"
#include "platform/dng/dng_errors.h"
#include "rawdecoder/dng_bridge/qv_dng_buffer_image.h"
#include "tests/color/dng_illuminants.h"

namespace {

// The smallest profile that Start accepts here; the last test shows that a default-constructed one
// makes it throw.
dng_camera_profile d50_profile() {
  dng_camera_profile profile;
  profile.SetCalibrationIlluminant1(kD50Illuminant);
  profile.SetColorMatrix1(
      dng_matrix_3by3(1.3460, -0.2556, -0.0511, -0.5446, 1.5082, 0.0205, 0.0, 0.0, 1.2123));
  return profile;
}

// The defaults are neutral, with no exposure, no shadows and a D50 white, so a test sets only the
// inputs it is about.
struct TaskInputs {
  double exposure = 0.0;
  double shadows = 0.0;
  double baselineExposure = 0.0;
  uint32_t colorimetricReference = 0;
  dng_xy_coord white{0.3457, 0.3585};
};

// A started task over a 2 x 2 image, so that the settings Start derives can be read back.
class Started {
 public:
  // Each row is 2 pixels of 3 samples, hence a row step of 6 and a pixel step of 3.
  Started(const dng_camera_profile& profile, const TaskInputs& in)
      : src_(bounds_, 3, pixels_.data(), 6, 3),
        dst_(bounds_, 3, out_.data(), 6, 3),
        task_(src_, dst_, profile, {1, 1, 1}, in.white, in.exposure, in.shadows,
              in.baselineExposure, 1.0, 1.0, {1, 1, 1}, in.colorimetricReference, true, nullptr) {
    // Start is where the settings are derived. An exception thrown here leaves the constructor,
    // which the last test relies on.
    task_.Start(1, bounds_, {2, 2}, nullptr, nullptr);
  }
  // The reference is good only while the Started lives. Calls on a temporary work because it lasts
  // until the end of the full expression.
  const qv_dng_render_task& task() const { return task_; }

 private:
  // Members are initialized in declaration order, so the bounds and both buffers must stay above
  // the images that use them, and the images above the task.
  dng_rect bounds_{0, 0, 2, 2};
  std::vector<uint16_t> pixels_ = std::vector<uint16_t>(12, 1000);
  std::vector<uint16_t> out_ = std::vector<uint16_t>(12, 0);
  qv_dng_buffer_image src_;
  qv_dng_buffer_image dst_;
  qv_dng_render_task task_;
};

TEST(DngRenderTask, ExposureRampNumbers) {
  // Shadows 5 at shadow scale 1 and stage-3 gain 1 with no exposure: black 0.005, white 1.
  const dng_function_exposure_ramp ramp(1.0, 0.005);
  EXPECT_DOUBLE_EQ(ramp.Slope(), 1.0 / 0.995);
  EXPECT_DOUBLE_EQ(ramp.Radius(), 0.0025);
  // The divisor 0.01 is 4 * radius. It makes the parabola that starts at black - radius meet the
  // straight line at black + radius with equal height and slope.
  EXPECT_DOUBLE_EQ(ramp.QScale(), ramp.Slope() / 0.01);
  // 0.0025 is black - radius, the foot of the curve, where the output is still exactly 0.
  EXPECT_EQ(ramp.Evaluate(0.0025), 0.0);
  EXPECT_NEAR(ramp.Evaluate(0.5), (0.5 - 0.005) / 0.995, 1e-12);
  EXPECT_EQ(ramp.Evaluate(2.0), 1.0);
  // Unusable levels give a ramp that answers 0.
  for (const auto& [white, black] : {std::pair{0.5, 0.5}, std::pair{double(NAN), 0.0}}) {
    // Equal levels would divide by zero in the slope, and a NaN level gives no usable range.
    const dng_function_exposure_ramp flat(white, black);
    EXPECT_EQ(flat.Slope(), 0.0);
    EXPECT_EQ(flat.Evaluate(0.7), 0.0);
  }
}

TEST(DngRenderTask, NegativeExposureDarkensThroughTheExposureTone) {
  const dng_function_exposure_tone tone(-1.0);
  // The slope is 2^-1 = 0.5, so 0.2 gives 0.1. The input 1.0 still has to reach 1.0, so the curve
  // climbs faster further up.
  EXPECT_DOUBLE_EQ(tone.Evaluate(0.2), 0.1);
  EXPECT_DOUBLE_EQ(tone.Evaluate(0.25), 0.125);
  EXPECT_NEAR(tone.Evaluate(1.0), 1.0, 1e-12);
  // A positive exposure leaves the tone as the identity; this function only darkens.
  EXPECT_DOUBLE_EQ(dng_function_exposure_tone(0.5).Evaluate(0.3), 0.3);
}

TEST(DngRenderTask, ProfileToneCurvesNeedTwoIncreasingPointsInside0To1) {
  struct Case {
    std::vector<float> curve;
    bool valid;
  };
  for (const Case& c : {Case{{0, 0, 1, 1}, true}, Case{{0, 0, 0.5f, 0.7f, 1, 1}, true},
                        Case{{0.5f, 0.5f}, false}, Case{{0, 0, 1.5f, 1}, false},
                        Case{{0, 0, 0.5f, 0.4f, 0.5f, 0.6f, 1, 1}, false},
                        Case{{0, 0, NAN, 1}, false}, Case{{0, 0, 1}, false}}) {
    dng_camera_profile profile;
    // The refused curves are, in order: a single point, an x above 1, a repeated x of 0.5, a NaN,
    // and an odd count that leaves a point without its y.
    profile.SetToneCurve(c.curve);
    EXPECT_EQ(profile.HasValidToneCurve(), c.valid) << c.curve.size();
  }
}

TEST(DngRenderTask, SceneReferredSettingsAndDefaultBlackRender) {
  // Colorimetric reference 1 without a profile tone curve: no shadows and the identity curve,
  // so with nothing else the ramp is off.
  TaskInputs in;
  // A nonzero request, so reading back 0 shows that the task overrode it.
  in.shadows = 5.0;
  in.colorimetricReference = 1;
  Started referred(d50_profile(), in);
  EXPECT_EQ(referred.task().Shadows(), 0.0);
  EXPECT_FALSE(referred.task().ExposureRampOn());

  // Default black render "none" forces shadows to 0 whatever the caller passed.
  dng_camera_profile none = d50_profile();
  none.SetDefaultBlackRender(defaultBlackRender_None);
  in.colorimetricReference = 0;
  EXPECT_EQ(Started(none, in).task().Shadows(), 0.0);
  // The control case: the same inputs without the "none" setting keep the shadows, and they alone
  // turn the ramp on.
  EXPECT_EQ(Started(d50_profile(), in).task().Shadows(), 5.0);
  EXPECT_TRUE(Started(d50_profile(), in).task().ExposureRampOn());
}

TEST(DngRenderTask, ExposureAdjustmentAddsTheProfilesOffset) {
  dng_camera_profile profile = d50_profile();
  profile.SetBaselineExposureOffset(-1, 2);
  TaskInputs in;
  in.baselineExposure = 1.25;
  // 1.25 + (-1 / 2) = 0.75.
  EXPECT_DOUBLE_EQ(Started(profile, in).task().ExposureAdjustment(), 0.75);
  profile.SetBaselineExposureOffset(3, 0);  // no denominator: no offset
  EXPECT_DOUBLE_EQ(Started(profile, in).task().ExposureAdjustment(), 1.25);
}

TEST(DngRenderTask, WhiteXYIsUsedUnchangedAndTheProfileMustBeValid) {
  TaskInputs in;
  Started task(d50_profile(), in);
  // Compared to double precision, so even a small change from converting the white to another form
  // and back would show.
  EXPECT_DOUBLE_EQ(task.task().WhiteXY().x, 0.3457);
  EXPECT_DOUBLE_EQ(task.task().WhiteXY().y, 0.3585);
  EXPECT_THROW(Started(dng_camera_profile(), in), dng_exception);
}

}  // namespace
