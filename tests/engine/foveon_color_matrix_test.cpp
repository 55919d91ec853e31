/*
 * Checks the colour matrix and the strip job settings made for Foveon images against numbers
 * worked out beforehand. FoveonRecord supplies a record whose matrix pointers lead to its own
 * arrays. Each MatrixCase then sets the model, the white balance and the flags that steer the
 * choice of matrices and gains, and the nine resulting elements are compared. The last test checks
 * how that matrix reaches a core_strip_job, in colour and in monochrome.
 */
#include "engine/foveon_color_matrix.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "engine/processing_codes.h"
#include "rawdecoder/record/image_info.h"

namespace {

using M9 = std::array<float, 9>;

// Reads nine consecutive floats from the pointer. The tolerance is absolute, and a mismatch does
// not stop the loop, so one run lists all the wrong elements with their index.
void expect_near(const float* actual, const M9& expected, float tolerance) {
  for (size_t i = 0; i < 9; ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << "element " << i;
}

TEST(FoveonColorMatrix, BradfordAdaptationKnownAnswer) {
  float out[9];
  // The white points are D65, then D50. The result is stored row by row and maps the first onto
  // the second: the top row gives 1.047811 * 0.95047 + 0.022887 * 1 - 0.050127 * 1.08883 =
  // 0.96422.
  mat3_bradford_adaptation(out, 0.95047f, 1.0f, 1.08883f, 0.96422f, 1.0f, 0.82521f);
  expect_near(out,
              {1.047811f, 0.022887f, -0.050127f, 0.029542f, 0.990484f, -0.017049f, -0.009235f,
               0.015044f, 0.752132f},
              2e-6f);
}

// A record with the camera's matrices and gains; the matrices outlive the record's use.
struct FoveonRecord {
  // The info member points into these arrays, so a FoveonRecord must stay where it was built: the
  // pointers in a copy would still lead to the old object.
  M9 camera_to_xyz{0.6f, 0.3f, 0.1f, 0.25f, 0.7f, 0.05f, 0.05f, 0.1f, 0.85f};
  M9 master{0.9f, 0.05f, 0.05f, 0.1f, 0.85f, 0.05f, 0.02f, 0.08f, 0.9f};
  M9 sunlight_balance{1.1f, 0, 0, 0, 1, 0, 0, 0, 0.8f};
  M9 flash_balance{1.05f, 0.02f, 0, 0, 1, 0.01f, 0.01f, 0, 0.9f};
  M9 sunlight{1.2f, -0.1f, -0.1f, -0.05f, 1.1f, -0.05f, 0.0f, -0.2f, 1.2f};
  _QVImageInfo info;

  FoveonRecord(const char* model, bool with_sunlight_matrix) {
    // Has to come first, since it would wipe the fields set below.
    clear_image_info(&info);
    std::strncpy(info.metadata.model, model, sizeof info.metadata.model - 1);
    info.sigma.foveon_cam_to_XYZ = camera_to_xyz.data();
    info.sigma.foveon_cam_to_XYZ_master = master.data();
    info.sigma.foveon_wb_matrix_sunlight = sunlight_balance.data();
    info.sigma.foveon_wb_matrix_flash = flash_balance.data();
    if (with_sunlight_matrix) info.sigma.foveon_matrix_sunlight = sunlight.data();
    // The daylight gains differ from the automatic ones in red and blue, so a case that picked the
    // wrong set would miss its expected numbers.
    info.colour.daylight_red = 2.0f;
    info.colour.daylight_green = 1.0f;
    info.colour.daylight_blue = 1.5f;
    info.colour.auto_red = 1.3f;
    info.colour.auto_green = 1.0f;
    info.colour.auto_blue = 1.7f;
    info.metadata.white_balance = 1;
  }
};

struct MatrixCase {
  std::string name;
  const char* model;
  bool sunlight_matrix;
  // The choice made in the settings, which goes into the parameters. The next two fields go into
  // the record as the camera's own tags; the as-shot cases vary them as 0 and 1, 1 and 4, and 1
  // and 9.
  int32_t white_balance_type;
  uint16_t exif_white_balance;
  uint16_t light_source;
  bool embedded;
  bool singular_camera;
  M9 expected;  // the kernel's matrix, one row per input channel
};

// The expected matrices are the products worked out in double precision.
const MatrixCase kCases[] = {
    {"SunlightMatrixWithGainsAndMerrillWhite",
     "DP2 Merrill",
     true,
     kWhiteBalanceDaylight,
     1,
     0,
     false,
     false,
     {2.289519f, -0.363897f, 0.039216f, -0.559282f, 1.477230f, -0.346445f, -0.061017f, -0.077598f,
      1.837464f}},
    {"AsShotAutoScalesGainsAfterMasterMatrices",
     "SD9",
     false,
     kWhiteBalanceAsShot,
     0,
     1,
     false,
     false,
     {4.261070f, -1.460726f, 0.074700f, -2.405532f, 2.361456f, -0.208470f, -0.336339f, 0.108959f,
      1.357068f}},
    {"AutoWithSunlightMatrixKeepsMastersAtIdentity",
     "SD9",
     true,
     kWhiteBalanceAutomatic,
     1,
     0,
     false,
     false,
     {1.265091f, -0.353099f, -0.085189f, -0.088259f, 1.397296f, -0.032012f, 0.123476f, 0.012866f,
      1.656276f}},
    {"AsShotFlashLightBalanceMatrixEmbedded",
     "SD9",
     false,
     kWhiteBalanceAsShot,
     1,
     4,
     true,
     false,
     {1.777072f, -0.336942f, -0.039657f, -0.615394f, 1.326099f, -0.019421f, -0.136767f, 0.023475f,
      1.109130f}},
    {"FlashBalanceMatrixToProPhoto",
     "SD9",
     false,
     kWhiteBalanceFlash,
     1,
     0,
     false,
     false,
     {2.484541f, -1.511187f, -0.060828f, -1.180169f, 2.383147f, 0.007853f, -0.278179f, 0.134562f,
      1.102645f}},
    {"AsShotUnknownLightUsesMultipliers",
     "SD9",
     false,
     kWhiteBalanceAsShot,
     1,
     9,
     false,
     false,
     {2.018695f, -0.837389f, -0.013483f, -0.266580f, 1.538335f, 0.016289f, -0.158432f, 0.039846f,
      1.985399f}},
    {"SingularCameraMatrixCountsAsIdentity",
     "SD9",
     true,
     kWhiteBalanceDaylight,
     1,
     0,
     false,
     true,
     {1.237356f, 0.148735f, 0.028743f, 0.282053f, 0.945340f, -0.045350f, 0.148905f, -0.029563f,
      1.546468f}},
};

class FoveonMatrixCases : public testing::TestWithParam<MatrixCase> {};

TEST_P(FoveonMatrixCases, BuildsTheKnownMatrix) {
  const MatrixCase& c = GetParam();
  FoveonRecord record(c.model, c.sunlight_matrix);
  // The second row is twice the first, so the determinant is 0 and there is no inverse. The
  // assignment overwrites the array in place, which keeps the pointer in the record valid.
  if (c.singular_camera) record.camera_to_xyz = {1, 2, 3, 2, 4, 6, 0, 1, 1};
  record.info.metadata.white_balance = c.exif_white_balance;
  record.info.metadata.light_source = c.light_source;
  ProcessingParameters p;
  p.whiteBalance.whiteBalanceType = c.white_balance_type;
  p.usingEmbeddedProfile = c.embedded;
  // Unlike both sets of gains in the record, so a result built from these multipliers can be told
  // apart.
  p.redMultiplier = 1.5f;
  p.greenMultiplier = 1.0f;
  p.blueMultiplier = 2.0f;
  // The returned matrix lives until the end of this statement, so the pointer from data() is good
  // for the whole comparison.
  expect_near(foveonColorMatrix(record.info, p).data(), c.expected, 2e-5f);
}

INSTANTIATE_TEST_SUITE_P(Presets, FoveonMatrixCases, testing::ValuesIn(kCases),
                         [](const auto& param_info) { return param_info.param.name; });

TEST(FoveonColorMatrix, CoreSettingsCarryTheMatrixWithUnitMultipliers) {
  FoveonRecord record("SD9", true);
  ProcessingParameters p;
  p.whiteBalance.whiteBalanceType = kWhiteBalanceDaylight;
  p.redMultiplier = 1.7f;
  p.blueMultiplier = 1.3f;
  core_strip_job job;
  // Set away from 1 so that the reset is visible below. The matrix already carries the gains, and
  // multipliers left in the job would apply them a second time.
  job.multipliers[0] = 1.7f;
  job.multipliers[2] = 1.3f;
  job.highlightCorrection = 3;
  foveonCoreSettings(job, record.info, p);
  EXPECT_EQ(job.matrix, foveonColorMatrix(record.info, p));
  EXPECT_EQ(job.multipliers[0], 1.0f);
  EXPECT_EQ(job.multipliers[2], 1.0f);
  EXPECT_EQ(job.foveon, 1);
  EXPECT_EQ(job.highlightCorrection, 3);

  // The same job is used again, so this also shows that the earlier matrix is replaced by the
  // identity and that the highlight correction drops from 3 to 0.
  p.usingSigmaMonochrome = true;
  foveonCoreSettings(job, record.info, p);
  EXPECT_EQ(job.matrix, (Matrix3{1, 0, 0, 0, 1, 0, 0, 0, 1}));
  EXPECT_EQ(job.highlightCorrection, 0);
}

}  // namespace
