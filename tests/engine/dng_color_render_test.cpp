#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "color/dng_camera_color.h"
#include "color/dng_camera_profile.h"
#include "engine/processor_buffers.h"
#include "platform/dispatch/cpu_count.h"
#include "platform/icc/icc_profile.h"
#include "settings/qv_settings.h"
#include "tests/engine/processor_fixture.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/synthetic_dng.h"
#include "tests/support/temp_file.h"

namespace engine_test {
namespace {

using Matrix = std::array<double, 9>;

constexpr int32_t kCameraMatrixKind = 0;
constexpr int32_t kDocumentColorSpec = 17;
constexpr int32_t kDocumentCameraProfile = 19;
constexpr std::array<double, 3> kNeutral = {0.5, 1.0, 1.0 / 1.5};

const std::vector<std::array<uint16_t, 3>> kPatches = {
    {60, 60, 60}, {128, 128, 128}, {200, 200, 200}, {150, 100, 90}, {90, 140, 100}, {80, 90, 150}};
constexpr size_t kGreys = 3;

// Published D50 matrices: linear sRGB (Bradford-adapted) to linear ProPhoto, and linear
// ProPhoto to XYZ.
constexpr Matrix kSrgbToProPhoto = {0.5293, 0.3301, 0.1407, 0.0984, 0.8734,
                                    0.0282, 0.0169, 0.1177, 0.8654};
constexpr Matrix kProPhotoToXyz = {0.7977, 0.1352, 0.0313, 0.2880, 0.7119,
                                   0.0001, 0.0,    0.0,    0.8249};

Matrix inverse(const Matrix& m) {
  const double det = m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
                     m[2] * (m[3] * m[7] - m[4] * m[6]);
  return {(m[4] * m[8] - m[5] * m[7]) / det, (m[2] * m[7] - m[1] * m[8]) / det,
          (m[1] * m[5] - m[2] * m[4]) / det, (m[5] * m[6] - m[3] * m[8]) / det,
          (m[0] * m[8] - m[2] * m[6]) / det, (m[2] * m[3] - m[0] * m[5]) / det,
          (m[3] * m[7] - m[4] * m[6]) / det, (m[1] * m[6] - m[0] * m[7]) / det,
          (m[0] * m[4] - m[1] * m[3]) / det};
}

std::array<double, 3> times(const Matrix& m, const std::array<double, 3>& v) {
  return {m[0] * v[0] + m[1] * v[1] + m[2] * v[2], m[3] * v[0] + m[4] * v[1] + m[5] * v[2],
          m[6] * v[0] + m[7] * v[1] + m[8] * v[2]};
}

Matrix product(const Matrix& a, const Matrix& b) {
  Matrix m{};
  for (size_t r = 0; r < 3; ++r)
    for (size_t c = 0; c < 3; ++c)
      for (size_t k = 0; k < 3; ++k) m[3 * r + c] += a[3 * r + k] * b[3 * k + c];
  return m;
}

// weight x a + (1 - weight) x b
Matrix mix(const Matrix& a, const Matrix& b, double weight) {
  Matrix m{};
  for (size_t i = 0; i < 9; ++i) m[i] = weight * a[i] + (1 - weight) * b[i];
  return m;
}

Matrix diagonal(const std::array<double, 3>& v) { return {v[0], 0, 0, 0, v[1], 0, 0, 0, v[2]}; }

double srgb_encode_clamped(double linear) {
  linear = std::clamp(linear, 0.0, 1.0);
  return linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
}

// The profile connection space's white (D50) and its chromaticity.
constexpr std::array<double, 3> kD50 = {0.9642, 1.0, 0.8249};
constexpr std::array<double, 2> kD50xy = {0.3457, 0.3585};
// Published Bradford-adapted linear sRGB to XYZ (D50): the profile connection space's view of
// an sRGB display.
constexpr Matrix kSrgbToXyzD50 = {0.4360747, 0.3850649, 0.1430804, 0.2225045, 0.7168786,
                                  0.0606169, 0.0139322, 0.0971045, 0.7141733};

// The developed sRGB (16 bits) of a camera colour that a camera-to-XYZ (D50) matrix maps.
std::array<double, 3> developed(const Matrix& cameraToXyz, const std::array<double, 3>& camera) {
  const auto linear = times(inverse(kSrgbToXyzD50), times(cameraToXyz, camera));
  return {srgb_encode_clamped(linear[0]) * 65535, srgb_encode_clamped(linear[1]) * 65535,
          srgb_encode_clamped(linear[2]) * 65535};
}

// A camera profile of the file's own colour matrix and nothing more.
test_support::KitCameraProfile embedded_profile() {
  test_support::KitCameraProfile profile;
  profile.name = "Embedded";
  return profile;
}

class DngColorRenderTest : public ProcessorTest {
 protected:
  void SetUp() override { services_->output = icc_profile_create_srgb(); }

