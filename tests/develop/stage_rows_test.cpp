/*
 * Checks how the develop stages read their parameters from settings. The tests build a settings
 * object, turn it into a full set of stage rows with rows_of, and let touched name the stages
 * whose rows differ from a baseline. That set must equal the expected one exactly, so a change
 * that leaks into a second stage fails just as one that is ignored. The tables of cases hold the
 * settings change and the expected stage, and for scalar settings also a check of the resulting
 * value. Each pass starts from fresh settings, so the cases do not depend on their order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "develop/color_matrix.h"
#include "develop/curve_stages.h"
#include "develop/demosaic_choice.h"
#include "develop/detail/sharpening.h"
#include "develop/exposure.h"
#include "develop/hue_saturation_toning.h"
#include "develop/lens_correction.h"
#include "develop/monochrome/black_and_white.h"
#include "develop/noise/noise_reduction.h"
#include "develop/profiles.h"
#include "develop/tone/tone.h"
#include "develop/tone_curves.h"
#include "develop/vibrance.h"
#include "develop/white_balance_choice.h"
#include "platform/icc/icc_profile.h"
#include "platform/icc/lcms_handles.h"
#include "settings/black_and_white_types.h"
#include "settings/qv_settings.h"
#include "settings/settings_codes.h"

namespace {

// An absolute tolerance for values that pass through float scaling, such as 40 becoming 0.4. It
// suits small numbers only: near 5000 neighbouring floats lie about 0.0005 apart, so there it
// would demand exact equality.
bool near(float value, float expected) { return std::fabs(value - expected) < 1e-6f; }

// One row per stage. A new stage needs a member here, its from_settings call at the same position
// in rows_of, and a comparison in touched. Forgetting the comparison raises no compile error, and
// changes to that stage would then go unnoticed by the tests.
struct StageRows {
  ExposureStage exposure;
  WhiteBalanceStage whiteBalance;
  ToneStage tone;
  VibranceStage vibrance;
  SharpeningStage sharpening;
  RGBCurvesStage rgbCurves;
  LabCurvesStage labCurves;
  ChromaCurveStage chromaCurve;
  NoiseReductionStage noiseReduction;
  LensCorrectionStage lensCorrection;
  BlackAndWhiteStage blackAndWhite;
  DemosaicStage demosaic;
  ColorMatrixStage colorMatrix;
  HueSaturationToningStage hueSaturationToning;
  ToneCurvesStage toneCurves;
  InputProfileStage inputProfile;
  ChromaVariantStage chromaVariant;
  WorkingProfileStage workingProfile;
};

// The initialisers are positional, so they must follow the member order of StageRows. The
// arguments beside the settings (the empty braces, nullptr and false) are the same in each call,
// which leaves the settings as the only cause of a difference between two results.
StageRows rows_of(const QVSettings& settings) {
  return {ExposureStage::from_settings(settings),
          WhiteBalanceStage::from_settings(settings),
          ToneStage::from_settings(settings),
          VibranceStage::from_settings(settings),
          SharpeningStage::from_settings(settings, {}),
          RGBCurvesStage::from_settings(settings),
          LabCurvesStage::from_settings(settings),
          ChromaCurveStage::from_settings(settings),
          NoiseReductionStage::from_settings(settings),
          LensCorrectionStage::from_settings(settings, nullptr),
          BlackAndWhiteStage::from_settings(settings),
          DemosaicStage::from_settings(settings),
          ColorMatrixStage::from_settings(settings, false),
          HueSaturationToningStage::from_settings(settings),
          ToneCurvesStage::from_settings(settings),
          InputProfileStage::from_settings(settings),
          ChromaVariantStage::from_settings(settings),
          WorkingProfileStage::from_settings(settings)};
}

// Compares through operator== alone, so what counts as a change is what each stage's equality
// covers. The names returned must match the strings in the case tables letter for letter; a set
// makes the order of the checks irrelevant and compares directly with the expectation.
std::set<std::string> touched(const StageRows& a, const StageRows& b) {
  std::set<std::string> names;
  if (!(a.exposure == b.exposure)) names.insert("exposure");
  if (!(a.whiteBalance == b.whiteBalance)) names.insert("whiteBalance");
  if (!(a.tone == b.tone)) names.insert("tone");
  if (!(a.vibrance == b.vibrance)) names.insert("vibrance");
  if (!(a.sharpening == b.sharpening)) names.insert("sharpening");
  if (!(a.rgbCurves == b.rgbCurves)) names.insert("rgbCurves");
  if (!(a.labCurves == b.labCurves)) names.insert("labCurves");
  if (!(a.chromaCurve == b.chromaCurve)) names.insert("chromaCurve");
  if (!(a.noiseReduction == b.noiseReduction)) names.insert("noiseReduction");
  if (!(a.lensCorrection == b.lensCorrection)) names.insert("lensCorrection");
  if (!(a.blackAndWhite == b.blackAndWhite)) names.insert("blackAndWhite");
  if (!(a.demosaic == b.demosaic)) names.insert("demosaic");
  if (!(a.colorMatrix == b.colorMatrix)) names.insert("colorMatrix");
  if (!(a.hueSaturationToning == b.hueSaturationToning)) names.insert("hueSaturationToning");
  if (!(a.toneCurves == b.toneCurves)) names.insert("toneCurves");
  if (!(a.inputProfile == b.inputProfile)) names.insert("inputProfile");
  if (!(a.chromaVariant == b.chromaVariant)) names.insert("chromaVariant");
  if (!(a.workingProfile == b.workingProfile)) names.insert("workingProfile");
  return names;
}

struct RowCase {
  std::string name;
  std::function<void(SettingsScalars&)> change;
  // Empty when every row must stay equal to the default, as when a feature is switched off or a
  // value is unknown: sharpening method 9 has to read as kSharpenNone.
  std::string stage;                             // the one stage the change touches
  // Run for cases without a stage too, where it confirms that the row holds its neutral value.
  std::function<bool(const StageRows&)> mapped;  // the stage's parameters after it
  // The camera profile case needs it: srcProfileType 19 switches on the curve in toneCurves and
  // also changes inputProfile. Other cases leave it out and get the empty default.
  std::string alsoStage = "";                    // a second stage reading the same setting
};

// A change of one setting touches its stage only, and the stage maps the setting to its
// parameter (scaled, held to the panel's range, or moving the brightness to the kernel).
TEST(StageRows, ASettingTouchesOnlyItsStage) {
  // The changes are applied to default settings, so some expected numbers come from defaults the
  // case never sets, such as the dead pixel threshold 7 or the vignetting radius 100. Changing a
  // default can therefore break a case whose own setting still maps correctly.
  const std::vector<RowCase> cases = {
      {"compensation", [](SettingsScalars& f) { f.exposureCompensation = 1.5f; }, "exposure",
       [](const StageRows& r) { return r.exposure.set_exp_comp == 1.5f; }},
      {"invert", [](SettingsScalars& f) { f.invertNegative = true; }, "exposure",
       [](const StageRows& r) { return r.exposure.invertNegative; }},
      {"recovery", [](SettingsScalars& f) { f.highlightRecovery = 30; }, "exposure",
       [](const StageRows& r) { return r.exposure.highlightRecovery == 30; }},
      {"shadowCorrection", [](SettingsScalars& f) { f.shadowCorrection = 70; }, "exposure",
       [](const StageRows& r) { return r.exposure.shadowCorrection == 70; }},
      {"wbType", [](SettingsScalars& f) { f.whiteBalanceType = 13; }, "whiteBalance",
       [](const StageRows& r) { return r.whiteBalance.whiteBalanceType == 13; }},
      {"wbBlue", [](SettingsScalars& f) { f.wbBlueMultiplier = 1.8f; }, "whiteBalance",
       [](const StageRows& r) { return r.whiteBalance.wbBlueMultiplier == 1.8f; }},
      {"temperature", [](SettingsScalars& f) { f.dngTemp = 5000.0f; }, "whiteBalance",
       [](const StageRows& r) { return r.whiteBalance.dngTemp == 5000.0f; }},
      {"contrast", [](SettingsScalars& f) { f.contrast = 20; }, "tone",
       [](const StageRows& r) { return r.tone.contrast == 20.0f; }},
      {"fillLight", [](SettingsScalars& f) { f.fillLight = -15; }, "tone",
       [](const StageRows& r) { return r.tone.fillLight == -15.0f; }},
      {"brightnessBeyondRange", [](SettingsScalars& f) { f.brightnessMidtones = -400; }, "tone",
       [](const StageRows& r) { return r.tone.brightnessMidtones == -25.0f; }},
      {"positiveShadows",
       [](SettingsScalars& f) {
         // The sign of the shadows decides the outcome. With 50 the type given as 1 must come out
         // as kToneByKernel, while the -40 of the negativeShadows case leaves it at 1.
         f.brightnessType = 1;
         f.shadows = 50;
       },
       "tone",
       [](const StageRows& r) {
         // The shadows value itself is kept at 50 beside the kernel value of 2.0 derived from it,
         // so both have to be checked.
         return r.tone.brightnessType == kToneByKernel && near(r.tone.brightnessShadows, 2.0f) &&
                r.tone.shadows == 50.0f;
       }},
      {"positiveHighlights", [](SettingsScalars& f) { f.highlights = 1000; }, "tone",
       [](const StageRows& r) {
         // The 1000 is held to 100 before the kernel value is derived: -8.0 is -0.08 for each of
         // the 100 units, whereas the raw setting would give -80 at that rate.
         return r.tone.highlights == 100.0f && near(r.tone.brightnessHighlights, -8.0f);
       }},
      {"negativeShadows",
       [](SettingsScalars& f) {
         f.brightnessType = 1;
         f.shadows = -40;
       },
       "tone", [](const StageRows& r) { return r.tone.brightnessType == 1; }},
      {"vibrance", [](SettingsScalars& f) { f.vibrance = 40; }, "vibrance",
       [](const StageRows& r) { return near(r.vibrance.amount, 0.4f); }},
      {"unsharpMask",
       [](SettingsScalars& f) {
         // The amount is a percentage, so 150 becomes 1.5. The threshold grows by a factor of 64,
         // so 2 becomes 128; a power of two adds no rounding, which is why that check can be
         // exact.
         f.sharpenType = kSharpenUnsharpMask;
         f.sharpenUSMAmount = 150.0f;
         f.sharpenUSMThreshold = 2.0f;
       },
       "sharpening",
       [](const StageRows& r) {
         return r.sharpening.sharpenType == kSharpenUnsharpMask &&
                near(r.sharpening.usmAmount, 1.5f) && r.sharpening.usmThreshold == 128.0f;
       }},
      {"unknownMethod", [](SettingsScalars& f) { f.sharpenType = 9; }, "",
       [](const StageRows& r) { return r.sharpening.sharpenType == kSharpenNone; }},
      {"blueGamma", [](SettingsScalars& f) { f.blueCurveGamma = 1.5f; }, "rgbCurves",
       [](const StageRows& r) { return r.rgbCurves.applies && r.rgbCurves.blue.gamma == 1.5f; }},
      {"lightnessGamma", [](SettingsScalars& f) { f.LCurveGamma = 1.2f; }, "labCurves",
       [](const StageRows& r) {
         // The gamma alone must switch the curve on, since the case sets no curve points.
         return r.labCurves.applies && r.labCurves.lightness.gamma == 1.2f;
       }},
      {"chromaGamma", [](SettingsScalars& f) { f.CCurveGamma = 0.8f; }, "chromaCurve",
       [](const StageRows& r) { return r.chromaCurve.applies; }},
      {"clarity", [](SettingsScalars& f) { f.clarityAmount = 30.0f; }, "sharpening",
       [](const StageRows& r) { return near(r.sharpening.clarityAmount, 0.3f); }},
      {"noiseReduction",
       [](SettingsScalars& f) {
         // Luminance 25 becomes a radius of 2.5, a tenth of the setting. Type 30 must leave the
         // hot and dead pixel filter off, which the next case turns on with type 1.
         f.noiseReductionType = 30;
         f.noiseReductionLuminance = 25;
       },
       "noiseReduction",
       [](const StageRows& r) {
         return r.noiseReduction.nrType == 30 && near(r.noiseReduction.nrBRadius, 2.5f) &&
                !r.noiseReduction.nrHotDeadFilterEnabled;
       }},
      {"hotPixels",
       [](SettingsScalars& f) {
         f.noiseReductionType = 1;
         f.noiseReductionHotThreshold = 4;
       },
       "noiseReduction",
       [](const StageRows& r) {
         // Only the hot threshold is set by the case; the 7 is the default of the dead threshold,
         // which enters the row along with the filter.
         return r.noiseReduction.nrHotDeadFilterEnabled && r.noiseReduction.nrHotThreshold == 4 &&
                r.noiseReduction.nrDeadThreshold == 7;
       }},
      {"filtersWhileOff",
       [](SettingsScalars& f) {
         // The noise reduction type stays at its default here, so neither value may reach the row.
         // If one did, moving a control of an inactive feature would count as a change of the
         // stage.
         f.noiseReductionSoftLookEnabled = true;
         f.noiseReductionChrominance = 40;
       },
       "", [](const StageRows& r) { return !r.noiseReduction.nrSoftLookEnabled; }},
      {"lensProfile",
       [](SettingsScalars& f) {
         f.lensProfileEnabled = true;
         f.lensProfileType = kLensProfileFromFile;
         f.lensProfileApplyDistortion = true;
       },
       "lensCorrection",
       [](const StageRows& r) {
         return r.lensCorrection.lensProfileEnabled &&
                r.lensCorrection.lensProfileType == kLensProfileFromFile &&
                r.lensCorrection.lensProfileApplyDistortion;
       }},
      {"unknownLensProfile",
       [](SettingsScalars& f) {
         // Type 4 is not one the stage accepts, so the enable switch must read as off as well. The
         // row then equals the default even though three settings have changed.
         f.lensProfileEnabled = true;
         f.lensProfileType = 4;
         f.lensProfileApplyTCA = true;
       },
       "", [](const StageRows& r) { return !r.lensCorrection.lensProfileEnabled; }},
      {"vignetting",
       [](SettingsScalars& f) {
         f.vignettingEnabled = true;
         f.vignettingAmount = -30;
       },
       "lensCorrection",
       [](const StageRows& r) {
         // The radius is not set by the case and comes from the defaults. The case that follows
         // shows the other side: a distortion of 20 without its switch must read as 0.
         return r.lensCorrection.vignettingAmount == -30 &&
                r.lensCorrection.vignettingRadius == 100;
       }},
      {"distortionWhileOff", [](SettingsScalars& f) { f.distortionAmount = 20; }, "",
       [](const StageRows& r) { return r.lensCorrection.distortionAmount == 0; }},
      {"tca",
       [](SettingsScalars& f) {
         f.tcaEnabled = true;
         f.tcaBlue = -12;
       },
       "lensCorrection", [](const StageRows& r) { return r.lensCorrection.tcaBlue == -12; }},
      {"bwMixer",
       [](SettingsScalars& f) {
         f.bwType = kBwChannelMixer;
         f.bwPreserveLuminosity = false;
       },
       "blackAndWhite",
       [](const StageRows& r) {
         // The 0.4 is the default red weight as a fraction. Rows carry only the values their type
         // uses: the mixer has weights and a hue of 0, the toned type a hue and chroma but a red
         // weight of 0, and with no conversion chosen even a red setting of 80 reads as 0.
         return r.blackAndWhite.bwType == kBwChannelMixer && near(r.blackAndWhite.bwRed, 0.4f) &&
                r.blackAndWhite.bwHue == 0;
       }},
      {"bwToned", [](SettingsScalars& f) { f.bwType = kBwTonedGreyProfile; }, "blackAndWhite",
       [](const StageRows& r) {
         return r.blackAndWhite.bwHue == 90 && r.blackAndWhite.bwChroma == 10 &&
                r.blackAndWhite.bwRed == 0.0f;
       }},
      {"bwWeightsInColour", [](SettingsScalars& f) { f.bwRed = 80; }, "",
       [](const StageRows& r) { return r.blackAndWhite.bwRed == 0.0f; }},
      {"demosaicBoost", [](SettingsScalars& f) { f.demosaicType = 352; }, "demosaic",
       [](const StageRows& r) {
         // The boost follows from the type alone: 352 brings 50, while 350 in the next case brings
         // 0, although both differ from the default type.
         return r.demosaic.demosaicType == 352 && r.demosaic.fillLightBoost == 50.0f;
       }},
      {"demosaicPlain", [](SettingsScalars& f) { f.demosaicType = 350; }, "demosaic",
       [](const StageRows& r) { return r.demosaic.fillLightBoost == 0.0f; }},
      {"blackLevelOverFlare",
       [](SettingsScalars& f) {
         // With both set, the black level wins: 2.0 percent becomes 0.02 and the flare reads -1.
         // The next case sets the flare alone, where 20 becomes 0.02, a thousandth per unit.
         f.colorMatrixFlare = 20;
         f.colorMatrixBlackLevel = 2.0f;
       },
       "colorMatrix",
       [](const StageRows& r) {
         return r.colorMatrix.customFlarePercent == -1.0f &&
                near(r.colorMatrix.customBlackLevel, 0.02f);
       }},
      {"flare", [](SettingsScalars& f) { f.colorMatrixFlare = 20; }, "colorMatrix",
       [](const StageRows& r) { return near(r.colorMatrix.customFlarePercent, 0.02f); }},
      {"whiteLevel", [](SettingsScalars& f) { f.colorMatrixWhiteLevel = 90.0f; }, "colorMatrix",
       [](const StageRows& r) { return near(r.colorMatrix.customWhiteLevel, 0.9f); }},
      {"matrixSaturation", [](SettingsScalars& f) { f.colorMatrixSaturation = -20; }, "colorMatrix",
       [](const StageRows& r) { return near(r.colorMatrix.matrix[3], 0.7152f); }},
      {"hue", [](SettingsScalars& f) { f.hue = 10; }, "hueSaturationToning",
       [](const StageRows& r) { return r.hueSaturationToning.hue == 10; }},
      {"saturation", [](SettingsScalars& f) { f.saturation = -20; }, "hueSaturationToning",
       [](const StageRows& r) { return r.hueSaturationToning.saturation == -20; }},
      {"tint", [](SettingsScalars& f) { f.tintMidtones = 8; }, "hueSaturationToning",
       [](const StageRows& r) { return r.hueSaturationToning.tintMidtones == 2.0f; }},
      {"warmCool",
       [](SettingsScalars& f) {
         f.toningType = kToningWarmCool;
         f.tintShadows = 8;
         f.warmCoolToneShadows = 12;
       },
       "hueSaturationToning",
       [](const StageRows& r) {
         // The plain tint case turns a midtone 8 into 2.0. Here the shadow tint of 8 and the
         // warm-cool value of 12 together must give 4.0, and tones() must still answer false.
         return r.hueSaturationToning.tintShadows == 4.0f && !r.hueSaturationToning.tones();
       }},
      {"monotone",
       [](SettingsScalars& f) {
         // The second split-tone saturation is set on purpose: a monotone row has to ignore it and
         // report 0, while its own 30 becomes 0.3.
         f.toningType = kToningMonotone;
         f.monotoneSaturation = 30;
         f.splitToneSaturation2 = 40;
       },
       "hueSaturationToning",
       [](const StageRows& r) {
         return near(r.hueSaturationToning.toningSaturation1, 0.3f) &&
                r.hueSaturationToning.toningSaturation2 == 0.0f;
       }},
      {"splitToneWhileNone", [](SettingsScalars& f) { f.splitToneHue1 = 120; }, "",
       [](const StageRows& r) { return r.hueSaturationToning.toningHue1 == 0; }},
      {"toneCurveGamma", [](SettingsScalars& f) { f.toneCurveRedCurveGamma = 1.4f; }, "toneCurves",
       [](const StageRows& r) {
         return r.toneCurves.hasToneCurves && r.toneCurves.red.gamma == 1.4f;
       }},
      {"cameraProfileCurve", [](SettingsScalars& f) { f.srcProfileType = 19; }, "toneCurves",
       [](const StageRows& r) { return r.toneCurves.useDNGCameraProfileToneCurve(); },
       "inputProfile"},
      {"inputKind", [](SettingsScalars& f) { f.srcProfileType = kInputSecondEmbedded; },
       "inputProfile",
       [](const StageRows& r) { return r.inputProfile.kind == kInputSecondEmbedded; }},
      {"customPrimaries",
       [](SettingsScalars& f) {
         f.srcProfileRed_x = 0.7f;
         f.srcProfileGamma = 1.8f;
       },
       "inputProfile",
       [](const StageRows& r) {
         // Red x sits at index 0 and the gamma at index 8. The row carries them although the case
         // leaves the profile type at its default.
         return r.inputProfile.customPrimaries[0] == 0.7f &&
                r.inputProfile.customPrimaries[8] == 1.8f;
       }},
      {"ownToneCurve", [](SettingsScalars& f) { f.useEmbeddedToneCurve = false; }, "toneCurves",
       [](const StageRows& r) {
         // Turning the embedded curve off changes the row without making hasToneCurves true, since
         // no curve of the user's own has been set.
         return !r.toneCurves.useEmbeddedToneCurve && !r.toneCurves.hasToneCurves;
       }},
      {"nrVersion", [](SettingsScalars& f) { f.noiseReductionVersion = 20; }, "noiseReduction",
       [](const StageRows& r) { return r.noiseReduction.nrVersion == 20; }},
  };
  const QVSettings base;
  const StageRows before = rows_of(base);
  for (const RowCase& c : cases) {
    QVSettings changed;
    c.change(changed.scalars());
    const StageRows after = rows_of(changed);
    std::set<std::string> expected;
    // Empty names are skipped because touched never returns one; inserting it would make each case
    // without a stage fail.
    for (const std::string& stage : {c.stage, c.alsoStage}) {
      if (!stage.empty()) expected.insert(stage);
    }
    EXPECT_EQ(touched(before, after), expected) << c.name;
    // The comparison above proves only that some field of the stage moved; this pins down the
    // value it moved to.
    EXPECT_TRUE(c.mapped(after)) << c.name;
  }
}

// Builds a matrix profile with a D50 white point whose one variable is the gamma, so two calls
// with different gammas give profiles with different contents.
IccProfileHandle rgb_profile(double gamma) {
  const LcmsToneCurveHandle curve(cmsBuildGamma(nullptr, gamma));
  // The channels share one curve. The array only borrows the pointer, so the handle has to stay
  // alive until the profile is created.
  cmsToneCurve* curves[3] = {curve.get(), curve.get(), curve.get()};
  const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
  const LcmsProfileHandle profile(cmsCreateRGBProfile(cmsD50_xyY(), &primaries, curves));
  return icc_profile_create_from_lcms(profile.get());
}

// Works like RowCase, but the change receives the whole settings object, because profiles are set
// through its setters and not through the scalars.
struct ProfileCase {
  std::string name;
  std::function<void(QVSettings&)> change;
  std::string stage;  // the one row the choice touches, none when empty
};

// A profile chosen in the settings touches its own row only; rows hold the profile's bytes, so
// the same profile chosen again, even as another object, touches none.
TEST(StageRows, AProfileChoiceTouchesOnlyItsRow) {
  const IccProfileHandle one = rgb_profile(1.0);
  const IccProfileHandle other = rgb_profile(1.8);
  ASSERT_TRUE(one && other);
  // The baseline holds the first profile in all three places, so setting it again must touch
  // nothing and setting the other must touch one row. The variant takes a second profile, its
  // master, and leaving that out counts as a change too.
  const std::vector<ProfileCase> cases = {
      {"working", [&](QVSettings& s) { s.setWorkingProfile(other.get()); }, "workingProfile"},
      {"workingAgain", [&](QVSettings& s) { s.setWorkingProfile(one.get()); }, ""},
      {"variant", [&](QVSettings& s) { s.setChromaVariantProfile(other.get(), one.get()); },
       "chromaVariant"},
      {"variantAgain", [&](QVSettings& s) { s.setChromaVariantProfile(one.get(), one.get()); }, ""},
      {"variantWithoutMaster",
       [&](QVSettings& s) { s.setChromaVariantProfile(other.get(), nullptr); }, "chromaVariant"},
      {"input", [&](QVSettings& s) { s.setSrcProfile(other.get()); }, "inputProfile"},
      {"inputAgain", [&](QVSettings& s) { s.setSrcProfile(one.get()); }, ""},
  };
  QVSettings base;
  base.setSrcProfile(one.get());
  base.setWorkingProfile(one.get());
  base.setChromaVariantProfile(one.get(), one.get());
  const StageRows before = rows_of(base);
  // These two checks show that the baseline rows are really filled. With empty rows the cases that
  // expect no change would pass without testing anything.
  EXPECT_EQ(before.workingProfile.profile.size(), icc_profile_bytes(one.get()).size());
  EXPECT_FALSE(before.chromaVariant.master.empty());
  for (const ProfileCase& c : cases) {
    // The baseline is rebuilt in each pass, so a profile set by one case cannot carry over to the
    // next.
    QVSettings changed;
    changed.setSrcProfile(one.get());
    changed.setWorkingProfile(one.get());
    changed.setChromaVariantProfile(one.get(), one.get());
    c.change(changed);
    const std::set<std::string> expected =
        c.stage.empty() ? std::set<std::string>{} : std::set<std::string>{c.stage};
    EXPECT_EQ(touched(before, rows_of(changed)), expected) << c.name;
  }
  // A variant without its master yields the same row as no variant at all. That is why
  // variantWithoutMaster above differs from the filled baseline.
  QVSettings lone;
  lone.setChromaVariantProfile(other.get(), nullptr);
  EXPECT_EQ(rows_of(lone).chromaVariant, ChromaVariantStage{});
}

// Settings the stages do not read touch none of them.
TEST(StageRows, OtherSettingsTouchNoStage) {
  const QVSettings base;
  QVSettings changed;
  SettingsScalars& f = changed.scalars();
  // Crop and rotation go through the same scalars as the row cases, so an empty result means the
  // stages do not read them, not that the values were lost on the way.
  f.applyCrop = true;
  f.rotationDegrees = 90.0f;
  EXPECT_TRUE(touched(rows_of(base), rows_of(changed)).empty());
}

}  // namespace
