/*
 * Checks the QVSettings record from outside: its initial values, the profile slots and the kind
 * numbers that go with them, white balance resets, curve checks, and the lens and DNG attachments.
 * Records get their profiles and send their alerts through a FakeSettingsServices, whose alert log
 * the attachment tests read back. Records made within one RecordTest share that object. The last
 * test instead swaps the services installed for the whole process and has to put the earlier ones
 * back.
 */
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <variant>

#include <gtest/gtest.h>

#include "settings/qv_settings.h"
#include "tests/settings/fake_settings_services.h"

namespace {

using settings_test::FakeSettingsServices;
using settings_test::make_profile;

// Reads a field through the member pointer in the field table and widens it to double, so flags,
// whole numbers and floats can share one table of expected values. An unknown name fails here and
// yields NaN, which equals nothing, so the caller's comparison fails as well.
double scalar_value(const QVSettings& settings, std::string_view name) {
  const ScalarField* field = findScalarField(name);
  EXPECT_NE(field, nullptr) << name;
  if (!field) return std::nan("");
  return std::visit([&](auto member) { return static_cast<double>(settings.scalars().*member); },
                    field->member);
}

// GoogleTest builds a new fixture for each test, so the alert log starts empty every time. Records
// from make() within one test share the services, and with them the log.
class RecordTest : public ::testing::Test {
 protected:
  std::shared_ptr<FakeSettingsServices> services = std::make_shared<FakeSettingsServices>();
  QVSettings make() { return QVSettings(services); }
};

// Written out from the field list on its own, so a slip in the field table shows here.
TEST_F(RecordTest, EveryNumberAndFlagStartsAtItsInitialValue) {
  // Fractions carry the f suffix because the fields are widened from float: 0.6f widened to double
  // is about 0.60000002 and would not equal a plain 0.6. The profile kinds 13 and 5 depend on the
  // fake knowing "Generic RAW" and having an sRGB profile; without them a new record holds 0 in
  // both.
  const std::pair<const char*, double> expected[] = {
      {"processingDisabled", 0},
      {"toneCurveRGBCurveGamma", 1},
      {"toneCurveRedCurveGamma", 1},
      {"toneCurveGreenCurveGamma", 1},
      {"toneCurveBlueCurveGamma", 1},
      {"useEmbeddedToneCurve", 1},
      {"srcProfileType", 13},
      {"workingProfileType", 6},
      {"destProfileType", 5},
      {"invertNegative", 0},
      {"exposureType", 1},
      {"exposureCompensation", 0},
      {"highlightRecovery", 0},
      {"highlightCorrection", 50},
      {"shadowFineTune", 0},
      {"shadowCorrection", 25},
      {"whiteBalanceType", 0},
      {"wbRedMultiplier", 1},
      {"wbGreenMultiplier", 1},
      {"wbBlueMultiplier", 1},
      {"wbRedBalance", 0},
      {"wbGreenBalance", 0},
      {"wbBlueBalance", 0},
      {"wbPreserveLuminosity", 0},
      {"dngTemp", 0},
      {"dngTint", 0},
      {"bwType", 0},
      {"bwChroma", 10},
      {"bwHue", 90},
      {"bwRed", 40},
      {"bwGreen", 30},
      {"bwBlue", 30},
      {"bwConstant", 0},
      {"bwPreserveLuminosity", 1},
      {"bwPreset", 5},
      {"toningType", 0},
      {"monotoneHue", 0},
      {"monotoneSaturation", 0},
      {"splitToneHue1", 0},
      {"splitToneHue2", 0},
      {"splitToneSaturation1", 0},
      {"splitToneSaturation2", 0},
      {"splitToneBalance1", 100},
      {"splitToneBalance", 0},
      {"splitToneBalance2", 100},
      {"warmCoolToneShadows", 0},
      {"warmCoolToneMidtones", 0},
      {"warmCoolToneHighlights", 0},
      {"hue", 0},
      {"saturation", 0},
      {"contrast", 0},
      {"brightnessShadows", 0},
      {"brightnessMidtones", 0},
      {"brightnessHighlights", 0},
      {"tintShadows", 0},
      {"tintMidtones", 0},
      {"tintHighlights", 0},
      {"saturationType", 3},
      {"contrastType", 3},
      {"brightnessType", 3},
      {"vibrance", 0},
      {"fillLight", 0},
      {"shadows", 0},
      {"highlights", 0},
      {"rgbCurveGamma", 1},
      {"redCurveGamma", 1},
      {"greenCurveGamma", 1},
      {"blueCurveGamma", 1},
      {"LCurveGamma", 1},
      {"CCurveGamma", 1},
      {"aCurveGamma", 1},
      {"bCurveGamma", 1},
      {"clarityType", 0},
      {"clarityAmount", 0},
      {"sharpenType", 0},
      {"sharpenUSMRadius", 0.6f},
      {"sharpenUSMAmount", 200},
      {"sharpenUSMThreshold", 0},
      {"sharpenHybridBlurAmount", 10},
      {"sharpenHybridSharpenAmount", 6},
      {"sharpenDoGRadius1", 0.3f},
      {"sharpenDoGRadius2", 0.7f},
      {"sharpenDoGAmount", 200},
      {"sharpenRLDeconvolutionRadius", 0.6f},
      {"sharpenRLDeconvolutionIterations", 10},
      {"sharpenHighPassRadius", 0.6f},
      {"sharpenHighPassAmount", 70},
      {"sharpenHighPassType", 0},
      {"sharpenRevealRadius", 0.6f},
      {"sharpenRevealEdgeDetail", 125},
      {"sharpenRevealMicroDetail", 10},
      {"sharpenRevealType", 1},
      {"edgeMaskType", 0},
      {"edgeMaskAmount", 0},
      {"noiseReductionType", 0},
      {"noiseReductionChrominance", 0},
      {"noiseReductionLuminance", 0},
      {"noiseReductionHotThreshold", 7},
      {"noiseReductionDeadThreshold", 7},
      {"noiseReductionFlagHotDeadPixels", 0},
      {"noiseReductionPatternFilterEnabled", 0},
      {"noiseReductionSoftLookEnabled", 0},
      {"noiseReductionChromalogic", 0},
      {"noiseReductionEarlyStage", 0},
      {"noiseReductionVersion", 30},
      {"useCustomOrientation", 0},
      {"rotationDegrees", -1},
      {"rotationAdjustmentDegrees", 0},
      {"flipHorizontal", 0},
      {"flipVertical", 0},
      {"applyCrop", 0},
      {"cropConstrainType", 1},
      {"customCropVal1", 1},
      {"customCropVal2", 1},
      {"renderingIntent", 1},
      {"renderingQuality", 2},
      {"useBlackPointCompensation", 1},
      {"colorManagementSystemType", 0},
      {"srcProfileRed_x", 0.64f},
      {"srcProfileRed_y", 0.33f},
      {"srcProfileGreen_x", 0.30f},
      {"srcProfileGreen_y", 0.60f},
      {"srcProfileBlue_x", 0.15f},
      {"srcProfileBlue_y", 0.06f},
      {"srcProfileWhite_x", 0.3127f},
      {"srcProfileWhite_y", 0.3290f},
      {"srcProfileGamma", 1},
      {"colorMatrixSaturation", 0},
      {"colorMatrixHue", 0},
      {"colorMatrixFlare", -1},
      {"colorMatrixBlackLevel", -1},
      {"colorMatrixBlackLimit", -1},
      {"colorMatrixWhiteLevel", -1},
      {"colorMatrixWhiteLimit", -1},
      {"colorMatrixBaselineExposure", -100},
      {"lensProfileEnabled", 0},
      {"lensProfileType", 0},
      {"lensProfileUseCameraSettings", 0},
      {"lensProfileApplyTCA", 0},
      {"lensProfileApplyDistortion", 0},
      {"lensProfileApplyVignetting", 0},
      {"tcaEnabled", 0},
      {"tcaAutoEnabled", 0},
      {"tcaRed", 0},
      {"tcaBlue", 0},
      {"distortionEnabled", 0},
      {"distortionAmount", 0},
      {"vignettingEnabled", 0},
      {"vignettingAmount", 0},
      {"vignettingMidpoint", 50},
      {"vignettingRadius", 100},
      {"vignettingXOffset", 0},
      {"vignettingYOffset", 0},
      {"imageLabelValue", 0},
      {"imageHasCheckMark", 0},
      {"imageStarRating", -99},
      {"subsetType", -1},
      {"subsetType2", -1},
      {"demosaicType", 0},
  };
  const QVSettings settings = make();
  std::set<std::string> listed;
  for (const auto& [name, value] : expected) {
    EXPECT_EQ(scalar_value(settings, name), value) << name;
    listed.insert(name);
  }
  // The loop above goes from the list to the field table; this one goes back, so a field added to
  // the table without an expected value here is reported by name.
  for (const ScalarField& field : settingsScalarFields()) {
    EXPECT_TRUE(listed.count(std::string(field.name))) << "unlisted field " << field.name;
  }
  // The set holds each name once, so this also fails when the field table contains the same name
  // twice.
  EXPECT_EQ(listed.size(), settingsScalarFields().size());

  EXPECT_EQ(settings.name(), "New Settings");
  EXPECT_EQ(settings.version(), "1.1.0");
  EXPECT_EQ(settings.cropRect(), QVRect{});
  float matrix[3][3];
  settings.getColorMatrix(matrix, nullptr);
  // The starting matrix is the identity, with 1 on the diagonal and 0 elsewhere.
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) EXPECT_EQ(matrix[r][c], r == c ? 1.0f : 0.0f);
  }
  for (const CurveField& field : settingsCurveFields()) {
    EXPECT_EQ(settings.curve(field.id), (SettingsCurve{0, 0, 255, 255})) << field.name;
  }
  EXPECT_EQ(settings.lensProfileData(), nullptr);
  EXPECT_EQ(settings.dngCameraProfileData(), nullptr);
  EXPECT_EQ(settings.chromaVariantProfile(), nullptr);
  EXPECT_EQ(settings.chromaVariantMasterProfile(), nullptr);
}