  // A kit-made DNG of the chart, whose sensor sees linear sRGB scaled by kNeutral; its colour
  // matrix is the given XYZ-to-camera matrix (scaled by the neutral), else the true one.
  void make_file(const std::optional<Matrix>& xyzToCamera,
                 std::optional<test_support::KitCameraProfile> profile = std::nullopt) {
    test_support::SyntheticDngOptions options;
    options.camera_profile = std::move(profile);
    options.black = 256;
    options.white = 4095;
    options.neutral = kNeutral;
    if (xyzToCamera) {
      Matrix m = *xyzToCamera;
      for (size_t i = 0; i < 9; ++i) m[i] *= kNeutral[i / 3];
      options.color_matrix = m;
    }
    file_ = std::make_unique<test_support::TempFile>(
        test_support::write_synthetic_dng(patch_chart(kPatches), options), ".dng");
  }

  void make_file(const test_support::SyntheticDngOptions& options) {
    file_ = std::make_unique<test_support::TempFile>(
        test_support::write_synthetic_dng(patch_chart(kPatches), options), ".dng");
  }

  std::shared_ptr<QVImageProcessor> prepared(int32_t kind,
                                             std::shared_ptr<DngColorSpecModel> spec = nullptr) {
    auto document = std::make_shared<FileDocument>(file_->path());
    EXPECT_EQ(document->status, 0);
    document->colorSpec =
        spec ? spec
             : QVDNGColorSpec::initWithDNGImageData(document->record.dng.dng_img_data,
                                                    document->record.samples_per_pixel,
                                                    document->record.bits_per_sample);
    EXPECT_TRUE(document->colorSpec);
    // As the application's document reads its own.
    document->cameraProfile = QVDNGCameraProfile::initWithFileAtPath(file_->path().c_str());
    settings_.setHighlightCorrection(0);
    settings_.scalars().srcProfileType = kind;
    auto p = QVImageProcessor::initWithMode(ProcessorMode::Batch, services_);
    p->setImageDocument(document);
    p->setSettings(&settings_);
    EXPECT_EQ(p->processImagePrep(true), 0);
    return p;
  }

  // The rendered centre of every patch (sRGB, 16 bits) with the given input profile kind.
  std::vector<std::array<double, 3>> render(int32_t kind) {
    auto p = prepared(kind);
    std::vector<uint16_t> out;
    EXPECT_EQ(render_source(*p, out), 0);
    EXPECT_TRUE(p->skippedStages().empty());
    const _QVImageInfo& info = p->imageDocumentInfo();
    std::vector<std::array<double, 3>> patches;
    const uint64_t y = kChartPatch / 2 - static_cast<uint64_t>(info.geometry.top_trim);
    for (size_t i = 0; i < kPatches.size(); ++i) {
      const uint64_t x =
          i * kChartPatch + kChartPatch / 2 - static_cast<uint64_t>(info.geometry.left_trim);
      const uint16_t* px = out.data() + (y * p->sourceBitmap().width + x) * 3;
      patches.push_back({double(px[0]), double(px[1]), double(px[2])});
    }
    return patches;
  }

