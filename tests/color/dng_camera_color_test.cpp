/*
 * Tests the colour specification of a DNG camera from its tags, through its white point and matrix
 * answers, to the property lists that keep it on disk. Most cases use a made-up camera that sees
 * like linear sRGB, because its right answers are known in advance. Specifications are built from
 * tags or from a dictionary, asked for neutrals, temperatures and matrices, and stored again. The
 * last group looks up defaults by camera name in a user folder and a shipped folder; a cache
 * shared by the whole process sits in front of both, so it is emptied around each test.
 */
#include "color/dng_camera_color.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "color/dng_color_defaults_writer.h"
#include "platform/foundation/property_list.h"
#include "rawdecoder/record/dng_image_data.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using foundation::PlistArray;
using foundation::PlistDictionary;
using foundation::PlistValue;

// XYZ to linear sRGB in ten-thousandths, as a DNG ColorMatrix would carry it.
constexpr int32_t kXyzToSrgb[9] = {32406, -15372, -4986, -9689, 18758, 415, 557, -2040, 10570};
// Linear ProPhoto from linear sRGB (both D50-based, Bradford), as published.
constexpr double kSrgbToProPhoto[3][3] = {
    {0.5293, 0.3301, 0.1407}, {0.0984, 0.8734, 0.0282}, {0.0169, 0.1177, 0.8654}};

// DNG tag values of a camera that sees like linear sRGB under D65.
struct SrgbCameraTags {
  // The record points at the arrays beside it, so this struct must stay in place and alive while a
  // specification is made from it; a copy would still point into the original.
  _DNG_ImageData data{};
  _TIFFSRational matrix[9];
  _TIFFRational balance[3] = {{1, 1}, {3, 0}, {1, 1}};  // green's zero denominator: kept at 1
  char model[16] = "Test Camera";
  SrgbCameraTags() {
    // The tags are signed rationals, so 32406 over 10000 stands for 3.2406.
    for (int i = 0; i < 9; ++i) matrix[i] = {kXyzToSrgb[i], 10000};
    data.unique_camera_model = model;
    // 21 is the EXIF code for D65, the light under which the matrix below applies.
    data.calibration_illuminant1 = 21;
    data.color_matrix1 = matrix;
    data.analog_balance = balance;
    data.baseline_exposure = {-1, 2};
    data.baseline_noise = {5, 0};  // kept at 1
    data.bayer_green_split = 250;
  }
};

// The tags are gone when this returns, so the specification has to hold its own copies of the name
// and the matrices.
std::shared_ptr<QVDNGColorSpec> srgb_camera() {
  SrgbCameraTags tags;
  return QVDNGColorSpec::initWithDNGImageData(&tags.data, 1, 16);
}