TEST_F(RecordTest, FreshRecordHasNoCurvesAndWorksInItsOutputProfile) {
  const QVSettings settings = make();
  EXPECT_FALSE(settings.hasToneCurves());
  EXPECT_FALSE(settings.hasRGBCurves());
  EXPECT_FALSE(settings.hasLabCurves());
  EXPECT_FALSE(settings.hasCCurve());
  ASSERT_NE(settings.srcProfile(), nullptr);
  EXPECT_EQ(settings.srcProfileDescription(), "Generic RAW");
  ASSERT_NE(settings.destProfile(), nullptr);
  // The stored field is 6, as the table of initial values shows, but the getter answers 5: with 6
  // stored, the working profile is the output profile and reports that profile's kind.
  EXPECT_EQ(settings.workingProfileType(), 5);
  // Compares pointers: the getter hands out the output slot's own object, not an equal copy.
  EXPECT_EQ(settings.workingProfile(), settings.destProfile());
  EXPECT_EQ(settings.workingProfileDescription(), "sRGB IEC61966-2.1");
  EXPECT_FALSE(settings.destProfileBuffer().empty());
}

TEST_F(RecordTest, MissingStartProfilesLeaveKindZeroSilently) {
  // The base class knows no profiles, so both lookups made for a new record come back empty.
  auto bare = std::make_shared<SettingsServices>();
  const QVSettings settings(bare);
  EXPECT_EQ(settings.srcProfile(), nullptr);
  EXPECT_EQ(settings.srcProfileType(), 0);
  EXPECT_EQ(settings.destProfile(), nullptr);
  EXPECT_EQ(settings.destProfileType(), 0);
  // Kind 0 without a profile reads differently in the two slots: "Custom" for input, since its
  // primaries may be given by hand, and "None" for output.
  EXPECT_EQ(settings.srcProfileDescription(), "Custom");
  EXPECT_EQ(settings.destProfileDescription(), "None");
}

