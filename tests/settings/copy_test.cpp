/*
 * Checks which properties move when one QVSettings object is copied to another. applySettingsTo
 * obeys two subset masks held by the source, while copyWithZone makes a new object and ignores
 * them. The mask test derives its expected names from a table of (word, bit) groups and compares
 * them with the fields that changed in a default target. The other tests pin what a plain group
 * copy does not show: values left behind, kinds recomputed from profiles, missing data, and
 * separate ownership of the copied objects. Every settings object in a test shares the fixture's
 * one services object.
 */
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "settings/qv_settings.h"
#include "tests/settings/fake_settings_services.h"
#include "tests/settings/settings_fixture.h"

namespace {

using settings_test::changed_fields;
using settings_test::FakeSettingsServices;
using settings_test::fill_non_default;
using settings_test::make_profile;
using Names = std::set<std::string>;

// The groups as the masks name them, written out on their own: (word, bit) -> properties.
const std::map<std::pair<int, uint32_t>, Names>& groups() {
  // The RGB and Lab curve names stand here twice: together under bit 0x20 of word 1, and split
  // between bits 0x2000 and 0x4000 of word 2. Bits 0x40 of word 1 and 0x80 of word 2 have no
  // entry, and the mask test relies on those gaps. A property added to a group must be added here
  // too, or the exact comparison fails.
  static const std::map<std::pair<int, uint32_t>, Names> table = {
      {{1, 0x1},
       {"colorMatrix", "colorMatrixSaturation", "colorMatrixHue", "colorMatrixFlare",
        "colorMatrixBlackLevel", "colorMatrixBlackLimit", "colorMatrixWhiteLevel",
        "colorMatrixWhiteLimit", "colorMatrixBaselineExposure"}},
      {{1, 0x2},
       {"toneCurveRGBCurveGamma", "toneCurveRGBCurve", "toneCurveRedCurveGamma",
        "toneCurveRedCurve", "toneCurveGreenCurveGamma", "toneCurveGreenCurve",
        "toneCurveBlueCurveGamma", "toneCurveBlueCurve", "useEmbeddedToneCurve"}},
      {{1, 0x4}, {"invertNegative", "exposureType", "exposureCompensation"}},
      {{1, 0x8},
       {"whiteBalanceType", "wbRedMultiplier", "wbGreenMultiplier", "wbBlueMultiplier",
        "wbPreserveLuminosity", "dngTemp", "dngTint"}},
      {{1, 0x10},
       {"bwType", "bwChroma", "bwHue", "bwRed", "bwGreen", "bwBlue", "bwConstant",
        "bwPreserveLuminosity", "bwPreset"}},
      {{1, 0x20},
       {"rgbCurveGamma", "rgbCurve", "redCurveGamma", "redCurve", "greenCurveGamma", "greenCurve",
        "blueCurveGamma", "blueCurve", "LCurveGamma", "LCurve", "CCurveGamma", "CCurve",
        "aCurveGamma", "aCurve", "bCurveGamma", "bCurve"}},
      {{1, 0x80},
       {"sharpenType",
        "sharpenUSMRadius",
        "sharpenUSMAmount",
        "sharpenUSMThreshold",
        "sharpenHybridBlurAmount",
        "sharpenHybridSharpenAmount",
        "sharpenDoGRadius1",
        "sharpenDoGRadius2",
        "sharpenDoGAmount",
        "sharpenRLDeconvolutionRadius",
        "sharpenRLDeconvolutionIterations",
        "sharpenHighPassRadius",
        "sharpenHighPassAmount",
        "sharpenHighPassType",
        "sharpenRevealRadius",
        "sharpenRevealEdgeDetail",
        "sharpenRevealMicroDetail",
        "sharpenRevealType",
        "edgeMaskType",
        "edgeMaskAmount"}},
      {{1, 0x100},
       {"noiseReductionType", "noiseReductionChrominance", "noiseReductionLuminance",
        "noiseReductionHotThreshold", "noiseReductionDeadThreshold",
        "noiseReductionFlagHotDeadPixels", "noiseReductionPatternFilterEnabled",
        "noiseReductionSoftLookEnabled", "noiseReductionChromalogic", "noiseReductionEarlyStage",
        "noiseReductionVersion"}},
      {{1, 0x200},
       {"useCustomOrientation", "rotationDegrees", "rotationAdjustmentDegrees", "flipHorizontal",
        "flipVertical"}},
      {{1, 0x400},
       {"applyCrop", "cropConstrainType", "customCropVal1", "customCropVal2", "cropRect"}},
      // The source holds an input profile, so its primaries stay behind.
      {{1, 0x800}, {"srcProfile", "dngCameraProfileData", "srcProfileType"}},
      {{1, 0x1000}, {"workingProfileType", "workingProfile"}},
      {{1, 0x2000}, {"destProfile", "destProfileType"}},
      {{2, 0x1}, {"fillLight"}},
      {{2, 0x2}, {"contrastType", "contrast"}},
      {{2, 0x4}, {"shadowFineTune", "shadowCorrection"}},
      {{2, 0x8}, {"shadows"}},
      {{2, 0x10},
       {"brightnessType", "brightnessShadows", "brightnessMidtones", "brightnessHighlights"}},
      {{2, 0x20}, {"highlights"}},
      {{2, 0x40}, {"highlightRecovery", "highlightCorrection"}},
      {{2, 0x100}, {"tintShadows", "tintMidtones", "tintHighlights"}},
      {{2, 0x200}, {"saturationType", "saturation"}},
      {{2, 0x400}, {"vibrance"}},
      {{2, 0x800}, {"hue"}},
      {{2, 0x1000},
       {"toningType", "monotoneHue", "monotoneSaturation", "splitToneHue1", "splitToneHue2",
        "splitToneSaturation1", "splitToneSaturation2", "splitToneBalance1", "splitToneBalance",
        "splitToneBalance2", "warmCoolToneShadows", "warmCoolToneMidtones",
        "warmCoolToneHighlights"}},
      {{2, 0x2000},
       {"rgbCurveGamma", "rgbCurve", "redCurveGamma", "redCurve", "greenCurveGamma", "greenCurve",
        "blueCurveGamma", "blueCurve"}},
      {{2, 0x4000},
       {"LCurveGamma", "LCurve", "CCurveGamma", "CCurve", "aCurveGamma", "aCurve", "bCurveGamma",
        "bCurve"}},
      {{2, 0x8000}, {"demosaicType"}},
      {{2, 0x10000}, {"clarityType", "clarityAmount"}},
      {{2, 0x20000},
       {"lensProfileEnabled", "lensProfileType", "lensProfileData", "lensProfileUseCameraSettings",
        "lensProfileApplyTCA", "lensProfileApplyDistortion", "lensProfileApplyVignetting"}},
      {{2, 0x40000}, {"tcaEnabled", "tcaAutoEnabled", "tcaRed", "tcaBlue"}},
      {{2, 0x80000}, {"distortionEnabled", "distortionAmount"}},
      {{2, 0x100000},
       {"vignettingEnabled", "vignettingAmount", "vignettingMidpoint", "vignettingRadius",
        "vignettingXOffset", "vignettingYOffset"}},
  };
  return table;
}

// Builds the union of the groups whose bits are set in either mask. For example, (0x4, 0x1) gives
// the three exposure and inversion names, fillLight and processingDisabled.
Names expected_for(int32_t mask1, int32_t mask2) {
  // This one is expected under every mask pair, even 0 and 0, so it belongs to no group in the
  // table.
  Names names = {"processingDisabled"};
  for (const auto& [key, members] : groups()) {
    // The masks are signed in the settings, so -1 becomes 0xFFFFFFFF here and matches each group
    // of its word.
    const uint32_t mask = static_cast<uint32_t>(key.first == 1 ? mask1 : mask2);
    // Inserting into a set absorbs names that two groups share: 0x20 with 0x2000 yields the same
    // 16 curve names as 0x20 alone.
    if (mask & key.second) names.insert(members.begin(), members.end());
  }
  return names;
}

// Supplies default and filled settings for the copy tests. Each test gets a fresh fixture, so
// profiles and alerts recorded in the services do not carry over from one test to the next.
class CopyTest : public ::testing::Test {
 protected:
  // Member initializers run before the constructor's body, so services already exists here
  // although it is declared below.
  CopyTest() { settings_test::add_fill_profiles(*services); }
  std::shared_ptr<FakeSettingsServices> services = std::make_shared<FakeSettingsServices>();
  std::shared_ptr<QVSettings> make() { return std::make_shared<QVSettings>(services); }
  // Settings whose values differ from those of make(). A copied property that equalled the default
  // would not show up as a changed field, so sources in the mask test have to come from here.
  std::shared_ptr<QVSettings> filled() {
    auto settings = make();
    fill_non_default(*settings);
    return settings;
  }
};

// Runs each mask pair on a new source and target and requires the changed fields to equal the
// expected set, so a property that is missing and one that is copied needlessly both fail.
TEST_F(CopyTest, SubsetMasksCopyExactlyTheirGroups) {
  Names whole = expected_for(-1, -1);
  // No group names these six, so they travel only when both masks are -1. The pair (-1, 0) must
  // leave them behind, which is why expected_for does not add them itself.
  whole.insert({"name", "version", "renderingIntent", "renderingQuality",
                "useBlackPointCompensation", "colorManagementSystemType"});
  struct Case {
    int32_t mask1;
    int32_t mask2;
    Names expected;
  };
  // The rows cover whole words, single groups, groups from both words together, and bits outside
  // the table. 0x80004000 sets bits 31 and 14, neither of which is a key of word 1; its cast is
  // needed because the unsigned literal does not fit int32_t and braces refuse narrowing.
  const Case cases[] = {
      {-1, -1, whole},
      {0, 0, {"processingDisabled"}},
      {-1, 0, expected_for(-1, 0)},
      {0, -1, expected_for(0, -1)},
      {0x40, 0, {"processingDisabled"}},  // bits that name no group
      {0, 0x80, {"processingDisabled"}},
      {static_cast<int32_t>(0x80004000u), 0x200000, {"processingDisabled"}},
      {0, 0x8000, {"processingDisabled", "demosaicType"}},
      {0x8, 0, expected_for(0x8, 0)},
      {0x4, 0x1, expected_for(0x4, 0x1)},
      {0x20, 0x2000, expected_for(0x20, 0)},  // named twice, copied as once
      {0, 0x4000, expected_for(0, 0x4000)},
      {0x800, 0, expected_for(0x800, 0)},
      {0x1000, 0x20000, expected_for(0x1000, 0x20000)},
  };
  for (const Case& c : cases) {
    const auto source = filled();
    // The masks go on the source, as it is the source's that select the groups; the target keeps
    // its defaults.
    source->setSubsetType(c.mask1);
    source->setSubsetType2(c.mask2);
    const auto target = make();
    // An untouched twin of the target, so that the difference shows only what the copy wrote.
    const auto before = make();
    source->applySettingsTo(*target);
    EXPECT_EQ(changed_fields(*before, *target), c.expected)
        << std::hex << c.mask1 << " / " << c.mask2;
  }
}

// The target's own first mask and star rating are set beforehand to values that a copy would
// overwrite if it carried them. The second mask, the label, the balances and the chroma variant
// profile are left at their defaults and must stay there.
TEST_F(CopyTest, WholeCopyLeavesMarksMasksAndLegacyBalancesAlone) {
  const auto source = filled();
  const auto target = make();
  target->setSubsetType(8);
  target->setImageStarRating(3.0);
  source->applySettingsTo(*target);
  EXPECT_EQ(target->subsetType(), 8);
  EXPECT_EQ(target->subsetType2(), -1);
  EXPECT_EQ(target->imageStarRating(), 3.0);
  EXPECT_EQ(target->imageLabelValue(), 0);
  EXPECT_EQ(target->scalars().wbRedBalance, 0);
  EXPECT_EQ(target->chromaVariantProfile(), nullptr);
}

TEST_F(CopyTest, CopyWithZoneIsAlwaysWholeSettings) {
  const auto source = filled();
  // Under applySettingsTo these masks would let through only the white balance and highlight
  // recovery groups. The copy must come out whole all the same, with both of its masks back at -1.
  source->setSubsetType(0x8);
  source->setSubsetType2(0x40);
  const auto copy = source->copyWithZone();
  EXPECT_EQ(copy->subsetType(), -1);
  EXPECT_EQ(copy->subsetType2(), -1);
  // The primaries stay behind too, as the source holds an input profile.
  EXPECT_EQ(changed_fields(*source, *copy),
            (Names{"subsetType", "subsetType2", "wbRedBalance", "wbGreenBalance", "wbBlueBalance",
                   "chromaVariantProfile", "srcProfileRed_x", "srcProfileRed_y",
                   "srcProfileGreen_x", "srcProfileGreen_y", "srcProfileBlue_x", "srcProfileBlue_y",
                   "srcProfileWhite_x", "srcProfileWhite_y", "srcProfileGamma"}));
  // Its own objects: editing the copy leaves the source alone.
  copy->rgbCurve().push_back(1);
  EXPECT_NE(copy->rgbCurve(), source->rgbCurve());
  EXPECT_NE(copy->srcProfile(), source->srcProfile());
}

// A missing name or version is handled differently by the two copies: copyWithZone fills in
// defaults for the new object, whereas applySettingsTo leaves the name the target already has.
TEST_F(CopyTest, MissingNameAndVersion) {
  const auto source = make();
  source->setName(std::nullopt);
  source->setVersion(std::nullopt);
  const auto copy = source->copyWithZone();
  EXPECT_EQ(copy->name(), "New Settings");
  EXPECT_EQ(copy->version(), "1.1.0");
  const auto target = make();
  target->setName("Mine");
  source->applySettingsTo(*target);
  EXPECT_EQ(target->name(), "Mine");
}

TEST_F(CopyTest, OutputKindAfterWholeAndPartialCopies) {
  // No output profile in the source: the target ends without one, kind 5.
  const auto bare = make();
  bare->setDestProfile(nullptr);
  // Kind 3 is stored with no profile behind it, so the 5 expected below cannot have been carried
  // over from the source.
  bare->setDestProfileType(3);
  const auto target = make();
  bare->applySettingsTo(*target);
  EXPECT_EQ(target->destProfile(), nullptr);
  EXPECT_EQ(target->destProfileType(), 5);

  // A stored kind that differs from the profile's: a partial copy keeps the stored one, a
  // whole copy the description's.
  const auto source = make();
  source->setDestProfile(make_profile("BestRGB").get());
  // Set after the profile, so that 4 is the stored kind whatever the profile setter does to it.
  // The description "BestRGB" stands for kind 1, which makes the two outcomes distinguishable.
  source->setDestProfileType(4);
  const auto whole = make();
  source->applySettingsTo(*whole);
  EXPECT_EQ(whole->destProfileType(), 1);
  EXPECT_EQ(source->copyWithZone()->destProfileType(), 1);
  // Selects the output profile group alone. The whole copy above has to run first, since
  // applySettingsTo reads the masks at the time of the call.
  source->setSubsetType(0x2000);
  source->setSubsetType2(0);
  const auto partial = make();
  source->applySettingsTo(*partial);
  EXPECT_EQ(partial->destProfileType(), 4);
  EXPECT_EQ(partial->destProfileDescription(), "BestRGB");
}

TEST_F(CopyTest, WorkingProfileTakenFromTheOutputWhileKindIsSix) {
  const auto source = make();  // stored working kind 6, output "sRGB IEC61966-2.1"
  // Three routes to the same result: copyWithZone, a whole applySettingsTo, and one limited to the
  // working profile group. The second target must be written before the masks are narrowed.
  std::vector<std::shared_ptr<QVSettings>> targets = {source->copyWithZone(), make(), make()};
  source->applySettingsTo(*targets[1]);
  source->setSubsetType(0x1000);
  source->setSubsetType2(0);
  source->applySettingsTo(*targets[2]);
  for (const auto& target : targets) {
    EXPECT_EQ(target->scalars().workingProfileType, 5);
    ASSERT_NE(target->workingProfile(), nullptr);
    // The working profile is a separate object from the output profile it was taken from; only the
    // description is the same.
    EXPECT_NE(target->workingProfile(), target->destProfile());
    EXPECT_EQ(target->workingProfileDescription(), "sRGB IEC61966-2.1");
  }
  // Without an output profile the working kind stays 6.
  const auto bare = make();
  bare->setDestProfile(nullptr);
  const auto copy = bare->copyWithZone();
  EXPECT_EQ(copy->scalars().workingProfileType, 6);
}

TEST_F(CopyTest, WhiteBalanceGroupSurvivesTheModeSetter) {
  const auto source = make();
  source->setWhiteBalanceType(3);
  source->setWBRedMultiplier(1.5f);
  source->setWBGreenMultiplier(1.0f);
  source->setWBBlueMultiplier(2.0f);
  source->setSubsetType(0x8);
  source->setSubsetType2(0);
  const auto target = make();
  // Gives the target a temperature of its own. It belongs to the same group as the multipliers, so
  // the 4000 must not outlast the copy.
  target->setDngTemp(4000, 3);
  source->applySettingsTo(*target);
  EXPECT_EQ(target->whiteBalanceType(), 3);
  EXPECT_EQ(target->wbRedMultiplier(), 1.5f);
  EXPECT_EQ(target->wbGreenMultiplier(), 1.0f);
  EXPECT_EQ(target->wbBlueMultiplier(), 2.0f);
  EXPECT_EQ(target->dngTemp(), 0.0f);

  // Mode 0 resets the target's multipliers, then the source's own arrive.
  source->scalars().whiteBalanceType = 0;
  source->setWBRedMultiplier(1.2f);
  // The masks still select only the white balance group. The mode has to be applied before the
  // multipliers: in the other order, its reset would wipe out the 1.2 just copied.
  source->applySettingsTo(*target);
  EXPECT_EQ(target->whiteBalanceType(), 0);
  EXPECT_EQ(target->wbRedMultiplier(), 1.2f);
}

TEST_F(CopyTest, PartialCopyWithoutDataDropsTheTargets) {
  const auto source = make();
  // One round for the input profile group and one for the lens profile group. The source has
  // neither kind of data and the filled target has both, so each round must clear its own and keep
  // the other's.
  for (const auto& [mask1, mask2] : {std::pair{0x800, 0}, std::pair{0, 0x20000}}) {
    const auto target = filled();
    source->setSubsetType(mask1);
    source->setSubsetType2(mask2);
    source->applySettingsTo(*target);
    if (mask1) {
      EXPECT_EQ(target->dngCameraProfileData(), nullptr);
      EXPECT_FALSE(target->hasDNGCameraProfile());
      EXPECT_TRUE(target->hasLensProfile());
    } else {
      EXPECT_EQ(target->lensProfileData(), nullptr);
      EXPECT_FALSE(target->hasLensProfile());
      EXPECT_TRUE(target->hasDNGCameraProfile());
    }
  }
  // Clearing the data in both rounds must raise no alert through the shared services.
  EXPECT_TRUE(services->alerts.empty());
}

TEST_F(CopyTest, DataArrivesAsACopyWithObjectsOfTheTargetsOwn) {
  const auto source = filled();
  const auto target = make();
  source->applySettingsTo(*target);
  // Asserted rather than expected, because the content comparison below dereferences the pointer.
  ASSERT_NE(target->lensProfileData(), nullptr);
  EXPECT_NE(target->lensProfileData(), source->lensProfileData());
  // The pointers differ while the contents match, which shows a real copy and not a shared buffer.
  EXPECT_EQ(*target->lensProfileData(), *source->lensProfileData());
  EXPECT_TRUE(target->hasLensProfile());
  EXPECT_TRUE(target->hasDNGCameraProfile());
  EXPECT_NE(target->dngCameraProfile(), source->dngCameraProfile());
}

TEST_F(CopyTest, PrimariesTravelOnlyWithoutAnInputProfile) {
  const auto custom = make();
  custom->setCustomSrcProfileWithRed_x(0.7f, 0.3f, 0.2f, 0.7f, 0.1f, 0.05f, 0.31f, 0.32f, 1.8f);
  const auto target = make();
  custom->applySettingsTo(*target);
  // The absence of an input profile is copied as well: the target ends with none and kind 0, and
  // the custom primaries arrive in its place.
  EXPECT_EQ(target->srcProfile(), nullptr);
  EXPECT_EQ(target->srcProfileType(), 0);
  EXPECT_EQ(target->srcProfileRed_x(), 0.7f);
  EXPECT_EQ(target->srcProfileGamma(), 1.8f);

  const auto with_profile = make();
  with_profile->setSrcProfileGamma(2.4f);
  const auto other = make();
  with_profile->applySettingsTo(*other);
  // The source's 2.4 stays behind because it still holds an input profile, so the target keeps its
  // own default of 1.0.
  EXPECT_EQ(other->srcProfileGamma(), 1.0f);
}

}  // namespace