TEST(QVDNGColorSpecTest, TagsOfAnSrgbCameraAnswerD65AndItsProPhotoMatrix) {
  SrgbCameraTags tags;
  auto spec = QVDNGColorSpec::initWithDNGImageData(&tags.data, 1, 16);
  ASSERT_TRUE(spec);
  EXPECT_EQ(spec->uniqueCameraModel(), "Test Camera");
  EXPECT_EQ(spec->calibrationIlluminant1(), 21);
  EXPECT_TRUE(spec->hasColorMatrix1());
  EXPECT_FALSE(spec->hasColorMatrix2());
  EXPECT_FALSE(spec->hasCameraCalibration1());
  double r, g, b;
  spec->getAnalogBalanceRed(&r, &g, &b);
  EXPECT_EQ(r, 1.0);
  // Green was given as 3 over 0; the zero denominator leaves the default of 1 instead of dividing.
  EXPECT_EQ(g, 1.0);
  EXPECT_FLOAT_EQ(spec->baselineExposure(), -0.5f);
  EXPECT_EQ(spec->bayerGreenSplit(), 250u);
  double m[3][3];
  spec->colorMatrix1(m);
  EXPECT_FLOAT_EQ(static_cast<float>(m[0][0]), 3.2406f);
  spec->colorMatrix2(m);
  // A matrix the tags did not carry reads as zeros, not as the identity.
  EXPECT_EQ(m[1][1], 0.0);

  double temperature, tint;
  // Equal channels mean the light is sRGB's own white, D65.
  ASSERT_TRUE(spec->getTempAndTintForRed(1, 1, 1, &temperature, &tint));
  EXPECT_NEAR(temperature, 6504, 10);  // D65's correlated colour temperature
  // The reverse question, fed with the answers just received, must return the neutral that was
  // asked about.
  ASSERT_TRUE(spec->getWhiteRGBForTemp(temperature, tint, &r, &g, &b));
  EXPECT_NEAR(r, 1, 1e-4);
  EXPECT_NEAR(g, 1, 1e-4);
  EXPECT_NEAR(b, 1, 1e-4);
  // The chromaticity of D65 to four decimals; that rounding is why the tolerance is wider than
  // above.
  ASSERT_TRUE(spec->getWhiteRGBFor_x(0.3127, 0.3290, &r, &g, &b));
  EXPECT_NEAR(r, 1, 2e-3);
  EXPECT_NEAR(b, 1, 2e-3);
  ASSERT_TRUE(spec->getWhiteRGBForTemp(2850, 0, &r, &g, &b));
  EXPECT_GT(r, b * 2);  // tungsten light is red to this camera

  // Under its own white this camera is linear sRGB, so its matrix to RIMM must be the published
  // sRGB to ProPhoto one.
  ASSERT_TRUE(spec->getCameraToRIMM(m, 1, 1, 1));
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(m[i][j], kSrgbToProPhoto[i][j], 3e-3) << i << j;
  // Any neutral becomes equal RIMM components.
  ASSERT_TRUE(spec->getWhiteRGBForTemp(3500, 8, &r, &g, &b));
  ASSERT_TRUE(spec->getCameraToRIMM(m, r, g, b));
  // A row applied to the neutral gives one RIMM component; all three have to be 1 whatever light
  // the neutral came from.
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(m[i][0] * r + m[i][1] * g + m[i][2] * b, 1.0, 1e-6);
}

// The profile's questions agree with one another: a temperature and tint come back from the
// neutral they give, the white point of a neutral gives that neutral back, and the RIMM matrix
// is the PCS matrix taken into ProPhoto.
TEST(QVDNGColorProfileTest, WhitePointQuestionsAgreeWithEachOther) {
  QV_DNGColorProfile profile;
  profile.setCalibrationIlluminant1(21);
  const double identity[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  // With the identity as its matrix the camera's channels are simply X, Y and Z, which leaves the
  // white point arithmetic as the thing under test.
  ASSERT_TRUE(profile.setColorMatrix1(identity));
  double m[3][3];
  ASSERT_TRUE(profile.getCameraToRIMM(m, 1, 1, 1));
  // For the neutral 1, 1, 1 a row's sum is the RIMM value of white.
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(m[i][0] + m[i][1] + m[i][2], 1.0, 1e-6) << i;

  double r, g, b, temperature, tint;
  ASSERT_TRUE(profile.getWhiteRGBForTemp(4200, 12, &r, &g, &b));
  ASSERT_TRUE(profile.getTempAndTintForRed(r, g, b, &temperature, &tint));
  EXPECT_NEAR(temperature, 4200, 5);
  EXPECT_NEAR(tint, 12, 0.5);
  double x, y, r2, g2, b2;
  ASSERT_TRUE(profile.getWhiteXYForRed(r, g, b, &x, &y));
  ASSERT_TRUE(profile.getWhiteRGBFor_x(x, y, &r2, &g2, &b2));
  // Neutrals are compared as ratios to green, since their overall scale carries no colour.
  EXPECT_NEAR(r2 / g2, r / g, 1e-6);
  EXPECT_NEAR(b2 / g2, b / g, 1e-6);

  // ProPhoto's matrix to the PCS; the RIMM matrix is its inverse times the PCS matrix.
  const double p[3][3] = {{0.7977, 0.1352, 0.0313}, {0.2880, 0.7119, 0.0001}, {0.0, 0.0, 0.8249}};
  double pcs[3][3];
  ASSERT_TRUE(profile.getCameraToPCS(pcs, r, g, b));
  ASSERT_TRUE(profile.getCameraToRIMM(m, r, g, b));
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      // Multiplies the RIMM matrix by ProPhoto's matrix and expects the PCS matrix back, which
      // avoids inverting anything in the test.
      const double back = p[i][0] * m[0][j] + p[i][1] * m[1][j] + p[i][2] * m[2][j];
      EXPECT_NEAR(back, pcs[i][j], 1e-6) << i << j;
    }
}

