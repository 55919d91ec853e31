/*
 * Lists the settings' scalar and curve fields as macro rows and defines the small constexpr types
 * that describe how a row is copied and written. SettingsScalars expands the scalar rows into real
 * members, and ScalarField pairs a member pointer with its rules so that code can loop over the
 * fields of a record. Copy rules reduce subset groups to two mask words, which a partial copy
 * tests group by group. File rules join a test on the value with an optional gate on other fields.
 * A new row changes storage, table and copies together, so its rules must be chosen with care.
 */
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <variant>

#include "settings/subset_groups.h"

// The develop settings' number and flag fields in one table. Each row gives the field's type,
// name (also its key in settings files), setter, initial value, how copies treat it and when
// the settings file carries it. The record's storage and accessors, the whole and partial
// copies, the subset masks and the file reader and writer are all made from these rows.
//
// Rows come in four kinds, which only decide the generated accessors:
//   P  getter and plain setter
//   G  getter only (the setter has side effects and is written by hand)
//   S  plain setter only (the getter resolves something and is written by hand)
//   H  no accessors (read from old files, used by the reader only)

// How the whole and partial copies treat a field.
enum class CopyKind : uint8_t {
  // With both masks 0 no group hits, so the field moves in whole copies alone, as with kWholeOnly.
  Plain,      // whole copies; partial copies when a mask bit below hits
  // Used by processingDisabled alone. The whole copy takes it in its loop, but the partial copy
  // assigns that field by name before it visits the groups, so a second row of this kind needs its
  // own assignment there.
  Always,     // every copy, whatever the masks
  // copyInputProfile does this copy for whole and partial copies alike. When the source holds a
  // profile, these fields of the target are not copied over.
  Primaries,  // as Plain, but only when the source holds no input profile
  // Both copy loops skip these rows: the three profile kinds and whiteBalanceType. Their place
  // among the other calls matters. For instance, setWhiteBalanceType must run before the
  // multipliers are copied, or its resets would undo them.
  ByCode,     // copied by hand through its setter, in the group named by the bits
  // Held by the label, check mark and star rating. copyWithZone copies them after the whole copy,
  // while applySettingsTo leaves the target's own marks alone.
  Marks,      // only the copy that makes a new record
  // Used for the two subset masks and the three old white balance integers. A mask describes what
  // its own record passes on, so it does not travel with a copy.
  Never,
};

// Holds raw bits instead of one group because a field may belong to two. rgbCurveGamma carries the
// bits of CurveGammas and RGBCurves, and a partial copy that names either group takes it.
struct CopyRule {
  CopyKind kind;
  uint32_t mask1;  // bits of subsetType that name the field's group
  uint32_t mask2;  // bits of subsetType2
};

using SG = SubsetGroup;

// Splits the bits into the two words here, so a row can name groups without knowing which mask
// holds them.
inline constexpr CopyRule copyRule(CopyKind kind, SubsetBits bits) {
  return {kind, bits.mask1, bits.mask2};
}
// The braces build a SubsetBits from the group. For example, in(SG::Hue) gives kind Plain with the
// bits of Hue, so the field moves in whole copies and in partial copies that name Hue.
inline constexpr CopyRule in(SubsetGroup group) { return copyRule(CopyKind::Plain, {group}); }
// Either group is enough to copy the field. When a partial copy names both, the field is written
// twice with the same value, which changes nothing.
inline constexpr CopyRule in(SubsetGroup group, SubsetGroup also) {
  return copyRule(CopyKind::Plain, {group, also});
}
// The bits record the group, but the kind keeps the row out of the copy loops. Both applyWholeTo
// and the matching case in copyGroup must therefore copy the field themselves.
inline constexpr CopyRule byCode(SubsetGroup group) {
  return copyRule(CopyKind::ByCode, {group});
}
// For the rendering intent, rendering quality, black point compensation and colour management
// system rows. No subset group carries them, so a partial copy leaves the target's values as they
// are.
inline constexpr CopyRule kWholeOnly{CopyKind::Plain, 0, 0};
inline constexpr CopyRule kAlways{CopyKind::Always, 0, 0};
// The bits show the group, though copyInputProfile picks these rows by their kind and does not
// read the masks.
inline constexpr CopyRule kPrimaries = copyRule(CopyKind::Primaries, {SubsetGroup::InputProfile});
inline constexpr CopyRule kMarks{CopyKind::Marks, 0, 0};
inline constexpr CopyRule kNever{CopyKind::Never, 0, 0};