// Input profiles are matched against one list of descriptions, working and output profiles against
// another. "Generic RAW" is therefore kind 13 as input but 0 in the other two slots, while
// "BestRGB" is 0 as input and 1 elsewhere. A description found in neither list gives 0.
TEST_F(RecordTest, ProfileKindsComeFromExactDescriptions) {
  struct Case {
    const char* description;
    int input_kind;
    int rgb_kind;
  };
  const Case cases[] = {
      {"Generic RAW", 13, 0},
      {"generic raw", 0, 0},  // the match is exact
      {"Generic RAW Ext Gamut", 14, 0},
      {"RAW Small Gamut - Gamma 1.0", 1, 0},
      {"RAW Wide Gamut - Gamma 2.2", 12, 0},
      {"BestRGB", 0, 1},
      {"Beta RGB", 0, 2},
      {"DonRGB4.icm", 0, 3},
      {"ECI-RGB.icc", 0, 4},
      {"sRGB IEC61966-2.1", 0, 5},
      {"sRGB IEC61966-2.1 (display)", 0, 5},
      {"sRGB", 0, 0},
  };
  // One record runs through all rows, so each row must also replace the kind left by the row
  // before: the last one, "sRGB", has to bring 5 back to 0.
  QVSettings settings = make();
  for (const Case& c : cases) {
    const IccProfileHandle profile = make_profile(c.description);
    settings.setSrcProfile(profile.get());
    EXPECT_EQ(settings.srcProfileType(), c.input_kind) << c.description;
    settings.setWorkingProfile(profile.get());
    EXPECT_EQ(settings.workingProfileType(), c.rgb_kind) << c.description;
    settings.setDestProfile(profile.get());
    EXPECT_EQ(settings.destProfileType(), c.rgb_kind) << c.description;
    // The name comes from the profile's own bytes, so it is right even in rows where the output
    // kind is 0.
    EXPECT_EQ(settings.destProfileDescription(), c.description);
  }
}