TEST(QVDNGColorSpecTest, DngWithoutUniqueCameraModelGivesNoModelName) {
  SrgbCameraTags tags;
  tags.data.unique_camera_model = nullptr;
  auto spec = QVDNGColorSpec::initWithDNGImageData(&tags.data, 3, 16);
  ASSERT_TRUE(spec);
  EXPECT_FALSE(spec->uniqueCameraModel());
  // A missing name is no value rather than an empty string, and its key stays out of the stored
  // dictionary.
  EXPECT_FALSE(spec->storeToDictionary().contains("UniqueCameraModel"));
}

TEST(QVDNGColorSpecTest, AnalogBalanceChangesLaterAnswers) {
  auto spec = srgb_camera();
  double before[3], after[3];
  ASSERT_TRUE(spec->getWhiteRGBForTemp(5000, 0, &before[0], &before[1], &before[2]));
  spec->setAnalogBalanceRed(1.0f, 0.5f, 1.0f);
  ASSERT_TRUE(spec->getWhiteRGBForTemp(5000, 0, &after[0], &after[1], &after[2]));
  // Halving green's balance must halve green against red. The ratio is used so that any scaling of
  // the whole neutral drops out.
  EXPECT_NEAR(after[1] / after[0], 0.5 * before[1] / before[0], 1e-6);
}

TEST(QVDNGColorSpecTest, WithoutUsableMatricesTheAnswersAreFixedAndFinite) {
  struct Case {
    const char* name;
    bool matrix1, matrix2, zero;
    bool answered;
  };
  // Having no matrix at all counts as answered with the fixed values. A zero matrix, or matrix 2
  // without matrix 1, gives the same values but reports false.
  for (const Case& c :
       {Case{"none", false, false, false, true}, Case{"zero matrix 1", true, false, true, false},
        Case{"matrix 2 alone", false, true, false, false}}) {
    SrgbCameraTags tags;
    _TIFFSRational zero[9] = {};
    // The denominators must be 1: an entry of 0 over 0 would already stop the specification from
    // being made, as the end of this test shows.
    for (auto& z : zero) z = {0, 1};
    tags.data.color_matrix1 = c.matrix1 ? (c.zero ? zero : tags.matrix) : nullptr;
    tags.data.calibration_illuminant2 = 17;
    tags.data.color_matrix2 = c.matrix2 ? tags.matrix : nullptr;
    auto spec = QVDNGColorSpec::initWithDNGImageData(&tags.data, 3, 16);
    ASSERT_TRUE(spec) << c.name;
    // The starting values differ from the expected ones, so the checks prove that the outputs are
    // written even when the call returns false.
    double temperature = 0, tint = 1, r = 0, g = 0, b = 0, m[3][3];
    EXPECT_EQ(spec->getTempAndTintForRed(0.5, 1, 0.7, &temperature, &tint), c.answered) << c.name;
    EXPECT_EQ(temperature, 5500.0);
    EXPECT_EQ(tint, 0.0);
    EXPECT_EQ(spec->getWhiteRGBForTemp(4000, 5, &r, &g, &b), c.answered) << c.name;
    EXPECT_TRUE(r == 1.0 && g == 1.0 && b == 1.0) << c.name;
    EXPECT_EQ(spec->getWhiteRGBFor_x(0.4, 0.4, &r, &g, &b), c.answered) << c.name;
    EXPECT_TRUE(r == 1.0 && g == 1.0 && b == 1.0) << c.name;
    EXPECT_EQ(spec->getCameraToRIMM(m, 0.5, 1, 0.7), c.answered) << c.name;
    // The fixed matrix is the identity, whatever neutral was passed.
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) EXPECT_EQ(m[i][j], i == j ? 1.0 : 0.0) << c.name;
  }
  // A calibration too large to keep to four decimals makes no specification.
  SrgbCameraTags tags;
  _TIFFSRational huge[9] = {};
  for (auto& h : huge) h = {0, 1};
  // The largest 32-bit numerator over 1; the other eight entries are valid zeros, so this one
  // alone causes the refusal.
  huge[0] = {2147483647, 1};
  tags.data.camera_calibration1 = huge;
  EXPECT_FALSE(QVDNGColorSpec::initWithDNGImageData(&tags.data, 3, 16));
  // So is a colour matrix entry with a zero denominator (an infinite or undefined value).
  for (const _TIFFSRational bad : {_TIFFSRational{1, 0}, _TIFFSRational{0, 0}}) {
    SrgbCameraTags broken;
    broken.matrix[4] = bad;
    EXPECT_FALSE(QVDNGColorSpec::initWithDNGImageData(&broken.data, 3, 16)) << bad.numerator;
  }
  EXPECT_FALSE(QVDNGColorSpec::initWithDNGImageData(nullptr, 3, 16));
}