// A condition on other fields under which a gated key is written.
enum class FileGate : uint8_t {
  // The test on the field's own value decides alone.
  None,
  BwTone,           // kBwTonedGreyProfile
  // Covers the three weights, the constant, the luminosity flag and the preset. They are written
  // as a set, so a red weight still at its initial 40 is listed too.
  BwMixer,          // bwTakesMixerWeights
  // The sharpening gates keep the parameters of unselected types out of the file. With sharpenType
  // 2 the USM radius, amount and threshold are written, and values left over from a high-pass
  // setting are not.
  SharpenUSM,       // kSharpenUnsharpMask
  SharpenDoG,       // kSharpenDifferenceOfGaussians
  SharpenRL,        // kSharpenRichardsonLucy
  SharpenHighPass,  // kSharpenHighPass
  SharpenReveal,    // kSharpenReveal
  // Defined by exclusion, so a code outside the enum, such as 9, counts as hybrid and brings the
  // two hybrid amounts with it.
  SharpenHybrid,    // any other sharpenType but kSharpenNone
  // Does not cover noiseReductionVersion, which is written in every case, so a file states its
  // rules even with noise reduction off.
  NoiseReduction,   // noiseReductionType not 0 (off)
  // clarityAmount sits behind its own gate, so an amount of 0 leaves out both the type and the
  // amount.
  Clarity,          // clarityAmount not 0
  EdgeMask,         // edgeMaskAmount above 0
  // Used for colorMatrixFlare. The black level is itself written only from 0 up, so the flare and
  // the black level exclude each other in a file: at -1 the flare may appear, at 0 the black level
  // does.
  BlackLevelUnset,  // colorMatrixBlackLevel below 0
  // Narrower than the Primaries copy rule, which looks only at whether a profile is held. With
  // srcProfileType 3 and no profile held, the primaries are copied between records but not written
  // to the file.
  CustomPrimaries,  // srcProfileType 0 or 15 to 21 with no input profile held
};

// The test that the field's own value must pass to be written. Where a rule also has a gate, both
// must hold.
enum class WriteWhen : uint8_t {
  Always,
  // Compares with the row's `initial` column and needs no bound. A contrast of 0 is left out,
  // while a highlightCorrection of 0 is written because that field starts at 50.
  UnlessInitial,    // the value differs from the field's initial value
  // For fields where the value to leave out is not the initial one. contrastType starts at 3 with
  // bound 0, so a 3 is written and a 0 is left out.
  UnlessEqual,      // the value differs from `bound`
  // Lets a negative number stand for unset: colorMatrixWhiteLevel starts at -1 and is written from
  // 0 up.
  AtLeast,          // value >= bound
  // Used by colorMatrixBaselineExposure. Its initial -100 fails the test, while 0.5 and -1.0 pass.
  MagnitudeAtMost,  // |value| <= bound
  // For the old balance integers, which are read but not written back.
  Never,
};

// The defaults already form a complete rule, so unlessInitial() can return empty braces. The
// functions below set the test and bound, and the modifiers return changed copies, so a row can
// chain them: gated(FileGate::SharpenHybrid).real() means always, behind that gate, as a real.
struct FileRule {
  WriteWhen when = WriteWhen::UnlessInitial;
  // A double serves integer and floating-point rows alike. The bounds in use, 0, 1 and -1, are
  // exact in float too, so comparing a float field with them brings no rounding surprise. Always,
  // UnlessInitial and Never have no use for it.
  double bound = 0.0;
  FileGate gate = FileGate::None;
  // Set for sharpenType and the two hybrid amounts. It concerns the form in the file, and the
  // field stays an int32_t in memory.
  bool as_real = false;       // an integer field written as a property-list real
  // Set for the profile kinds, the primaries and the saturation, contrast and brightness types. It
  // concerns reading and leaves the write test as it is.
  bool read_by_code = false;  // the reader handles the key itself, in its own order

  // Keeps the value test and adds the gate to it. colorMatrixFlare joins unlessInitial() with
  // BlackLevelUnset, so it is written when it differs from -1 and the black level is below 0.
  constexpr FileRule ifGate(FileGate g) const {
    FileRule r = *this;
    r.gate = g;
    return r;
  }
  constexpr FileRule real() const {
    FileRule r = *this;
    r.as_real = true;
    return r;
  }
  constexpr FileRule byReader() const {
    FileRule r = *this;
    r.read_by_code = true;
    return r;
  }
};

inline constexpr FileRule unlessInitial() { return {}; }
// The white balance multipliers use this with 0 although they start at 1, so a neutral 1.0 is
// written and a 0 is left out.
inline constexpr FileRule unless(double value) { return {WriteWhen::UnlessEqual, value}; }
inline constexpr FileRule always() { return {WriteWhen::Always}; }
// The bound itself passes: imageStarRating, with bound -1, is written at -1 but not at its initial
// -99.
inline constexpr FileRule atLeast(double value) { return {WriteWhen::AtLeast, value}; }
inline constexpr FileRule magnitudeAtMost(double value) {
  return {WriteWhen::MagnitudeAtMost, value};
}
// Starts from always(), so an open gate lets initial values through as well. With sharpenType 2 an
// untouched sharpenUSMRadius of 0.6 still goes to the file, which makes the parameter set
// complete.
inline constexpr FileRule gated(FileGate gate) { return always().ifGate(gate); }
inline constexpr FileRule never() { return {WriteWhen::Never}; }