TEST_F(RecordTest, ProfileSettersKeepACopyOfTheirOwn) {
  QVSettings settings = make();
  IccProfileHandle profile = make_profile("Beta RGB");
  // Copied out now because the span points into the profile, which is released a few lines below.
  const std::vector<uint8_t> bytes(icc_profile_bytes(profile.get()).begin(),
                                   icc_profile_bytes(profile.get()).end());
  settings.setDestProfile(profile.get());
  EXPECT_NE(settings.destProfile(), profile.get());
  // The record's profile must outlive the caller's handle; a slot that merely kept the pointer
  // would be left dangling here.
  profile.reset();
  ASSERT_NE(settings.destProfile(), nullptr);
  const std::span<const uint8_t> kept = settings.destProfileBuffer();
  EXPECT_TRUE(std::equal(kept.begin(), kept.end(), bytes.begin(), bytes.end()));
  // Handing a slot its own profile must not free it on the way.
  settings.setDestProfile(settings.destProfile());
  EXPECT_EQ(settings.destProfileType(), 2);
  EXPECT_EQ(settings.destProfileDescription(), "Beta RGB");
}

TEST_F(RecordTest, OutputWithoutProfileIsNamedByItsKind) {
  QVSettings settings = make();
  // Clearing the profile leaves the kind at 5. The description then comes from the kind, so it
  // changes from "sRGB IEC61966-2.1" to the shorter "sRGB".
  settings.setDestProfile(nullptr);
  EXPECT_EQ(settings.destProfile(), nullptr);
  EXPECT_EQ(settings.destProfileType(), 5);
  EXPECT_EQ(settings.destProfileDescription(), "sRGB");
  // Kinds 1 to 5 have names. The value 0 and the values outside the range, 6 and -3, all fall back
  // to "None".
  const std::pair<int, const char*> names[] = {
      {1, "BestRGB"}, {2, "Beta RGB"}, {3, "DonRGB4.icm"}, {4, "ECI-RGB.icc"},
      {5, "sRGB"},    {0, "None"},     {6, "None"},        {-3, "None"}};
  for (const auto& [kind, name] : names) {
    settings.setDestProfileType(kind);
    EXPECT_EQ(settings.destProfileDescription(), name) << kind;
  }
}