TEST(QVDNGColorSpecTest, OnlyCalibrationsThatAreNotTheIdentityTakePart) {
  // The stored form of the sRGB camera has no calibration and no second matrix, so each addition
  // below can be judged alone.
  PlistDictionary base = srgb_camera()->storeToDictionary();
  const PlistArray identity = {1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0};
  PlistArray boosted = identity;
  boosted[0] = 1.25;

  PlistDictionary withIdentity = base;
  withIdentity["CameraCalibration1"] = identity;
  auto plain = QVDNGColorSpec::initWithDictionary(withIdentity);
  ASSERT_TRUE(plain);
  // An identity calibration changes nothing, so it is treated as absent and is not stored again.
  EXPECT_FALSE(plain->hasCameraCalibration1());
  EXPECT_FALSE(plain->storeToDictionary().contains("CameraCalibration1"));

  PlistDictionary withBoost = base;
  withBoost["CameraCalibration1"] = boosted;
  auto calibrated = QVDNGColorSpec::initWithDictionary(withBoost);
  ASSERT_TRUE(calibrated);
  EXPECT_TRUE(calibrated->hasCameraCalibration1());
  EXPECT_TRUE(calibrated->storeToDictionary().contains("CameraCalibration1"));
  double r0, g0, b0, r1, g1, b1;
  ASSERT_TRUE(plain->getWhiteRGBForTemp(6500, 0, &r0, &g0, &b0));
  ASSERT_TRUE(calibrated->getWhiteRGBForTemp(6500, 0, &r1, &g1, &b1));
  // The calibration multiplies the first camera channel by 1.25, and red against green must rise
  // by the same factor.
  EXPECT_NEAR(r1 / g1, 1.25 * r0 / g0, 1e-3);

  // Illuminant 2 of 0 keeps matrix 2 out of the answers but in the file.
  PlistDictionary second = base;
  // No second illuminant is set yet, so it stays 0.
  second["ColorMatrix2"] = PlistArray{1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0};
  auto unused = QVDNGColorSpec::initWithDictionary(second);
  ASSERT_TRUE(unused);
  EXPECT_TRUE(unused->storeToDictionary().contains("ColorMatrix2"));
  ASSERT_TRUE(unused->getWhiteRGBForTemp(3000, 0, &r1, &g1, &b1));
  ASSERT_TRUE(plain->getWhiteRGBForTemp(3000, 0, &r0, &g0, &b0));
  // Compared exactly: an unused matrix must not enter the arithmetic at all.
  EXPECT_EQ(r0, r1);
  EXPECT_EQ(b0, b1);
  // 17 is the EXIF code for standard light A, about 2856 K, so at 3000 K the second matrix has a
  // strong say in the answer.
  second["CalibrationIlluminant2"] = 17;
  auto used = QVDNGColorSpec::initWithDictionary(second);
  ASSERT_TRUE(used);
  ASSERT_TRUE(used->getWhiteRGBForTemp(3000, 0, &r1, &g1, &b1));
  EXPECT_GT(std::fabs(b1 - b0), 0.01);
}

