/*
 * Checks how lens correction data become the record a warp is run from, with numbers small enough
 * to verify by hand. One group feeds a camera's embedded warp data or a lens profile, together
 * with the image's geometry and metadata, to the record builders and compares centre, frame size,
 * focal length and per-plane coefficients. Those tests share a fixture: each changes a few fields
 * and builds again, so later expectations in a test rest on what its earlier steps left set. The
 * other group needs no image. It refits a record in place to drop the distortion, and solves small
 * linear systems.
 */
#include "engine/lens_warp_record.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

class LensWarpRecordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clear_image_info(&info_);
    std::strcpy(info_.metadata.make, "Canon");
    // The margins differ from side to side, so an ignored or swapped trim changes the expected
    // centre. They leave 1000 - 10 - 30 = 960 by 800 - 20 - 0 = 780, which must agree with the
    // source size given to the context below.
    info_.geometry.raw_width = 1000;
    info_.geometry.raw_height = 800;
    info_.geometry.left_trim = 10;
    info_.geometry.right_trim = 30;
    info_.geometry.top_trim = 20;
    info_.geometry.bottom_trim = 0;
    data_.plane_count = 3;
    data_.warp_model = 1;
    // The planes differ only in their first coefficient, so reading that one value tells whether a
    // plane kept its own row or took green's.
    const double rows[3][4] = {{1.002, 0.01, 0, 0}, {1.0, 0.01, 0, 0}, {0.997, 0.01, 0, 0}};
    std::memcpy(data_.radial_coefficients, rows, sizeof rows);
    for (auto& t : data_.tangential_coefficients) t[0] = 0.001;
    data_.optical_center[0] = 0.5;
    data_.optical_center[1] = 0.25;
    // The context points at the fixture's info, so a test can edit info_ after this and the next
    // record built sees the change.
    context_.info = &info_;
    context_.sourceWidth = 960;
    context_.sourceHeight = 780;
    context_.applyTCA = context_.applyDistortion = true;
  }
  void TearDown() override { release_image_info(&info_); }

  _QVImageInfo info_{};
  _DNG_WarpData data_{};
  WarpRecordContext context_;
};

TEST_F(LensWarpRecordTest, CameraDataCentreIsMovedIntoTheTrimmedImage) {
  const _LCP_DistortParams r = cameraWarpRecord(data_, context_);
  EXPECT_TRUE(r.rawProfile);
  EXPECT_EQ(r.planes, 3);
  EXPECT_DOUBLE_EQ(r.center[0], 0.5);
  // The optical centre is a fraction of the raw frame: 0.5 of 1000 is pixel 500, which lies 490
  // pixels into the 960 left after the trim, about 0.510.
  EXPECT_DOUBLE_EQ(r.imageCenter[0], (500.0 - 10.0) / 960.0);
  EXPECT_DOUBLE_EQ(r.imageCenter[1], (200.0 - 20.0) / 780.0);
  EXPECT_DOUBLE_EQ(r.imageWidth, 1000.0);
  EXPECT_DOUBLE_EQ(r.imageLength, 800.0);
  EXPECT_DOUBLE_EQ(r.focalLengthXY[0], -1.0);
  EXPECT_DOUBLE_EQ(r.focalLengthXY[1], -1.0);
  EXPECT_DOUBLE_EQ(r.radial[0][0], 1.002);  // the planes stay their own
  EXPECT_DOUBLE_EQ(r.radial[2][0], 0.997);

  // For data marked as applying after the trim, the frame becomes the 960 x 780 image and no
  // margin is subtracted.
  info_.dng.dng_warp_data_post_trim = true;
  const _LCP_DistortParams post = cameraWarpRecord(data_, context_);
  EXPECT_DOUBLE_EQ(post.imageCenter[0], 0.5);
  EXPECT_DOUBLE_EQ(post.imageCenter[1], 0.5);
  EXPECT_DOUBLE_EQ(post.imageWidth, 960.0);
  EXPECT_DOUBLE_EQ(post.imageLength, 780.0);
}