// A stored kind of 6 makes the working profile follow the output; with another kind the working
// slot answers for itself. Setting a profile stores the kind found from its description, here 2,
// and so ends the following.
TEST_F(RecordTest, WorkingProfileOfItsOwnOnceTheKindIsNotSix) {
  QVSettings settings = make();
  const IccProfileHandle beta = make_profile("Beta RGB");
  settings.setWorkingProfile(beta.get());
  EXPECT_EQ(settings.workingProfileType(), 2);
  EXPECT_NE(settings.workingProfile(), settings.destProfile());
  EXPECT_EQ(settings.workingProfileDescription(), "Beta RGB");
  // Back to 6: the output answers again, whatever the working slot holds.
  settings.setWorkingProfileType(6);
  EXPECT_EQ(settings.workingProfile(), settings.destProfile());
  EXPECT_EQ(settings.workingProfileDescription(), "sRGB IEC61966-2.1");
  settings.setWorkingProfile(nullptr);
  // With the slot empty and the kind no longer 6, the name can come from the kind alone.
  settings.setWorkingProfileType(3);
  EXPECT_EQ(settings.workingProfileDescription(), "DonRGB4.icm");
}

TEST_F(RecordTest, CustomInputProfileDropsTheProfile) {
  QVSettings settings = make();
  // Each of the nine numbers differs from its initial value (0.7 against 0.64 for the first, 1.8
  // against 1 for the last), so a value that was not stored would show below.
  settings.setCustomSrcProfileWithRed_x(0.7f, 0.3f, 0.2f, 0.7f, 0.1f, 0.05f, 0.31f, 0.32f, 1.8f);
  EXPECT_EQ(settings.srcProfile(), nullptr);
  EXPECT_EQ(settings.srcProfileType(), 0);
  EXPECT_EQ(settings.srcProfileDescription(), "Custom");
  float v[9];
  settings.getCustomSrcProfileValues(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8]);
  const float expected[9] = {0.7f, 0.3f, 0.2f, 0.7f, 0.1f, 0.05f, 0.31f, 0.32f, 1.8f};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(v[i], expected[i]) << i;
}

TEST_F(RecordTest, ChromaVariantPairNeedsBothProfiles) {
  QVSettings settings = make();
  const IccProfileHandle a = make_profile("BestRGB");
  const IccProfileHandle b = make_profile("Beta RGB");
  settings.setChromaVariantProfile(a.get(), b.get());
  ASSERT_NE(settings.chromaVariantProfile(), nullptr);
  ASSERT_NE(settings.chromaVariantMasterProfile(), nullptr);
  EXPECT_NE(settings.chromaVariantProfile(), a.get());
  // The pair swapped, each from the record's own slots.
  settings.setChromaVariantProfile(settings.chromaVariantMasterProfile(),
                                   settings.chromaVariantProfile());
  EXPECT_EQ(services->profileDescription(*settings.chromaVariantProfile()), "Beta RGB");
  EXPECT_EQ(services->profileDescription(*settings.chromaVariantMasterProfile()), "BestRGB");
  // One missing profile empties both slots, including the one whose profile was given; half a pair
  // is not kept.
  settings.setChromaVariantProfile(a.get(), nullptr);
  EXPECT_EQ(settings.chromaVariantProfile(), nullptr);
  EXPECT_EQ(settings.chromaVariantMasterProfile(), nullptr);
}