TEST(QVDNGColorSpecTest, DictionaryKeepsOnlyValuesThatDifferAndRejectsMalformedOnes) {
  EXPECT_TRUE(QVDNGColorSpec().storeToDictionary().empty());
  QVDNGColorSpec empty;
  ASSERT_TRUE(empty.loadFromDictionary({}));
  EXPECT_TRUE(empty.storeToDictionary().empty());

  const PlistDictionary stored = srgb_camera()->storeToDictionary();
  // The analog balance and the baseline noise came out at their default of 1, so neither is
  // stored.
  EXPECT_EQ(stored.size(), 5u);  // model, illuminant 1, matrix 1, exposure, green split
  auto again = QVDNGColorSpec::initWithDictionary(stored);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->storeToDictionary(), stored);

  // 2.9 is cut to 2, not rounded to 3. NaN is unequal to everything, the default included, so it
  // counts as different and is stored.
  PlistDictionary split = {{"BayerGreenSplit", 2.9}, {"BaselineNoise", NAN}};
  QVDNGColorSpec reader;
  ASSERT_TRUE(reader.loadFromDictionary(split));
  EXPECT_EQ(reader.bayerGreenSplit(), 2u);
  EXPECT_TRUE(reader.storeToDictionary().contains("BaselineNoise"));

  const PlistArray shortMatrix = {1.0, 0.0, 0.0};
  // One fault per dictionary: too few numbers, text in place of numbers, 70000 where the limit of
  // 16 bits is 65535, a number as the name, and text as the exposure.
  for (const PlistDictionary& bad :
       {PlistDictionary{{"ColorMatrix1", shortMatrix}},
        PlistDictionary{{"ColorMatrix1", PlistArray(9, PlistValue("x"))}},
        PlistDictionary{{"CalibrationIlluminant1", 70000}},
        PlistDictionary{{"UniqueCameraModel", 3}}, PlistDictionary{{"BaselineExposure", "one"}}})
    EXPECT_FALSE(QVDNGColorSpec::initWithDictionary(bad)) << bad.begin()->first;
}

// Gives each test its own user and shipped folders through environment variables, which have to be
// set before the first lookup.
class DefaultColorSpecTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("XDG_DATA_HOME", (scratch_ / "data").c_str(), 1);
    ::setenv("OR_RESOURCES_DIR", (scratch_ / "resources").c_str(), 1);
    fs::create_directories(scratch_ / "data");
    fs::create_directories(shipped());
    // Asking for another name empties the cache, so no specification found by an earlier test can
    // answer here.
    QVDNGColorSpec::getDefaultDNGColorSpecForCamera("", true);
  }
  // Emptied again because the scratch folder, and the files behind any cached answer, go away with
  // the fixture.
  void TearDown() override { QVDNGColorSpec::getDefaultDNGColorSpecForCamera("", true); }
  fs::path shipped() const { return scratch_ / "resources" / "DNG Color Defaults"; }
  fs::path user() const { return scratch_ / "data" / "Ostravel Rezaruvav" / "DNG Color Defaults"; }

  test_support::ScratchDir scratch_;
};

TEST_F(DefaultColorSpecTest, UserFileWinsOverTheShippedOneUntilItIsDeleted) {
  auto spec = srgb_camera();
  ASSERT_TRUE(spec->saveToFile(shipped() / "Test Camera.plist"));
  EXPECT_TRUE(QVDNGColorSpec::hasDefaultDNGColorSpecForCamera("Test Camera"));
  EXPECT_FALSE(QVDNGColorSpec::hasDefaultDNGColorSpecForCamera("Other Camera"));
  auto found = QVDNGColorSpec::getDefaultDNGColorSpecForCamera("Test Camera", false);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->storeToDictionary(), spec->storeToDictionary());
  // The same object comes back, which shows that the second lookup is served from the cache.
  EXPECT_EQ(QVDNGColorSpec::getDefaultDNGColorSpecForCamera("Test Camera", false), found);
  // With true only the user's own file counts, and so far there is just the shipped one.
  EXPECT_FALSE(QVDNGColorSpec::getDefaultDNGColorSpecForCamera("Test Camera", true));

  spec->setAnalogBalanceRed(1.0f, 0.8f, 1.0f);
  // The file name comes from the camera name inside the specification, so no path is passed.
  ASSERT_TRUE(spec->saveAsUserDefault());
  ASSERT_TRUE(fs::is_regular_file(user() / "Test Camera.plist"));
  // The shipped version was found before; the newly saved user file has to replace it in the
  // answer.
  auto mine = QVDNGColorSpec::getDefaultDNGColorSpecForCamera("Test Camera", false);
  ASSERT_TRUE(mine);
  double r, g, b;
  mine->getAnalogBalanceRed(&r, &g, &b);
  EXPECT_FLOAT_EQ(static_cast<float>(g), 0.8f);
  // Another camera empties the cache.
  EXPECT_FALSE(QVDNGColorSpec::getDefaultDNGColorSpecForCamera("Other Camera", false));

  QVDNGColorSpec::deleteUserDefaultDNGColorSpecForCamera("Test Camera");
  EXPECT_FALSE(fs::exists(user() / "Test Camera.plist"));
  // With the user file gone the lookup falls through to the shipped one, whose green balance is
  // still 1.
  auto back = QVDNGColorSpec::getDefaultDNGColorSpecForCamera("Test Camera", false);
  ASSERT_TRUE(back);
  back->getAnalogBalanceRed(&r, &g, &b);
  EXPECT_EQ(g, 1.0);
  EXPECT_TRUE(fs::exists(shipped() / "Test Camera.plist"));
}