TEST_F(LensWarpRecordTest, CameraDataTakesFujisFinalSizeWhenItIsLarger) {
  std::strcpy(info_.metadata.make, "FUJIFILM");
  // One pixel more than the 960 wide source is enough. The height then follows as well, although
  // 700 is less than 780.
  info_.fuji.fuji_final_img_width = 961;
  info_.fuji.fuji_final_img_height = 700;
  _LCP_DistortParams r = cameraWarpRecord(data_, context_);
  EXPECT_DOUBLE_EQ(r.imageWidth, 961.0);
  EXPECT_DOUBLE_EQ(r.imageLength, 700.0);
  info_.fuji.fuji_final_img_width = 960;  // not larger in either direction: the raw frame
  r = cameraWarpRecord(data_, context_);
  EXPECT_DOUBLE_EQ(r.imageWidth, 1000.0);
}

TEST_F(LensWarpRecordTest, CameraDataFocalLengthAndCropFactor) {
  const struct {
    uint32_t focal[2];
    // 50/2 is 25 mm, and 40/25 gives the factor 1.6. A zero denominator counts as no focal length,
    // and with neither value known 35 mm is assumed.
    uint16_t focal35;
    double focalLength, cropFactor;
  } cases[] = {
      {{50, 2}, 40, 25.0, 1.6},  // both: the crop factor is their ratio
      {{50, 2}, 0, 25.0, 1.0},
      {{50, 0}, 40, 40.0, 1.0},  // no focal length: the 35 mm one, no crop factor
      {{0, 1}, 0, 35.0, 1.0},
  };
  for (const auto& c : cases) {
    info_.metadata.focal_length[0] = c.focal[0];
    info_.metadata.focal_length[1] = c.focal[1];
    info_.metadata.focal_length35mm = c.focal35;
    const _LCP_DistortParams r = cameraWarpRecord(data_, context_);
    EXPECT_DOUBLE_EQ(r.focalLength, c.focalLength) << c.focal[0] << "/" << c.focal[1];
    EXPECT_DOUBLE_EQ(r.sensorFormatFactor, c.cropFactor) << c.focal[0] << "/" << c.focal[1];
  }
}

// The camera's own chromatic aberration stays per plane only when it is asked for and nothing
// else corrects it; otherwise every plane takes green's coefficients.
TEST_F(LensWarpRecordTest, CameraPlanesAreReducedToGreenUnlessTheirAberrationIsWanted) {
  const struct {
    const char* name;
    bool monochrome, applyTCA;
    TcaScales scales;
    bool perPlane;
  } cases[] = {
      {"asked for", false, true, {}, true},
      {"not asked for", false, false, {}, false},
      {"monochrome", true, true, {}, false},
      {"scales of its own", false, true, {1.001, 1.0}, false},
  };
  for (const auto& c : cases) {
    context_.monochrome = c.monochrome;
    context_.applyTCA = c.applyTCA;
    context_.scales = c.scales;
    const _LCP_DistortParams r = cameraWarpRecord(data_, context_);
    EXPECT_DOUBLE_EQ(r.radial[0][0], c.perPlane ? 1.002 : 1.0) << c.name;
    EXPECT_DOUBLE_EQ(r.radial[2][0], c.perPlane ? 0.997 : 1.0) << c.name;
  }
  // The context still holds the last case's scales, which gave three planes green's 1.0. With a
  // single set the first row, 1.002, is used instead.
  data_.plane_count = 1;  // one set serves every plane
  const _LCP_DistortParams one = cameraWarpRecord(data_, context_);
  EXPECT_EQ(one.planes, 1);
  EXPECT_DOUBLE_EQ(one.radial[1][0], 1.002);
  EXPECT_DOUBLE_EQ(one.radial[2][0], 1.002);
}

TEST_F(LensWarpRecordTest, ProfileTakesTheImagesFocalLengthAndCropFactor) {
  _LCP_DistortParams profile{};
  profile.planes = 1;
  profile.model = 1;
  profile.radial[0][0] = 1.0;
  profile.radial[0][1] = -0.05;
  profile.center[0] = 0.4;
  profile.center[1] = 0.6;
  info_.metadata.focal_length[0] = 24;
  info_.metadata.focal_length[1] = 1;
  info_.metadata.focal_length35mm = 36;
  _LCP_DistortParams r = profileWarpRecord(profile, context_);
  EXPECT_DOUBLE_EQ(r.imageFocalLength, 24.0);
  // 36/24, the 35 mm equivalent over the real focal length.
  EXPECT_DOUBLE_EQ(r.imageSensorFormatFactor, 1.5);
  EXPECT_DOUBLE_EQ(r.imageWidth, 960.0);
  EXPECT_DOUBLE_EQ(r.imageCenter[0], 0.4);
  EXPECT_DOUBLE_EQ(r.radial[2][1], -0.05);
  info_.metadata.sensorFormatFactor = 1.6f;  // the camera's own factor wins
  r = profileWarpRecord(profile, context_);
  // The literal is a float too: 1.6f widened to double is not equal to 1.6.
  EXPECT_DOUBLE_EQ(r.imageSensorFormatFactor, 1.6f);
  profile.rawProfile = true;  // a profile of the raw frame: its size and the trimmed centre
  r = profileWarpRecord(profile, context_);
  EXPECT_DOUBLE_EQ(r.imageWidth, 1000.0);
  EXPECT_DOUBLE_EQ(r.imageCenter[0], (400.0 - 10.0) / 960.0);
  EXPECT_DOUBLE_EQ(r.imageCenter[1], (480.0 - 20.0) / 780.0);
}