  QVSettings settings_;
  std::unique_ptr<test_support::TempFile> file_;
};

// The colour specification maps the camera through its colour matrix: a matrix that tells the
// truth reproduces the chart, one that calls the sensor ProPhoto makes every colour as much
// more saturated as ProPhoto is wider than sRGB, while the camera matrix of kind 0 keeps the
// chart. Greys stay neutral however far the camera's neutral is from (1, 1, 1).
TEST_F(DngColorRenderTest, DocumentSpecificationMapsTheCameraThroughItsColourMatrix) {
  const Matrix xyzToSrgb = {3.2406, -1.5372, -0.4986, -0.9689, 1.8758,
                            0.0415, 0.0557,  -0.2040, 1.0570};
  struct Case {
    const char* name;
    Matrix xyzToCamera;
    Matrix cameraToSrgb;  // what the chart's linear sRGB values should become
  };
  const Matrix identity = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  for (const Case& c :
       {Case{"sRGB camera", xyzToSrgb, identity},
        Case{"ProPhoto camera", inverse(kProPhotoToXyz), inverse(kSrgbToProPhoto)}}) {
    make_file(c.xyzToCamera);
    const auto dng = render(kDocumentColorSpec);
    const auto plain = render(kCameraMatrixKind);
    for (size_t i = 0; i < kPatches.size(); ++i) {
      std::array<double, 3> linear;
      for (int k = 0; k < 3; ++k) linear[k] = test_support::srgb_to_linear(kPatches[i][k] / 255.0);
      const std::array<double, 3> want = times(c.cameraToSrgb, linear);
      for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(dng[i][k], srgb_encode_clamped(want[k]) * 65535, 2.5 * 257)
            << c.name << " patch " << i << " channel " << k;
      const auto [low, high] = std::minmax({dng[i][0], dng[i][1], dng[i][2]});
      if (i < kGreys) {
        EXPECT_LT(high - low, 0.01 * high) << c.name << " grey " << i;
      } else if (c.cameraToSrgb != identity) {
        const auto [plainLow, plainHigh] = std::minmax({plain[i][0], plain[i][1], plain[i][2]});
        EXPECT_GT(high - low, 1.3 * (plainHigh - plainLow)) << c.name << " patch " << i;
      }
    }
  }
}

// A DNG carrying its own camera profile develops through it: the profile holds the file's
// colour matrix, so without its tone curve it renders the colours the file's colour
// specification gives; with the tone curve greys stay grey and gain contrast.
TEST_F(DngColorRenderTest, EmbeddedCameraProfileDevelopsLikeTheFilesSpecification) {
  make_file(std::nullopt, embedded_profile());
  settings_.setUseEmbeddedToneCurve(false);
  const auto profile = render(kDocumentCameraProfile);
  const auto spec = render(kDocumentColorSpec);
  for (size_t i = 0; i < kPatches.size(); ++i)
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(profile[i][k], spec[i][k], 1.5 * 257) << "patch " << i << " channel " << k;

  settings_.setUseEmbeddedToneCurve(true);
  const auto toned = render(kDocumentCameraProfile);
  for (size_t i = 0; i < kGreys; ++i) {
    const auto [low, high] = std::minmax({toned[i][0], toned[i][1], toned[i][2]});
    EXPECT_LT(high - low, 0.01 * high) << "grey " << i;
  }
  EXPECT_LT(toned[0][1], profile[0][1] - 257);  // dark grey darker
  EXPECT_GT(toned[2][1], profile[2][1] + 257);  // light grey lighter
}

// A LinearRaw DNG as a converter writes one from a chart image: its colour matrix is the
// D50-adapted XYZ to linear sRGB matrix and its white as shot is D50, so its tags say its
// samples are linear sRGB. Its own colour gives back the chart's codes.
TEST_F(DngColorRenderTest, LinearRawThatSaysItHoldsLinearSrgbGivesBackItsChart) {
  test_support::SyntheticDngOptions options;
  options.linear_raw = true;
  options.illuminant = 0;  // unknown, as such converters write it
  options.color_matrix = inverse(kSrgbToXyzD50);
  options.as_shot_white_xy = kD50xy;
  make_file(options);
  const auto dng = render(kDocumentColorSpec);
  for (size_t i = 0; i < kPatches.size(); ++i)
    for (size_t k = 0; k < 3; ++k)
      EXPECT_NEAR(dng[i][k], kPatches[i][k] * 257.0, 2 * 257) << "patch " << i << " channel " << k;
}

// A CFA DNG with both calibrations, camera calibrations, an analog balance and forward matrices,
// its neutral as shot that of D50: the file's colour matrices and its camera profile develop it
// as the DNG colour rules give by hand. XYZ to camera is analog balance x calibration x colour
// matrix, calibrations weighted by inverse temperature between light A (2850 K) and D65
// (6500 K); the colour matrix route inverts it (scaled so the camera white reaches the D50
// white), the camera profile maps the balanced reference camera through the forward matrix.
TEST_F(DngColorRenderTest, BothCalibrationsDevelopAsTheDngColourRulesGive) {
  constexpr double kStandardA = 2850, kD65Temperature = 6500;
  constexpr double kD50Temperature = 5003;  // D50's correlated colour temperature
  // Colour matrices scaled so that D50 gives a largest camera value of 1, as stored.
  const Matrix cm1 = {0.8334, -0.3994, 0.0248, -0.3133, 1.1609, 0.1712, -0.0406, 0.1360, 0.6451};
  const Matrix cm2 = {0.7221, -0.2598, -0.0511, -0.4120, 1.2606, 0.1657, -0.0936, 0.2105, 0.6103};
  const Matrix cc1 = {1.0500, 0.0200, 0, 0, 1, 0, 0, -0.0100, 0.9500};
  const Matrix cc2 = {0.9700, 0, 0.0100, 0, 1, 0, 0.0200, 0, 1.0400};
  const std::array<double, 3> ab = {1.1, 1.0, 0.9};
  // Forward matrices whose rows sum to the D50 white.
  const Matrix fm1 = {0.4002, 0.4688, 0.0952, 0.0321, 0.9928, -0.0249, -0.0023, -0.4517, 1.2789};
  const Matrix fm2 = {0.4361, 0.3851, 0.1430, 0.2225, 0.7169, 0.0606, 0.0139, 0.0971, 0.7139};

  const double w =
      (1 / kD50Temperature - 1 / kD65Temperature) / (1 / kStandardA - 1 / kD65Temperature);
  const Matrix calibration = product(diagonal(ab), mix(cc1, cc2, w));
  const Matrix xyzToCamera = product(calibration, mix(cm1, cm2, w));
  std::array<double, 3> white = times(xyzToCamera, kD50);
  const double largest = std::max({white[0], white[1], white[2]});
  for (double& v : white) v /= largest;
  // The white is D50 itself, so no adaptation: the matrix only scales to the camera white.
  Matrix pcsToCamera = xyzToCamera;
  for (double& v : pcsToCamera) v /= largest;
  const Matrix matrixRoute = inverse(pcsToCamera);
  const std::array<double, 3> referenceWhite = times(inverse(calibration), white);
  const Matrix profileRoute =
      product(product(mix(fm1, fm2, w), inverse(diagonal(referenceWhite))), inverse(calibration));

  test_support::SyntheticDngOptions options;
  options.black = 256;
  options.white = 4095;
  options.neutral = white;
  options.illuminant = 17;
  options.illuminant2 = 21;
  options.color_matrix = cm1;
  options.color_matrix2 = cm2;
  options.camera_calibration1 = cc1;
  options.camera_calibration2 = cc2;
  options.analog_balance = ab;
  options.forward_matrix1 = fm1;
  options.forward_matrix2 = fm2;
  options.camera_profile = embedded_profile();
  make_file(options);
  settings_.setUseEmbeddedToneCurve(false);
  for (const auto& [kind, route] : {std::pair{kDocumentColorSpec, matrixRoute},
                                    std::pair{kDocumentCameraProfile, profileRoute}}) {
    const auto dng = render(kind);
    for (size_t i = 0; i < kPatches.size(); ++i) {
      std::array<double, 3> camera;
      for (size_t k = 0; k < 3; ++k)
        camera[k] = white[k] * test_support::srgb_to_linear(kPatches[i][k] / 255.0);
      const auto want = developed(route, camera);
      for (size_t k = 0; k < 3; ++k)
        EXPECT_NEAR(dng[i][k], want[k], 257)
            << "kind " << kind << " patch " << i << " channel " << k;
    }
  }
}

TEST_F(DngColorRenderTest, SameImageOnOneAndEightThreads) {
  make_file(inverse(kProPhotoToXyz), embedded_profile());
  for (int32_t kind : {kDocumentColorSpec, kDocumentCameraProfile}) {
    std::vector<uint16_t> images[2];
    for (int index : {0, 1}) {
      dispatch::ScopedCpuCount count(index == 0 ? 1 : 8);
      auto p = prepared(kind);
      ASSERT_EQ(render_source(*p, images[index]), 0);
    }
    EXPECT_EQ(images[0], images[1]) << "kind " << kind;
  }
}

TEST_F(DngColorRenderTest, MultipliersAreDividedOutOfTheSpecificationsMatrix) {
  make_file(std::nullopt);
  auto fake = std::make_shared<FakeColorSpec>();
  // Swaps camera red and blue on the way to RIMM.
  fake->rimm = {0, 0, 1, 0, 1, 0, 1, 0, 0};
  auto p = prepared(kDocumentColorSpec, fake);
  std::vector<uint16_t> out;
  ASSERT_EQ(render_source(*p, out), 0);
  ASSERT_EQ(fake->asked.size(), 1u);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(fake->asked[0][c], kNeutral[c], 1e-6) << c;
  // The matrix takes the balance out again, so the swap sees the camera's own response to
  // grey, (0.5, 1, 0.67) in linear light: green first, then the camera's blue, then its red.
  const uint64_t x = kChartPatch + kChartPatch / 2, y = kChartPatch / 2;
  const uint16_t* grey = out.data() + (y * p->sourceBitmap().width + x) * 3;
  EXPECT_GT(grey[1], grey[0] * 1.05);
  EXPECT_GT(grey[0], grey[2] * 1.05);
}

TEST_F(DngColorRenderTest, SpecificationThatCannotAnswerFailsTheRender) {
  struct Case {
    const char* name;
    std::optional<Matrix> xyzToCamera;
    bool fake;
  };
  for (const Case& c : {Case{"singular matrix", Matrix{1, 2, 3, 2, 4, 6, 0, 1, 1}, false},
                        Case{"zero matrix", Matrix{0, 0, 0, 0, 0, 0, 0, 0, 0}, false},
                        Case{"refusing specification", std::nullopt, true}}) {
    make_file(c.xyzToCamera);
    auto fake = std::make_shared<FakeColorSpec>();
    fake->answers = false;
    auto p = prepared(kDocumentColorSpec, c.fake ? fake : nullptr);
    auto job = std::make_shared<FakeJob>();
    p->setProcessingJob(job);
    const QVBitmap source = p->sourceBitmap();
    std::vector<uint16_t> out(source.width * source.height * 3, 7);
    EXPECT_EQ(
        p->processImage(source, rgb48Bitmap(out.data(), source.width, source.height), true, true),
        -1)
        << c.name;
    ASSERT_FALSE(job->statuses.empty()) << c.name;
    EXPECT_EQ(job->statuses.back(),
              (JobStatus{"DNG color specification failed (Error -1).", 0.0, true}))
        << c.name;
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint16_t v) { return v == 7; })) << c.name;
  }
}