TEST_F(DefaultColorSpecTest, UnreadableFilesAndUnusableNamesFindNothing) {
  // A user file that does not parse hides the shipped one.
  ASSERT_TRUE(srgb_camera()->saveToFile(shipped() / "Test Camera.plist"));
  fs::create_directories(user());
  { std::ofstream(user() / "Test Camera.plist") << "not a property list"; }
  // The first question looks just for a file, while the second has to parse it, so the two may
  // differ.
  EXPECT_TRUE(QVDNGColorSpec::hasDefaultDNGColorSpecForCamera("Test Camera"));
  EXPECT_FALSE(QVDNGColorSpec::getDefaultDNGColorSpecForCamera("Test Camera", false));
  // The name becomes part of a path, so an empty one, the parent folder and one with a slash are
  // turned down before they can reach another place.
  for (const char* name : {"", "..", "a/b"}) {
    EXPECT_FALSE(QVDNGColorSpec::hasDefaultDNGColorSpecForCamera(name)) << name;
    EXPECT_FALSE(QVDNGColorSpec::getDefaultDNGColorSpecForCamera(name, false)) << name;
  }
  QVDNGColorSpec nameless;
  // Without a camera name there is no file name to save under.
  EXPECT_FALSE(nameless.saveAsUserDefault());
}

TEST_F(DefaultColorSpecTest, ShippedDefaultsFromTheCameraTableAnswerItsThreeColourCameras) {
  CameraColorEntry srgb;
  srgb.maker = "Test";
  srgb.model = "Camera";
  srgb.black = 128;
  for (size_t i = 0; i < 9; ++i) srgb.xyzToCamera[i] = kXyzToSrgb[i] / 10000.0;
  // Copied before the white level is set, and its black level goes back to 0. The four-colour
  // camera is copied after, so it differs from the first in name and colour count alone.
  CameraColorEntry levelless = srgb;
  levelless.model = "Levelless";
  levelless.black = 0;
  levelless.white = 0;
  srgb.white = 4000;
  CameraColorEntry four = srgb;
  four.model = "Four";
  four.colors = 4;
  ASSERT_TRUE(writeDngColorDefaults(shipped(), {srgb, levelless, four}));
  // A four-colour camera is passed over without making the whole write fail.
  EXPECT_FALSE(fs::exists(shipped() / "Test Four.plist"));

  // The camera's default answers like the DNG tags of the same camera.
  const auto found = QVDNGColorSpec::getDefaultDNGColorSpecForCamera("Test Camera", false);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->uniqueCameraModel(), "Test Camera");
  EXPECT_EQ(found->calibrationIlluminant1(), 21);
  double fromTable[3][3], fromTags[3][3];
  // The table stores the matrix divided by 10000 and the tags hold it as rationals; both routes
  // must end in the same matrix.
  ASSERT_TRUE(found->getCameraToRIMM(fromTable, 1, 1, 1));
  ASSERT_TRUE(srgb_camera()->getCameraToRIMM(fromTags, 1, 1, 1));
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(fromTable[i][j], fromTags[i][j], 1e-5);

  // Lists the level keys a file holds as text. A file that cannot be read gives a word of its own,
  // so it is not mistaken for a file without levels.
  const auto levels = [&](const char* file) {
    const auto list = foundation::read_property_list(shipped() / file);
    const PlistDictionary* d = list ? list->as_dictionary() : nullptr;
    if (!d) return std::string("unreadable");
    std::string keys;
    for (const char* key : {"BlackLevel", "WhiteLevel"})
      if (const auto it = d->find(key); it != d->end())
        keys += std::string(key) + "=" + std::to_string(it->second.to_integer().value_or(-1)) + " ";
    return keys;
  };
  EXPECT_EQ(levels("Test Camera.plist"), "BlackLevel=128 WhiteLevel=4000 ");
  // Levels of 0 are left out of the file instead of being stored as zeros.
  EXPECT_EQ(levels("Test Levelless.plist"), "");
}

}  // namespace