// clang-format off
#define QV_SCALAR_FIELDS(P, G, S, H) \
  P(bool,    processingDisabled,   setProcessingDisabled,   false, kAlways,      unlessInitial()) \
  P(float,   toneCurveRGBCurveGamma,   setToneCurveRGBCurveGamma,   1.0f, in(SG::CameraToneCurve), unlessInitial()) \
  P(float,   toneCurveRedCurveGamma,   setToneCurveRedCurveGamma,   1.0f, in(SG::CameraToneCurve), unlessInitial()) \
  P(float,   toneCurveGreenCurveGamma, setToneCurveGreenCurveGamma, 1.0f, in(SG::CameraToneCurve), unlessInitial()) \
  P(float,   toneCurveBlueCurveGamma,  setToneCurveBlueCurveGamma,  1.0f, in(SG::CameraToneCurve), unlessInitial()) \
  P(bool,    useEmbeddedToneCurve, setUseEmbeddedToneCurve, true,  in(SG::CameraToneCurve),      unlessInitial()) \
  P(int32_t, srcProfileType,       setSrcProfileType,       0,     byCode(SG::InputProfile),  always().byReader()) \
  S(int32_t, workingProfileType,   setWorkingProfileType,   6,     byCode(SG::WorkingProfile), always().byReader()) \
  P(int32_t, destProfileType,      setDestProfileType,      0,     byCode(SG::OutputProfile), always().byReader()) \
  P(bool,    invertNegative,       setInvertNegative,       false, in(SG::Exposure),      unlessInitial()) \
  P(int32_t, exposureType,         setExposureType,         1,     in(SG::Exposure),      unlessInitial()) \
  P(float,   exposureCompensation, setExposureCompensation, 0.0f,  in(SG::Exposure),      unlessInitial()) \
  P(int32_t, highlightRecovery,    setHighlightRecovery,    0,     in(SG::HighlightRecovery),     unlessInitial()) \
  P(int32_t, highlightCorrection,  setHighlightCorrection,  50,    in(SG::HighlightRecovery),     unlessInitial()) \
  P(int32_t, shadowFineTune,       setShadowFineTune,       0,     in(SG::BlackFineTune),      unlessInitial()) \
  P(int32_t, shadowCorrection,     setShadowCorrection,     25,    in(SG::BlackFineTune),      unlessInitial()) \
  G(int32_t, whiteBalanceType,     setWhiteBalanceType,     0,     byCode(SG::WhiteBalance), unlessInitial()) \
  P(float,   wbRedMultiplier,      setWBRedMultiplier,      1.0f,  in(SG::WhiteBalance),      unless(0.0)) \
  P(float,   wbGreenMultiplier,    setWBGreenMultiplier,    1.0f,  in(SG::WhiteBalance),      unless(0.0)) \
  P(float,   wbBlueMultiplier,     setWBBlueMultiplier,     1.0f,  in(SG::WhiteBalance),      unless(0.0)) \
  H(int32_t, wbRedBalance,         -,                       0,     kNever,       never()) \
  H(int32_t, wbGreenBalance,       -,                       0,     kNever,       never()) \
  H(int32_t, wbBlueBalance,        -,                       0,     kNever,       never()) \
  P(bool,    wbPreserveLuminosity, setWBPreserveLuminosity, false, in(SG::WhiteBalance),      unlessInitial()) \
  G(float,   dngTemp,              -,                       0.0f,  in(SG::WhiteBalance),      unlessInitial()) \
  G(float,   dngTint,              -,                       0.0f,  in(SG::WhiteBalance),      unlessInitial()) \
  P(int32_t, bwType,               setBWType,               0,     in(SG::Monochrome),     unlessInitial()) \
  P(int32_t, bwChroma,             setBWChroma,             10,    in(SG::Monochrome),     gated(FileGate::BwTone)) \
  P(int32_t, bwHue,                setBWHue,                90,    in(SG::Monochrome),     gated(FileGate::BwTone)) \
  P(int32_t, bwRed,                setBWRed,                40,    in(SG::Monochrome),     gated(FileGate::BwMixer)) \
  P(int32_t, bwGreen,              setBWGreen,              30,    in(SG::Monochrome),     gated(FileGate::BwMixer)) \
  P(int32_t, bwBlue,               setBWBlue,               30,    in(SG::Monochrome),     gated(FileGate::BwMixer)) \
  P(int32_t, bwConstant,           setBWConstant,           0,     in(SG::Monochrome),     gated(FileGate::BwMixer)) \
  P(bool,    bwPreserveLuminosity, setBWPreserveLuminosity, true,  in(SG::Monochrome),     gated(FileGate::BwMixer)) \
  P(int32_t, bwPreset,             setBWPreset,             5,     in(SG::Monochrome),     gated(FileGate::BwMixer)) \
  P(int32_t, toningType,           setToningType,           0,     in(SG::Toning),   unlessInitial()) \
  P(int32_t, monotoneHue,          setMonotoneHue,          0,     in(SG::Toning),   unlessInitial()) \
  P(int32_t, monotoneSaturation,   setMonotoneSaturation,   0,     in(SG::Toning),   unlessInitial()) \
  P(int32_t, splitToneHue1,        setSplitToneHue1,        0,     in(SG::Toning),   unlessInitial()) \
  P(int32_t, splitToneHue2,        setSplitToneHue2,        0,     in(SG::Toning),   unlessInitial()) \
  P(int32_t, splitToneSaturation1, setSplitToneSaturation1, 0,     in(SG::Toning),   unlessInitial()) \
  P(int32_t, splitToneSaturation2, setSplitToneSaturation2, 0,     in(SG::Toning),   unlessInitial()) \
  P(int32_t, splitToneBalance1,    setSplitToneBalance1,    100,   in(SG::Toning),   unlessInitial()) \
  P(int32_t, splitToneBalance,     setSplitToneBalance,     0,     in(SG::Toning),   unlessInitial()) \
  P(int32_t, splitToneBalance2,    setSplitToneBalance2,    100,   in(SG::Toning),   unlessInitial()) \
  P(int32_t, warmCoolToneShadows,  setWarmCoolToneShadows,  0,     in(SG::Toning),   unlessInitial()) \
  P(int32_t, warmCoolToneMidtones, setWarmCoolToneMidtones, 0,     in(SG::Toning),   unlessInitial()) \
  P(int32_t, warmCoolToneHighlights, setWarmCoolToneHighlights, 0, in(SG::Toning),   unlessInitial()) \
  P(int32_t, hue,                  setHue,                  0,     in(SG::Hue),    unlessInitial()) \
  P(int32_t, saturation,           setSaturation,           0,     in(SG::Saturation),    unlessInitial()) \
  P(int32_t, contrast,             setContrast,             0,     in(SG::Contrast),      unlessInitial()) \
  P(int32_t, brightnessShadows,    setBrightnessShadows,    0,     in(SG::Brightness),     unlessInitial()) \
  P(int32_t, brightnessMidtones,   setBrightnessMidtones,   0,     in(SG::Brightness),     unlessInitial()) \
  P(int32_t, brightnessHighlights, setBrightnessHighlights, 0,     in(SG::Brightness),     unlessInitial()) \
  P(int32_t, tintShadows,          setTintShadows,          0,     in(SG::WhiteBalanceFineTune),    unlessInitial()) \
  P(int32_t, tintMidtones,         setTintMidtones,         0,     in(SG::WhiteBalanceFineTune),    unlessInitial()) \
  P(int32_t, tintHighlights,       setTintHighlights,       0,     in(SG::WhiteBalanceFineTune),    unlessInitial()) \
  P(int32_t, saturationType,       setSaturationType,       3,     in(SG::Saturation),    unless(0).byReader()) \
  P(int32_t, contrastType,         setContrastType,         3,     in(SG::Contrast),      unless(0).byReader()) \
  P(int32_t, brightnessType,       setBrightnessType,       3,     in(SG::Brightness),     unless(0).byReader()) \
  P(int32_t, vibrance,             setVibrance,             0,     in(SG::Vibrance),    unlessInitial()) \
  P(int32_t, fillLight,            setFillLight,            0,     in(SG::FillLight),      unlessInitial()) \
  P(int32_t, shadows,              setShadows,              0,     in(SG::Shadows),      unlessInitial()) \
  P(int32_t, highlights,           setHighlights,           0,     in(SG::Highlights),     unlessInitial()) \
  P(float,   rgbCurveGamma,        setRGBCurveGamma,        1.0f,  in(SG::CurveGammas, SG::RGBCurves), unlessInitial()) \
  P(float,   redCurveGamma,        setRedCurveGamma,        1.0f,  in(SG::CurveGammas, SG::RGBCurves), unlessInitial()) \
  P(float,   greenCurveGamma,      setGreenCurveGamma,      1.0f,  in(SG::CurveGammas, SG::RGBCurves), unlessInitial()) \
  P(float,   blueCurveGamma,       setBlueCurveGamma,       1.0f,  in(SG::CurveGammas, SG::RGBCurves), unlessInitial()) \
  P(float,   LCurveGamma,          set_LCurveGamma,         1.0f,  in(SG::CurveGammas, SG::LabCurves), unlessInitial()) \
  P(float,   CCurveGamma,          set_CCurveGamma,         1.0f,  in(SG::CurveGammas, SG::LabCurves), unlessInitial()) \
  P(float,   aCurveGamma,          set_aCurveGamma,         1.0f,  in(SG::CurveGammas, SG::LabCurves), unlessInitial()) \
  P(float,   bCurveGamma,          set_bCurveGamma,         1.0f,  in(SG::CurveGammas, SG::LabCurves), unlessInitial()) \
  P(int32_t, clarityType,          setClarityType,          0,     in(SG::Clarity),  gated(FileGate::Clarity)) \
  P(float,   clarityAmount,        setClarityAmount,        0.0f,  in(SG::Clarity),  gated(FileGate::Clarity)) \
  P(int32_t, sharpenType,          setSharpenType,          0,     in(SG::Sharpening),     unlessInitial().real()) \
  P(float,   sharpenUSMRadius,     setSharpenUSMRadius,     0.6f,  in(SG::Sharpening),     gated(FileGate::SharpenUSM)) \
  P(float,   sharpenUSMAmount,     setSharpenUSMAmount,     200.0f, in(SG::Sharpening),    gated(FileGate::SharpenUSM)) \
  P(float,   sharpenUSMThreshold,  setSharpenUSMThreshold,  0.0f,  in(SG::Sharpening),     gated(FileGate::SharpenUSM)) \
  P(int32_t, sharpenHybridBlurAmount, setSharpenHybridBlurAmount, 10, in(SG::Sharpening),  gated(FileGate::SharpenHybrid).real()) \
  P(int32_t, sharpenHybridSharpenAmount, setSharpenHybridSharpenAmount, 6, in(SG::Sharpening), gated(FileGate::SharpenHybrid).real()) \
  P(float,   sharpenDoGRadius1,    setSharpenDoGRadius1,    0.3f,  in(SG::Sharpening),     gated(FileGate::SharpenDoG)) \
  P(float,   sharpenDoGRadius2,    setSharpenDoGRadius2,    0.7f,  in(SG::Sharpening),     gated(FileGate::SharpenDoG)) \
  P(float,   sharpenDoGAmount,     setSharpenDoGAmount,     200.0f, in(SG::Sharpening),    gated(FileGate::SharpenDoG)) \
  P(float,   sharpenRLDeconvolutionRadius, setSharpenRLDeconvolutionRadius, 0.6f, in(SG::Sharpening), gated(FileGate::SharpenRL)) \
  P(int32_t, sharpenRLDeconvolutionIterations, setSharpenRLDeconvolutionIterations, 10, in(SG::Sharpening), gated(FileGate::SharpenRL)) \
  P(float,   sharpenHighPassRadius, setSharpenHighPassRadius, 0.6f, in(SG::Sharpening),    gated(FileGate::SharpenHighPass)) \
  P(float,   sharpenHighPassAmount, setSharpenHighPassAmount, 70.0f, in(SG::Sharpening),   gated(FileGate::SharpenHighPass)) \
  P(int32_t, sharpenHighPassType,  setSharpenHighPassType,  0,     in(SG::Sharpening),     gated(FileGate::SharpenHighPass)) \
  P(float,   sharpenRevealRadius,  setSharpenRevealRadius,  0.6f,  in(SG::Sharpening),     gated(FileGate::SharpenReveal)) \
  P(float,   sharpenRevealEdgeDetail, setSharpenRevealEdgeDetail, 125.0f, in(SG::Sharpening), gated(FileGate::SharpenReveal)) \
  P(float,   sharpenRevealMicroDetail, setSharpenRevealMicroDetail, 10.0f, in(SG::Sharpening), gated(FileGate::SharpenReveal)) \
  P(int32_t, sharpenRevealType,    setSharpenRevealType,    1,     in(SG::Sharpening),     gated(FileGate::SharpenReveal)) \
  P(int32_t, edgeMaskType,         setEdgeMaskType,         0,     in(SG::Sharpening),     gated(FileGate::EdgeMask)) \
  P(float,   edgeMaskAmount,       setEdgeMaskAmount,       0.0f,  in(SG::Sharpening),     gated(FileGate::EdgeMask)) \
  P(int32_t, noiseReductionType,   setNoiseReductionType,   0,     in(SG::NoiseReduction),    unlessInitial()) \
  P(int32_t, noiseReductionChrominance, setNoiseReductionChrominance, 0, in(SG::NoiseReduction), gated(FileGate::NoiseReduction)) \
  P(int32_t, noiseReductionLuminance, setNoiseReductionLuminance, 0, in(SG::NoiseReduction),  gated(FileGate::NoiseReduction)) \
  P(int32_t, noiseReductionHotThreshold, setNoiseReductionHotThreshold, 7, in(SG::NoiseReduction), gated(FileGate::NoiseReduction)) \
  P(int32_t, noiseReductionDeadThreshold, setNoiseReductionDeadThreshold, 7, in(SG::NoiseReduction), gated(FileGate::NoiseReduction)) \
  P(bool,    noiseReductionFlagHotDeadPixels, setNoiseReductionFlagHotDeadPixels, false, in(SG::NoiseReduction), gated(FileGate::NoiseReduction)) \
  P(bool,    noiseReductionPatternFilterEnabled, setNoiseReductionPatternFilterEnabled, false, in(SG::NoiseReduction), gated(FileGate::NoiseReduction)) \
  P(bool,    noiseReductionSoftLookEnabled, setNoiseReductionSoftLookEnabled, false, in(SG::NoiseReduction), gated(FileGate::NoiseReduction)) \
  P(int32_t, noiseReductionChromalogic, setNoiseReductionChromalogic, 0, in(SG::NoiseReduction), gated(FileGate::NoiseReduction)) \
  P(int32_t, noiseReductionEarlyStage, setNoiseReductionEarlyStage, 0, in(SG::NoiseReduction), gated(FileGate::NoiseReduction)) \
  P(int32_t, noiseReductionVersion, setNoiseReductionVersion, 30,   in(SG::NoiseReduction),    always()) \
  P(bool,    useCustomOrientation, setUseCustomOrientation, false, in(SG::Orientation),    unlessInitial()) \
  P(float,   rotationDegrees,      setRotationDegrees,      -1.0f, in(SG::Orientation),    unlessInitial()) \
  P(float,   rotationAdjustmentDegrees, setRotationAdjustmentDegrees, 0.0f, in(SG::Orientation), unlessInitial()) \
  P(bool,    flipHorizontal,       setFlipHorizontal,       false, in(SG::Orientation),    unlessInitial()) \
  P(bool,    flipVertical,         setFlipVertical,         false, in(SG::Orientation),    unlessInitial()) \
  P(bool,    applyCrop,            setApplyCrop,            false, in(SG::Crop),    unlessInitial()) \
  P(int32_t, cropConstrainType,    setCropConstrainType,    1,     in(SG::Crop),    unlessInitial()) \
  P(float,   customCropVal1,       setCustomCropVal1,       1.0f,  in(SG::Crop),    unlessInitial()) \
  P(float,   customCropVal2,       setCustomCropVal2,       1.0f,  in(SG::Crop),    unlessInitial()) \
  P(int32_t, renderingIntent,      setRenderingIntent,      1,     kWholeOnly,   unlessInitial()) \
  P(int32_t, renderingQuality,     setRenderingQuality,     2,     kWholeOnly,   unlessInitial()) \
  P(bool,    useBlackPointCompensation, setUseBlackPointCompensation, true, kWholeOnly, unlessInitial()) \
  P(int32_t, colorManagementSystemType, setColorManagementSystemType, 0, kWholeOnly, unlessInitial()) \
  P(float,   srcProfileRed_x,      setSrcProfileRed_x,      0.64f,   kPrimaries, gated(FileGate::CustomPrimaries).byReader()) \
  P(float,   srcProfileRed_y,      setSrcProfileRed_y,      0.33f,   kPrimaries, gated(FileGate::CustomPrimaries).byReader()) \
  P(float,   srcProfileGreen_x,    setSrcProfileGreen_x,    0.30f,   kPrimaries, gated(FileGate::CustomPrimaries).byReader()) \
  P(float,   srcProfileGreen_y,    setSrcProfileGreen_y,    0.60f,   kPrimaries, gated(FileGate::CustomPrimaries).byReader()) \
  P(float,   srcProfileBlue_x,     setSrcProfileBlue_x,     0.15f,   kPrimaries, gated(FileGate::CustomPrimaries).byReader()) \
  P(float,   srcProfileBlue_y,     setSrcProfileBlue_y,     0.06f,   kPrimaries, gated(FileGate::CustomPrimaries).byReader()) \
  P(float,   srcProfileWhite_x,    setSrcProfileWhite_x,    0.3127f, kPrimaries, gated(FileGate::CustomPrimaries).byReader()) \
  P(float,   srcProfileWhite_y,    setSrcProfileWhite_y,    0.3290f, kPrimaries, gated(FileGate::CustomPrimaries).byReader()) \
  P(float,   srcProfileGamma,      setSrcProfileGamma,      1.0f,    kPrimaries, gated(FileGate::CustomPrimaries).byReader()) \
  P(int32_t, colorMatrixSaturation, setColorMatrixSaturation, 0,   in(SG::ColorMatrix),      unlessInitial()) \
  P(int32_t, colorMatrixHue,       setColorMatrixHue,       0,     in(SG::ColorMatrix),      unlessInitial()) \
  P(int32_t, colorMatrixFlare,     setColorMatrixFlare,     -1,    in(SG::ColorMatrix),      unlessInitial().ifGate(FileGate::BlackLevelUnset)) \
  P(float,   colorMatrixBlackLevel, setColorMatrixBlackLevel, -1.0f, in(SG::ColorMatrix),    atLeast(0.0)) \
  P(float,   colorMatrixBlackLimit, setColorMatrixBlackLimit, -1.0f, in(SG::ColorMatrix),    atLeast(0.0)) \
  P(float,   colorMatrixWhiteLevel, setColorMatrixWhiteLevel, -1.0f, in(SG::ColorMatrix),    atLeast(0.0)) \
  P(float,   colorMatrixWhiteLimit, setColorMatrixWhiteLimit, -1.0f, in(SG::ColorMatrix),    atLeast(0.0)) \
  P(float,   colorMatrixBaselineExposure, setColorMatrixBaselineExposure, -100.0f, in(SG::ColorMatrix), magnitudeAtMost(1.0)) \
  P(bool,    lensProfileEnabled,   setLensProfileEnabled,   false, in(SG::LensProfile),  unlessInitial()) \
  P(int32_t, lensProfileType,      setLensProfileType,      0,     in(SG::LensProfile),  unlessInitial()) \
  P(bool,    lensProfileUseCameraSettings, setLensProfileUseCameraSettings, false, in(SG::LensProfile), unlessInitial()) \
  P(bool,    lensProfileApplyTCA,  setLensProfileApplyTCA,  false, in(SG::LensProfile),  unlessInitial()) \
  P(bool,    lensProfileApplyDistortion, setLensProfileApplyDistortion, false, in(SG::LensProfile), unlessInitial()) \
  P(bool,    lensProfileApplyVignetting, setLensProfileApplyVignetting, false, in(SG::LensProfile), unlessInitial()) \
  P(bool,    tcaEnabled,           setTCAEnabled,           false, in(SG::ChromaticAberration),  unlessInitial()) \
  P(bool,    tcaAutoEnabled,       setTCAAutoEnabled,       false, in(SG::ChromaticAberration),  unlessInitial()) \
  P(int32_t, tcaRed,               setTCARed,               0,     in(SG::ChromaticAberration),  unlessInitial()) \
  P(int32_t, tcaBlue,              setTCABlue,              0,     in(SG::ChromaticAberration),  unlessInitial()) \
  P(bool,    distortionEnabled,    setDistortionEnabled,    false, in(SG::Distortion),  unlessInitial()) \
  P(int32_t, distortionAmount,     setDistortionAmount,     0,     in(SG::Distortion),  unlessInitial()) \
  P(bool,    vignettingEnabled,    setVignettingEnabled,    false, in(SG::Vignetting), unlessInitial()) \
  P(int32_t, vignettingAmount,     setVignettingAmount,     0,     in(SG::Vignetting), unlessInitial()) \
  P(int32_t, vignettingMidpoint,   setVignettingMidpoint,   50,    in(SG::Vignetting), unlessInitial()) \
  P(int32_t, vignettingRadius,     setVignettingRadius,     100,   in(SG::Vignetting), unlessInitial()) \
  P(int32_t, vignettingXOffset,    setVignettingXOffset,    0,     in(SG::Vignetting), unlessInitial()) \
  P(int32_t, vignettingYOffset,    setVignettingYOffset,    0,     in(SG::Vignetting), unlessInitial()) \
  P(int32_t, imageLabelValue,      setImageLabelValue,      0,     kMarks,       unlessInitial()) \
  P(bool,    imageHasCheckMark,    setImageHasCheckMark,    false, kMarks,       unlessInitial()) \
  P(double,  imageStarRating,      setImageStarRating,      -99.0, kMarks,       atLeast(-1.0)) \
  P(int32_t, subsetType,           setSubsetType,           -1,    kNever,       unlessInitial()) \
  P(int32_t, subsetType2,          setSubsetType2,          -1,    kNever,       unlessInitial()) \
  P(int32_t, demosaicType,         setDemosaicType,         0,     in(SG::RawProcessing),   unlessInitial())