// Setting the mode clears whatever the new mode does not use. Mode 16 keeps the multipliers and
// the temperature with its tint, modes 3 and 13 keep just the multipliers, and modes 0 and 2 keep
// neither. Cleared multipliers go to 1, cleared temperature and tint to 0.
TEST_F(RecordTest, WhiteBalanceModeResets) {
  struct Case {
    int mode;
    bool keeps_multipliers;
    bool keeps_temperature;
  };
  const Case cases[] = {
      {16, true, true}, {3, true, false}, {13, true, false}, {0, false, false}, {2, false, false}};
  for (const Case& c : cases) {
    QVSettings settings = make();
    // The values go in before the mode, since choosing the mode is what resets them. None equals
    // its reset value, so kept and cleared can be told apart.
    settings.setWBRedMultiplier(1.5f);
    settings.setWBGreenMultiplier(0.9f);
    settings.setWBBlueMultiplier(2.0f);
    settings.setDngTemp(5000.0f, 12.0f);
    settings.setWhiteBalanceType(c.mode);
    EXPECT_EQ(settings.whiteBalanceType(), c.mode);
    EXPECT_EQ(settings.wbRedMultiplier(), c.keeps_multipliers ? 1.5f : 1.0f) << c.mode;
    EXPECT_EQ(settings.wbGreenMultiplier(), c.keeps_multipliers ? 0.9f : 1.0f) << c.mode;
    EXPECT_EQ(settings.wbBlueMultiplier(), c.keeps_multipliers ? 2.0f : 1.0f) << c.mode;
    EXPECT_EQ(settings.dngTemp(), c.keeps_temperature ? 5000.0f : 0.0f) << c.mode;
    EXPECT_EQ(settings.dngTint(), c.keeps_temperature ? 12.0f : 0.0f) << c.mode;
    // The reset runs again when the mode is set to the one already held.
    settings.setWBRedMultiplier(1.7f);
    settings.setWhiteBalanceType(c.mode);
    // In mode 0 the 1.7 just written goes back to 1 although the mode did not change; in mode 3 it
    // stays.
    EXPECT_EQ(settings.wbRedMultiplier(), c.keeps_multipliers ? 1.7f : 1.0f) << c.mode;
  }
  QVSettings settings = make();
  settings.setWBRedMultiplier(1.8f);
  EXPECT_EQ(settings.wbRedMultiplier(), 1.8f);
  // The multiplier setter writes the red balance as well, which starts at 0, so the two fields
  // hold the same 1.8 afterwards.
  EXPECT_EQ(settings.wbRedBalance(), 1.8f);
}

// A curve counts as empty only when it holds exactly the four numbers 0, 0, 255, 255. It does
// something when it is not empty or when its gamma is not 1. An array without numbers is therefore
// not empty in this sense, and neither is a straight line written with an extra point.
TEST_F(RecordTest, CurveTests) {
  struct Case {
    const char* name;
    SettingsCurve points;
    float gamma;
    bool empty;
    bool does_something;
  };
  // NaN compares unequal to 1, so a NaN gamma makes even the identity curve count as doing
  // something.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {"identity", {0, 0, 255, 255}, 1.0f, true, false},
      {"identity with gamma", {0, 0, 255, 255}, 2.2f, true, true},
      {"identity with NaN gamma", {0, 0, 255, 255}, nan, true, true},
      {"straight six numbers", {0, 0, 128, 128, 255, 255}, 1.0f, false, true},
      {"bent", {0, 10, 255, 255}, 1.0f, false, true},
      {"empty array", {}, 1.0f, false, true},
      {"two numbers", {0, 0}, 1.0f, false, true},
  };
  for (const Case& c : cases) {
    QVSettings settings = make();
    EXPECT_EQ(QVSettings::curveIsEmpty(c.points), c.empty) << c.name;
    // The accessor returns a reference, so this assigns straight into the record.
    settings.bCurve() = c.points;
    settings.set_bCurveGamma(c.gamma);
    EXPECT_EQ(settings.hasBCurve(), c.does_something) << c.name;
    // The b curve is one of those the Lab check looks at, so changing it alone must turn the group
    // check on.
    EXPECT_EQ(settings.hasLabCurves(), c.does_something) << c.name;
  }
  // The chroma curve is asked on its own.
  QVSettings settings = make();
  settings.CCurve() = {0, 0, 100, 200, 255, 255};
  EXPECT_TRUE(settings.hasCCurve());
  EXPECT_FALSE(settings.hasLabCurves());
  // A gamma alone is enough for the tone curves, and it must not spill over into the separate RGB
  // group.
  settings.setToneCurveGreenCurveGamma(0.8f);
  EXPECT_TRUE(settings.hasToneCurves());
  EXPECT_FALSE(settings.hasRGBCurves());
}

