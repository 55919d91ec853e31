/*
 * Checks the colour mathematics between a camera's own values and the profile connection space
 * (PCS), whose white is D50. A dng_color_spec is built from a profile and an analog balance.
 * SetWhiteXY then fixes the scene white, and CameraWhite and CameraToPCS answer for that white
 * until it is set again. NeutralToXY goes the other way, from a camera neutral to the white that
 * causes it. The remaining tests cover temperature and tint, rounding of calibrations, ProPhoto
 * and the error codes for bad input.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "platform/dng/dng_camera_profile.h"
#include "platform/dng/dng_color_conversion.h"
#include "platform/dng/dng_color_space.h"
#include "platform/dng/dng_errors.h"
#include "platform/dng/dng_temperature.h"
#include "platform/dng/dng_xy_coord.h"

namespace {

// XYZ to linear sRGB: a camera whose colour matrix is this sees D65 as (1, 1, 1).
const dng_matrix_3by3 kXyzToSrgb(3.2406, -1.5372, -0.4986, -0.9689, 1.8758, 0.0415, 0.0557, -0.2040,
                                 1.0570);
// Linear sRGB to XYZ D50 by Bradford adaptation, as published for sRGB.
const dng_matrix_3by3 kSrgbToXyzD50(0.4360747, 0.3850649, 0.1430804, 0.2225045, 0.7168786,
                                    0.0606169, 0.0139322, 0.0971045, 0.7141733);
// Chromaticities, without brightness. With Y = 1 they stand for X = x / y and Z = (1 - x - y) / y,
// so D65 is about (0.9505, 1, 1.0891).
constexpr dng_xy_coord kD65{0.3127, 0.3290};
constexpr dng_xy_coord kIlluminantA{0.44757, 0.40745};

// One matrix with one illuminant, so there is nothing to mix and the same matrix serves for any
// white.
dng_camera_profile srgb_camera() {
  dng_camera_profile profile;
  profile.SetCalibrationIlluminant1(21);
  profile.SetColorMatrix1(kXyzToSrgb);
  return profile;
}

// Catches just dng_exception, so an exception of another type still fails the test. dng_error_none
// means that nothing was thrown.
dng_error_code error_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const dng_exception& e) {
    return e.ErrorCode();
  }
  return dng_error_none;
}

TEST(DngColorSpecTest, SrgbCameraSeesD65AsNeutralAndMapsItToThePcsWhite) {
  dng_color_spec spec(3, {1, 1, 1}, srgb_camera());
  spec.SetWhiteXY(kD65);
  // The first matrix row gives 3.2406 * 0.9505 - 1.5372 - 0.4986 * 1.0891, about 0.9999. The
  // tolerance allows for such four-decimal coefficients.
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(spec.CameraWhite()[c], 1.0, 2e-3) << c;
  const dng_vector_3 white = spec.CameraToPCS() * spec.CameraWhite();
  // These three numbers are the D50 white of the PCS.
  EXPECT_NEAR(white[0], 0.9642, 1e-6);
  EXPECT_NEAR(white[1], 1.0, 1e-6);
  EXPECT_NEAR(white[2], 0.8249, 1e-6);
  // Up to the matrix's four decimals, the camera is sRGB adapted to D50.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      EXPECT_NEAR(spec.CameraToPCS()[i][j], kSrgbToXyzD50[i][j], 2e-3) << i << j;

  // Starts from a neutral alone and must find the white set above, within the error of the rounded
  // matrix.
  const dng_xy_coord found = spec.NeutralToXY({1, 1, 1});
  EXPECT_NEAR(found.x, kD65.x, 2e-4);
  EXPECT_NEAR(found.y, kD65.y, 2e-4);
  // The neutral of any white leads back to that white.
  const dng_xy_coord warm = dng_temperature(3200, 5).Get_xy_coord();
  // Replaces the D65 white, so CameraWhite below is the neutral of the warm light.
  spec.SetWhiteXY(warm);
  const dng_xy_coord back = spec.NeutralToXY(spec.CameraWhite());
  EXPECT_NEAR(back.x, warm.x, 1e-6);
  EXPECT_NEAR(back.y, warm.y, 1e-6);
  EXPECT_GT(spec.CameraWhite()[0], spec.CameraWhite()[2]);  // warm light: more red than blue
}

TEST(DngColorSpecTest, AnalogBalanceScalesTheNeutral) {
  dng_color_spec spec(3, {2, 1, 0.5}, srgb_camera());
  spec.SetWhiteXY(kD65);
  // Balancing turns D65's (1, 1, 1) into (2, 1, 0.5). The neutral is scaled so that its largest
  // component is 1, which gives (1, 0.5, 0.25).
  EXPECT_NEAR(spec.CameraWhite()[0], 1.0, 2e-3);
  EXPECT_NEAR(spec.CameraWhite()[1], 0.5, 1e-3);
  EXPECT_NEAR(spec.CameraWhite()[2], 0.25, 1e-3);
  // The search has to take the analog balance into account, or this neutral would read as a much
  // warmer light than D65.
  const dng_xy_coord found = spec.NeutralToXY({1, 0.5, 0.25});
  EXPECT_NEAR(found.x, kD65.x, 2e-4);
  EXPECT_NEAR(found.y, kD65.y, 2e-4);
}

TEST(DngColorSpecTest, CalibrationsAreWeightedByInverseTemperature) {
  dng_camera_profile profile;
  profile.SetCalibrationIlluminant1(17);  // A, 2850 K
  profile.SetCalibrationIlluminant2(21);  // D65, 6500 K
  const dng_matrix_3by3 m1(1, 0, 0, 0, 1, 0, 0, 0, 1);
  const dng_matrix_3by3 m2(0.5, 0.2, 0, 0, 1, 0.1, 0, 0, 0.8);
  profile.SetColorMatrix1(m1);
  profile.SetColorMatrix2(m2);
  dng_color_spec spec(3, {1, 1, 1}, profile);
  struct Case {
    double temperature, weight;
  };
  // Linear in 1 / temperature. At 4000 K the weight is (0.00025 - 0.00015385) / (0.00035088 -
  // 0.00015385), about 0.488. Going by temperature itself would give 0.685.
  const auto between = [](double t) { return (1 / t - 1 / 6500.0) / (1 / 2850.0 - 1 / 6500.0); };
  // Beyond either illuminant the weight stays at 1 or 0, as for 2000 K and 12000 K, so the
  // matrices are not extrapolated.
  for (const Case& c : {Case{2850, 1}, Case{2000, 1}, Case{6500, 0}, Case{12000, 0},
                        Case{4000, between(4000)}, Case{5000, between(5000)}}) {
    const dng_xy_coord white = dng_temperature(c.temperature, 0).Get_xy_coord();
    EXPECT_NEAR(spec.CalibrationWeight1(white), c.weight, 1e-6) << c.temperature;
  }
  // Between, the colour matrix is the same mixture of the two normalised matrices.
  dng_camera_profile only1, only2;
  // Profiles with one matrix each, used to get m1 and m2 as SetColorMatrix1 stores them. Mixing
  // the raw matrices would miss the normalising.
  only1.SetColorMatrix1(m1);
  only2.SetColorMatrix1(m2);
  const dng_xy_coord white = dng_temperature(4000, 0).Get_xy_coord();
  const double g = between(4000);
  const dng_matrix_3by3 got = spec.FindXYZtoCamera(white);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      EXPECT_NEAR(got[i][j], g * only1.ColorMatrix1()[i][j] + (1 - g) * only2.ColorMatrix1()[i][j],
                  1e-9);
}

// A forward matrix decides camera to PCS: a balanced neutral lands on the PCS white and the
// other colours go where the matrix says, not where the inverted colour matrix would put them.
// One that cannot give a white is ignored.
TEST(DngColorSpecTest, ForwardMatrixMapsTheBalancedCamera) {
  // sRGB to XYZ D50 with red and blue leaking into green; rows still sum to the PCS white.
  const dng_matrix_3by3 leak(0.9, 0.1, 0, 0, 1, 0, 0, 0.1, 0.9);
  // Each row of leak sums to 1, so it leaves (1, 1, 1) unchanged and forward sends white to the
  // same place as kSrgbToXyzD50. Single colours do move, which tells the two matrices apart.
  const dng_matrix_3by3 forward = kSrgbToXyzD50 * leak;
  // Run with and without an analog balance, as the forward matrix works on balanced values and
  // must give the same result for both.
  for (const dng_vector_3 analog : {dng_vector_3{1, 1, 1}, dng_vector_3{2, 1, 0.5}}) {
    dng_camera_profile profile = srgb_camera();
    profile.SetForwardMatrix1(forward);
    dng_color_spec spec(3, analog, profile);
    spec.SetWhiteXY(kD65);
    const dng_vector_3 pcsWhite = PCStoXYZ();
    const dng_vector_3 white = spec.CameraToPCS() * spec.CameraWhite();
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(white[c], pcsWhite[c], 1e-9) << c;
    // Camera red (balanced) is the forward matrix's first column.
    const dng_vector_3 red = spec.CameraToPCS() * dng_vector_3{spec.CameraWhite()[0], 0, 0};
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(red[c], forward[c][0], 2e-3) << c;
    const dng_xy_coord warm = dng_temperature(3200, 5).Get_xy_coord();
    spec.SetWhiteXY(warm);
    // A different light changes the camera white, but the balanced neutral still has to land on
    // the PCS white.
    const dng_vector_3 warmWhite = spec.CameraToPCS() * spec.CameraWhite();
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(warmWhite[c], pcsWhite[c], 1e-9) << c;
  }
  dng_camera_profile broken = srgb_camera();
  // The first row sums to 1 - 1 + 0 = 0, so no scaling can bring it to the white's X of 0.9642.
  broken.SetForwardMatrix1(dng_matrix_3by3(1, -1, 0, 0, 1, 0, 0, 0, 1));  // red row gives no white
  dng_color_spec ignored(3, {1, 1, 1}, broken);
  ignored.SetWhiteXY(kD65);
  dng_color_spec plain(3, {1, 1, 1}, srgb_camera());
  plain.SetWhiteXY(kD65);
  // Exact equality shows that the colour matrix alone was used, as if no forward matrix had been
  // set.
  EXPECT_EQ(ignored.CameraToPCS(), plain.CameraToPCS());
}

TEST(DngColorSpecTest, TemperatureAndTintRoundTrip) {
  struct Case {
    double temperature, tint;
  };
  for (const Case& c : {Case{2000, 0}, Case{2850, 0}, Case{3800, 21}, Case{5500, 10},
                        Case{6500, -15}, Case{9000, 40}, Case{25000, -5}}) {
    // Goes to a chromaticity and back, so the two conversions must be inverses of each other on
    // both sides of the locus.
    const dng_temperature back(dng_temperature(c.temperature, c.tint).Get_xy_coord());
    EXPECT_NEAR(back.Temperature(), c.temperature, c.temperature * 1e-7) << c.temperature;
    EXPECT_NEAR(back.Tint(), c.tint, 1e-5) << c.temperature;
  }
  // Published correlated colour temperatures: D65 6504 K on the green side, A 2856 K on the
  // locus.
  const dng_temperature d65(kD65);
  EXPECT_NEAR(d65.Temperature(), 6504, 10);
  // Positive tint is the green side, where daylight lies relative to the black-body locus.
  EXPECT_GT(d65.Tint(), 5);
  EXPECT_LT(d65.Tint(), 15);
  const dng_temperature a(kIlluminantA);
  EXPECT_NEAR(a.Temperature(), 2856, 5);
  EXPECT_NEAR(a.Tint(), 0, 1.5);
  // Out of range temperatures are held at the ends.
  EXPECT_NEAR(dng_temperature(dng_temperature(1000, 0).Get_xy_coord()).Temperature(),
              dng_temperature::kMinTemperature, 1e-6);
}

TEST(DngColorSpecTest, BadMatricesAndNeutralsFailClearly) {
  // The constructor rejects a profile without a colour matrix, a single colour channel and a zero
  // in the analog balance.
  dng_camera_profile none;
  EXPECT_EQ(error_of([&] { dng_color_spec(3, {1, 1, 1}, none); }), dng_error_bad_format);
  EXPECT_EQ(error_of([&] { dng_color_spec(1, {1, 1, 1}, srgb_camera()); }), dng_error_bad_format);
  EXPECT_EQ(error_of([&] { dng_color_spec(3, {1, 0, 1}, srgb_camera()); }), dng_error_bad_format);
  dng_camera_profile nan;
  // The setter itself refuses the value. The check below shows that the profile is left without a
  // matrix, not with a half-stored one.
  EXPECT_EQ(error_of([&] { nan.SetColorMatrix1(dng_matrix_3by3(NAN, 0, 0, 0, 1, 0, 0, 0, 1)); }),
            dng_error_overflow);
  EXPECT_FALSE(nan.HasColorMatrix1());

  dng_camera_profile zero;
  // A zero matrix is accepted by the setter and by the constructor. The error comes when a white
  // or a neutral has to go through it.
  zero.SetColorMatrix1(dng_matrix_3by3());
  dng_color_spec zeroSpec(3, {1, 1, 1}, zero);
  EXPECT_EQ(error_of([&] { zeroSpec.SetWhiteXY(kD65); }), dng_error_matrix_math);
  EXPECT_EQ(error_of([&] { zeroSpec.NeutralToXY({1, 1, 1}); }), dng_error_matrix_math);

  dng_camera_profile singular;
  // The second row is twice the first, so the matrix has no inverse although none of its rows is
  // zero.
  singular.SetColorMatrix1(dng_matrix_3by3(1, 2, 3, 2, 4, 6, 0, 1, 1));
  dng_color_spec singularSpec(3, {1, 1, 1}, singular);
  EXPECT_EQ(error_of([&] { singularSpec.SetWhiteXY(kD65); }), dng_error_matrix_math);
  EXPECT_EQ(error_of([&] { singularSpec.NeutralToXY({1, 1, 1}); }), dng_error_matrix_math);

  dng_color_spec spec(3, {1, 1, 1}, srgb_camera());
  // A neutral needs finite components above zero, since a light that leaves a channel at zero or
  // below has no usable white.
  for (const dng_vector_3& bad : {dng_vector_3(0, 1, 1), dng_vector_3(-1, 1, 1),
                                  dng_vector_3(NAN, 1, 1), dng_vector_3(INFINITY, 1, 1)})
    EXPECT_EQ(error_of([&] { spec.NeutralToXY(bad); }), dng_error_matrix_math) << bad[0];
  // Turning a chromaticity into XYZ divides by y, so y = 0 has no answer.
  EXPECT_EQ(error_of([&] { spec.SetWhiteXY({0.3, 0}); }), dng_error_matrix_math);
}

TEST(DngColorSpecTest, CalibrationsKeepFourDecimalsAndOverflowIsAnError) {
  // 0.33336 * 10000 = 3333.6 rounds to 3334, and the negative value mirrors it. 3333.4 rounds down
  // to 3333.
  EXPECT_DOUBLE_EQ(RoundToFourPlaces(0.33336), 0.3334);
  EXPECT_DOUBLE_EQ(RoundToFourPlaces(-0.33336), -0.3334);
  EXPECT_DOUBLE_EQ(RoundToFourPlaces(0.33334), 0.3333);
  // 214749 * 10000 = 2147490000 is just above the largest 32-bit signed integer, 2147483647.
  EXPECT_EQ(error_of([] { RoundToFourPlaces(214749.0); }), dng_error_overflow);
  EXPECT_EQ(error_of([] { RoundToFourPlaces(NAN); }), dng_error_overflow);
  dng_camera_profile profile;
  // Setting a calibration rounds its entries: 1.00004 becomes 1 and 0.33336 becomes 0.3334.
  profile.SetCameraCalibration1(dng_matrix_3by3(1.00004, 0, 0, 0, 0.33336, 0, 0, 0, 1));
  EXPECT_DOUBLE_EQ(profile.CameraCalibration1()[0][0], 1.0);
  EXPECT_DOUBLE_EQ(profile.CameraCalibration1()[1][1], 0.3334);
}

TEST(DngColorSpecTest, ProPhotoMapsThePcsWhiteToEqualComponents) {
  // ProPhoto has the same D50 white as the PCS, so no adaptation is needed for white to come out
  // as (1, 1, 1).
  const dng_vector_3 rimm = dng_space_ProPhoto::Get().MatrixFromPCS() * PCStoXYZ();
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(rimm[c], 1.0, 1e-9);
  // Compares addresses: each call must return the one shared instance.
  EXPECT_EQ(&dng_space_ProPhoto::Get(), &dng_space_ProPhoto::Get());
}

}  // namespace