// clang-format on

// Storage of every row, with its initial value.
struct SettingsScalars {
// Turns a row into a member with a default initializer, so a newly made SettingsScalars already
// holds the table's initial values. The setter, copy and file columns are dropped here.
#define QV_SCALAR_MEMBER(type, name, setter, initial, copy, file) type name = initial;
  // The four kinds get the same storage. H rows need it too, as the reader has to put the old
  // values somewhere even though no accessor is generated.
  QV_SCALAR_FIELDS(QV_SCALAR_MEMBER, QV_SCALAR_MEMBER, QV_SCALAR_MEMBER, QV_SCALAR_MEMBER)
#undef QV_SCALAR_MEMBER
};

using ScalarMember = std::variant<bool SettingsScalars::*, int32_t SettingsScalars::*,
                                  float SettingsScalars::*, double SettingsScalars::*>;

// Describes a field and holds no value, so one table serves every record: the member pointer is
// applied to whichever SettingsScalars is at hand.
struct ScalarField {
  // Made from the member's name by the preprocessor, so renaming a member in the table also
  // changes its file key, and keys in files saved earlier would no longer match.
  std::string_view name;  // property name and file key
  // The alternative held tells the field's type, so no separate type tag is needed. A row of a new
  // type, say int64_t, does not compile until ScalarMember lists it as well.
  ScalarMember member;
  CopyRule copy;
  FileRule file;
};