TEST_F(RecordTest, LensProfileAttachment) {
  QVSettings settings = make();
  EXPECT_FALSE(settings.hasLensProfile());
  EXPECT_EQ(settings.lensProfileCameraPrettyName(), "");
  EXPECT_EQ(settings.lensProfileLensPrettyName(), "");
  EXPECT_EQ(settings.lensProfileName(), "None");
  // Without a lens profile the lookup returns null rather than a zeroed block, so callers have to
  // test the result before using it.
  EXPECT_EQ(settings.getLensDistortionParamsForFocalLength(50, 3), nullptr);
  EXPECT_EQ(settings.getLensVignetteParamsForFocalLength(50, 2.8), nullptr);
  EXPECT_FALSE(settings.hasLensProfileTCA());

  const SettingsData data = settings_test::lens_data("Zoom 24-70");
  settings.setLensProfileData(data);
  ASSERT_TRUE(settings.hasLensProfile());
  EXPECT_EQ(settings.lensProfileData(), data);  // held as given, not copied
  EXPECT_EQ(settings.lensProfileLensPrettyName(), "Zoom 24-70");
  EXPECT_TRUE(settings.hasLensProfileDistortion());
  EXPECT_FALSE(settings.hasLensProfileVignetting());
  // The fake does not override the question about TCA, so this answer comes from the model's base
  // class.
  EXPECT_FALSE(settings.hasLensProfileTCA());
  // The lookup answers NO, but the block comes back as the lens profile left it.
  const auto warp = settings.getLensDistortionParamsForFocalLength(35.0, 2.0);
  ASSERT_NE(warp, nullptr);
  EXPECT_EQ(warp->focalLength, 35.0);
  EXPECT_EQ(warp->planes, 1);
  // The fake does not touch this member, so the zero shows that the record passes in a cleared
  // block.
  EXPECT_EQ(warp->radial[2][3], 0.0);
  // The fake says it has no vignetting parameters, yet the block still arrives: the lookup does
  // not depend on hasLensProfileVignetting.
  const auto vignette = settings.getLensVignetteParamsForFocalLength(35.0, 4.0);
  ASSERT_NE(vignette, nullptr);
  EXPECT_EQ(vignette->coefficients[0], 4.0);
  EXPECT_EQ(vignette->center[1], 0.0);

  // The same pointer is passed again, so the setter can return early. The empty log also shows
  // that the first, readable data raised no alert.
  settings.setLensProfileData(data);  // the object already held: nothing happens
  EXPECT_TRUE(services->alerts.empty());
  // Unreadable data raises one alert and then clears the attachment. The earlier lens profile does
  // not survive a failed load, and the rejected bytes are not kept either.
  settings.setLensProfileData(settings_test::bad_data());
  ASSERT_EQ(services->alerts.size(), 1u);
  EXPECT_EQ(services->alerts[0], (SettingsAlert{"Lens Profile Load Error",
                                                "Unable to read LCP XML data from file.", "OK"}));
  EXPECT_FALSE(settings.hasLensProfile());
  EXPECT_EQ(settings.lensProfileData(), nullptr);
}