// Maps a radius to its warped radius. Only odd powers occur, so the centre stays at 0.
double polynomial(const double (&c)[4], double r) {
  return c[0] * r + c[1] * std::pow(r, 3) + c[2] * std::pow(r, 5) + c[3] * std::pow(r, 7);
}

// Without distortion, red and blue keep only where they lie from green: at every sample
// radius the fit follows r + R(r) - G(r), and green no longer moves.
TEST(LensTcaRefit, RedAndBlueKeepTheirDisplacementFromGreen) {
  _LCP_DistortParams record{};
  record.planes = 3;
  const double red[4] = {1.003, 0.02, -0.004, 0.001};
  const double green[4] = {1.0, 0.018, -0.003, 0.0};
  const double blue[4] = {0.998, 0.017, -0.002, 0.0005};
  std::memcpy(record.radial[0], red, sizeof red);
  std::memcpy(record.radial[1], green, sizeof green);
  std::memcpy(record.radial[2], blue, sizeof blue);
  record.tangential[0][0] = 0.002;
  // The refit overwrites its argument, so the expected values must come from a copy.
  const _LCP_DistortParams before = record;
  ASSERT_TRUE(refitTcaWithoutDistortion(record));
  for (int k = 1; k <= 20; ++k) {
    const double r = k / 20.0;
    const double g = polynomial(before.radial[1], r);
    // At r = 1 red sums to 1.020 and green to 1.015, so the refitted red must give 1.005. The
    // target is itself a polynomial of these four powers, so the fit can meet it to within
    // rounding.
    EXPECT_NEAR(polynomial(record.radial[0], r), r + polynomial(before.radial[0], r) - g, 1e-6);
    EXPECT_NEAR(polynomial(record.radial[2], r), r + polynomial(before.radial[2], r) - g, 1e-6);
  }
  const double identity[4] = {1, 0, 0, 0};
  // Green is compared exactly: it must be the identity itself, not a fit close to it.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(record.radial[1][i], identity[i]);
  EXPECT_EQ(record.tangential[0][0], 0.002);
  // A pure scale of red is its own fit.
  record = before;
  // Red now shares green's higher terms, so they cancel in R - G and only r + 0.004 r is left.
  std::memcpy(record.radial[0], green, sizeof green);
  record.radial[0][0] = 1.004;
  ASSERT_TRUE(refitTcaWithoutDistortion(record));
  EXPECT_NEAR(record.radial[0][0], 1.004, 1e-9);
  for (int i = 1; i < 4; ++i) EXPECT_NEAR(record.radial[0][i], 0.0, 1e-8);
}

TEST(LensTcaRefit, SolvesA4x4SystemAndRefusesASingularOne) {
  // The zero in the first place makes elimination exchange rows; dividing by that pivot as it
  // stands would fail.
  const double a[4][4] = {{0, 2, 1, 0}, {1, 1, 0, 0}, {3, 0, 1, 1}, {0, 0, 2, 5}};
  const double b[4] = {5, 3, 6.8, 16};  // x = 1, 2, 1, 2.8
  double x[4];
  ASSERT_TRUE(solve_4x4_system(a, b, x));
  const double expected[4] = {1, 2, 1, 2.8};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(x[i], expected[i], 1e-12) << i;
  // The second row is twice the first, so no unique solution exists and the solver must return
  // false.
  const double singular[4][4] = {{1, 2, 3, 4}, {2, 4, 6, 8}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  EXPECT_FALSE(solve_4x4_system(singular, b, x));
}

}  // namespace