// Every row, in declaration order.
std::span<const ScalarField> settingsScalarFields();

// The field of that name; nullptr when there is none.
const ScalarField* findScalarField(std::string_view name);

// The twelve curves: name, gamma field, subset groups and the name of the has-test.
// clang-format off
#define QV_CURVE_FIELDS(C) \
  C(toneCurveRGBCurve,   toneCurveRGBCurveGamma,   curveGroups(SG::CameraToneCurve),      hasToneCurveRGBCurve) \
  C(toneCurveRedCurve,   toneCurveRedCurveGamma,   curveGroups(SG::CameraToneCurve),      hasToneCurveRedCurve) \
  C(toneCurveGreenCurve, toneCurveGreenCurveGamma, curveGroups(SG::CameraToneCurve),      hasToneCurveGreenCurve) \
  C(toneCurveBlueCurve,  toneCurveBlueCurveGamma,  curveGroups(SG::CameraToneCurve),      hasToneCurveBlueCurve) \
  C(rgbCurve,            rgbCurveGamma,            curveGroups(SG::CurveGammas, SG::RGBCurves), hasRGBCurve) \
  C(redCurve,            redCurveGamma,            curveGroups(SG::CurveGammas, SG::RGBCurves), hasRedCurve) \
  C(greenCurve,          greenCurveGamma,          curveGroups(SG::CurveGammas, SG::RGBCurves), hasGreenCurve) \
  C(blueCurve,           blueCurveGamma,           curveGroups(SG::CurveGammas, SG::RGBCurves), hasBlueCurve) \
  C(LCurve,              LCurveGamma,              curveGroups(SG::CurveGammas, SG::LabCurves), hasLCurve) \
  C(CCurve,              CCurveGamma,              curveGroups(SG::CurveGammas, SG::LabCurves), hasCCurve) \
  C(aCurve,              aCurveGamma,              curveGroups(SG::CurveGammas, SG::LabCurves), hasACurve) \
  C(bCurve,              bCurveGamma,              curveGroups(SG::CurveGammas, SG::LabCurves), hasBCurve)