TEST_F(RecordTest, DngCameraProfileAttachment) {
  QVSettings settings = make();
  // The placeholder is "none" in lower case here, while the lens profile name uses "None".
  EXPECT_EQ(settings.dngCameraProfilePrettyName(), "none");
  EXPECT_EQ(settings.dngCameraProfileName(), "none");
  settings.setDNGCameraProfileData(settings_test::dng_data("Neutral"));
  ASSERT_TRUE(settings.hasDNGCameraProfile());
  EXPECT_EQ(settings.dngCameraProfileName(), "Neutral");
  EXPECT_EQ(settings.dngCameraProfilePrettyName(), "DNG Camera Profile (Neutral)");

  // A profile object brings its own bytes.
  QVSettings other = make();
  other.setDNGCameraProfile(settings.dngCameraProfile());
  // The two records share one profile object; it is not cloned.
  EXPECT_EQ(other.dngCameraProfile(), settings.dngCameraProfile());
  ASSERT_NE(other.dngCameraProfileData(), nullptr);
  // Compared by content, because the profile builds a new byte vector each time it is asked for
  // its data.
  EXPECT_EQ(*other.dngCameraProfileData(), *settings_test::dng_data("Neutral"));
  other.setDNGCameraProfile(nullptr);
  EXPECT_EQ(other.dngCameraProfileData(), nullptr);

  settings.setDNGCameraProfileData(settings_test::bad_data());
  // Both records log to the same services, so a count of one also shows that the good data, the
  // shared object and the null profile raised nothing.
  ASSERT_EQ(services->alerts.size(), 1u);
  EXPECT_EQ(services->alerts[0].title, "DNG Camera Profile Load Error");
  EXPECT_EQ(services->alerts[0].message, "Unable to read DNG camera profile data from memory.");
  EXPECT_FALSE(settings.hasDNGCameraProfile());
  EXPECT_EQ(settings.dngCameraProfileData(), nullptr);
}

// The matrix comes back the same whether or not a camera number is passed. The rows are not scaled
// on the way: the first sums to 1.25 and must return unchanged. Values across the diagonal differ,
// -0.25 against 0.1, so swapped rows and columns would show.
TEST_F(RecordTest, ColorMatrixIgnoresTheCamera) {
  QVSettings settings = make();
  const float set[3][3] = {{1.5f, -0.25f, 0.0f}, {0.1f, 0.8f, 0.1f}, {0.0f, -0.5f, 1.5f}};
  settings.setColorMatrix(set);
  int camera = 7;
  float a[3][3];
  float b[3][3];
  settings.getColorMatrix(a, nullptr);
  settings.getColorMatrix(b, &camera);
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      EXPECT_EQ(a[r][c], set[r][c]);
      EXPECT_EQ(b[r][c], set[r][c]);
    }
  }
}

}  // namespace

namespace {

// The installed services belong to the whole process, so the earlier ones are saved first and
// restored at the end. The checks are EXPECT and not ASSERT, so a failed one does not leave the
// test before the restore.
TEST(SettingsServicesTest, NewRecordsUseTheInstalledServices) {
  const std::shared_ptr<SettingsServices> before = SettingsServices::shared();
  auto fake = std::make_shared<FakeSettingsServices>();
  SettingsServices::install(fake);
  // Kind 13 can only come from a loaded "Generic RAW", so it proves that a record made without
  // arguments asked the fake.
  EXPECT_EQ(QVSettings().srcProfileType(), 13);
  EXPECT_EQ(QVSettings().services(), fake);
  SettingsServices::install(nullptr);  // back to services that know no profiles
  EXPECT_EQ(QVSettings().srcProfileType(), 0);
  // Passing null explicitly must still leave the record with usable services, since its
  // constructor asks them for the starting profiles.
  EXPECT_NE(QVSettings(nullptr).services(), nullptr);
  SettingsServices::install(before);
}

}  // namespace