// Without an application, the engine's look-up of a camera's specification reads the user's
// DNG Color Defaults.
TEST_F(DngColorRenderTest, CameraDefaultComesFromTheUsersDngColorDefaults) {
  make_file(std::nullopt);
  const char* before = std::getenv("XDG_DATA_HOME");
  const std::string kept = before ? before : "";
  test_support::ScratchDir data;
  ::setenv("XDG_DATA_HOME", data.path().c_str(), 1);
  QVDNGColorSpec::getDefaultDNGColorSpecForCamera("", true);
  FileDocument document(file_->path());
  auto spec = QVDNGColorSpec::initWithDNGImageData(document.record.dng.dng_img_data, 1, 16);
  ASSERT_TRUE(spec && spec->uniqueCameraModel());
  ProcessorServices services;
  EXPECT_FALSE(services.defaultDNGColorSpecForCamera(*spec->uniqueCameraModel()));
  ASSERT_TRUE(spec->saveAsUserDefault());
  const auto found = std::dynamic_pointer_cast<QVDNGColorSpec>(
      services.defaultDNGColorSpecForCamera(*spec->uniqueCameraModel()));
  ASSERT_TRUE(found);
  EXPECT_EQ(found->storeToDictionary(), spec->storeToDictionary());
  QVDNGColorSpec::getDefaultDNGColorSpecForCamera("", true);
  if (before) {
    ::setenv("XDG_DATA_HOME", kept.c_str(), 1);
  } else {
    ::unsetenv("XDG_DATA_HOME");
  }
}

}  // namespace
}  // namespace engine_test