// clang-format on

enum class CurveId : uint8_t {
// The property name becomes the enumerator, so the ids count from 0 in row order and match the
// positions in the curve table.
#define QV_CURVE_ID(name, gamma, groups, has) name,
  QV_CURVE_FIELDS(QV_CURVE_ID)
#undef QV_CURVE_ID
};
// Set by hand. A static_assert beside the curve table compares it with the number of rows.
inline constexpr size_t kCurveCount = 12;

// Returns bare bits and no CopyRule, because curves have no copy kind: a whole copy assigns them
// all at once, and a partial copy tests the bits.
constexpr SubsetBits curveGroups(SubsetGroup group) { return {group}; }
// The comma lies inside the call's parentheses, so the row macro still receives both groups as one
// argument.
constexpr SubsetBits curveGroups(SubsetGroup group, SubsetGroup also) { return {group, also}; }

struct CurveField {
  std::string_view name;  // property name and file key
  CurveId id;
  // The gamma also has a scalar row of its own and is copied by the scalar loop, not with the
  // curve. Both rows must name the same groups, or a partial copy would bring a curve without its
  // gamma.
  float SettingsScalars::*gamma;
  uint32_t mask1;
  uint32_t mask2;
};

// Entry i describes the curve whose CurveId has the value i, since both come from the same rows.
std::span<const CurveField> settingsCurveFields();

// The groups a partial copy visits, in mask order (ColorStyle names no field and is left out).
std::span<const SubsetGroup> settingsSubsetGroups();
