#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <variant>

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
  Plain,      // whole copies; partial copies when a mask bit below hits
  Always,     // every copy, whatever the masks
  Primaries,  // as Plain, but only when the source holds no input profile
  ByCode,     // copied by hand through its setter, in the group named by the bits
  Marks,      // only the copy that makes a new record
  Never,
};

struct CopyRule {
  CopyKind kind;
  uint32_t mask1;  // bits of subsetType that name the field's group
  uint32_t mask2;  // bits of subsetType2
};

inline constexpr CopyRule g1(uint32_t bits) { return {CopyKind::Plain, bits, 0}; }
inline constexpr CopyRule g2(uint32_t bits) { return {CopyKind::Plain, 0, bits}; }
inline constexpr CopyRule g12(uint32_t bits1, uint32_t bits2) {
  return {CopyKind::Plain, bits1, bits2};
}
inline constexpr CopyRule by_code1(uint32_t bits) { return {CopyKind::ByCode, bits, 0}; }
inline constexpr CopyRule kWholeOnly{CopyKind::Plain, 0, 0};
inline constexpr CopyRule kAlways{CopyKind::Always, 0, 0};
inline constexpr CopyRule kPrimaries{CopyKind::Primaries, 0x800, 0};
inline constexpr CopyRule kMarks{CopyKind::Marks, 0, 0};
inline constexpr CopyRule kNever{CopyKind::Never, 0, 0};

// A condition on other fields under which a gated key is written.
enum class FileGate : uint8_t {
  None,
  BwTone,           // bwType 5
  BwMixer,          // bwType 6, 7, 9 or 10
  SharpenUSM,       // sharpenType 2
  SharpenDoG,       // 3
  SharpenRL,        // 4
  SharpenHighPass,  // 5
  SharpenReveal,    // 6
  SharpenHybrid,    // any other sharpenType but 0
  NoiseReduction,   // noiseReductionType not 0
  Clarity,          // clarityAmount not 0
  EdgeMask,         // edgeMaskAmount above 0
  BlackLevelUnset,  // colorMatrixBlackLevel below 0
  CustomPrimaries,  // srcProfileType 0 or 15 to 21 with no input profile held
};

enum class WriteWhen : uint8_t {
  Always,
  UnlessInitial,    // the value differs from the field's initial value
  UnlessEqual,      // the value differs from `bound`
  AtLeast,          // value >= bound
  MagnitudeAtMost,  // |value| <= bound
  Never,
};

struct FileRule {
  WriteWhen when = WriteWhen::UnlessInitial;
  double bound = 0.0;
  FileGate gate = FileGate::None;
  bool as_real = false;       // an integer field written as a property-list real
  bool read_by_code = false;  // the reader handles the key itself, in its own order

  constexpr FileRule if_gate(FileGate g) const {
    FileRule r = *this;
    r.gate = g;
    return r;
  }
  constexpr FileRule real() const {
    FileRule r = *this;
    r.as_real = true;
    return r;
  }
  constexpr FileRule by_reader() const {
    FileRule r = *this;
    r.read_by_code = true;
    return r;
  }
};

inline constexpr FileRule unless_initial() { return {}; }
inline constexpr FileRule unless(double value) { return {WriteWhen::UnlessEqual, value}; }
inline constexpr FileRule always() { return {WriteWhen::Always}; }
inline constexpr FileRule at_least(double value) { return {WriteWhen::AtLeast, value}; }
inline constexpr FileRule magnitude_at_most(double value) {
  return {WriteWhen::MagnitudeAtMost, value};
}
inline constexpr FileRule gated(FileGate gate) { return always().if_gate(gate); }
inline constexpr FileRule never() { return {WriteWhen::Never}; }

// clang-format off
#define QV_SCALAR_FIELDS(P, G, S, H) \
  P(bool,    processingDisabled,   setProcessingDisabled,   false, kAlways,      unless_initial()) \
  P(float,   toneCurveRGBCurveGamma,   setToneCurveRGBCurveGamma,   1.0f, g1(0x2), unless_initial()) \
  P(float,   toneCurveRedCurveGamma,   setToneCurveRedCurveGamma,   1.0f, g1(0x2), unless_initial()) \
  P(float,   toneCurveGreenCurveGamma, setToneCurveGreenCurveGamma, 1.0f, g1(0x2), unless_initial()) \
  P(float,   toneCurveBlueCurveGamma,  setToneCurveBlueCurveGamma,  1.0f, g1(0x2), unless_initial()) \
  P(bool,    useEmbeddedToneCurve, setUseEmbeddedToneCurve, true,  g1(0x2),      unless_initial()) \
  P(int32_t, srcProfileType,       setSrcProfileType,       0,     by_code1(0x800),  always().by_reader()) \
  S(int32_t, workingProfileType,   setWorkingProfileType,   6,     by_code1(0x1000), always().by_reader()) \
  P(int32_t, destProfileType,      setDestProfileType,      0,     by_code1(0x2000), always().by_reader()) \
  P(bool,    invertNegative,       setInvertNegative,       false, g1(0x4),      unless_initial()) \
  P(int32_t, exposureType,         setExposureType,         1,     g1(0x4),      unless_initial()) \
  P(float,   exposureCompensation, setExposureCompensation, 0.0f,  g1(0x4),      unless_initial()) \
  P(int32_t, highlightRecovery,    setHighlightRecovery,    0,     g2(0x40),     unless_initial()) \
  P(int32_t, highlightCorrection,  setHighlightCorrection,  50,    g2(0x40),     unless_initial()) \
  P(int32_t, shadowFineTune,       setShadowFineTune,       0,     g2(0x4),      unless_initial()) \
  P(int32_t, shadowCorrection,     setShadowCorrection,     25,    g2(0x4),      unless_initial()) \
  G(int32_t, whiteBalanceType,     setWhiteBalanceType,     0,     by_code1(0x8), unless_initial()) \
  P(float,   wbRedMultiplier,      setWBRedMultiplier,      1.0f,  g1(0x8),      unless(0.0)) \
  P(float,   wbGreenMultiplier,    setWBGreenMultiplier,    1.0f,  g1(0x8),      unless(0.0)) \
  P(float,   wbBlueMultiplier,     setWBBlueMultiplier,     1.0f,  g1(0x8),      unless(0.0)) \
  H(int32_t, wbRedBalance,         -,                       0,     kNever,       never()) \
  H(int32_t, wbGreenBalance,       -,                       0,     kNever,       never()) \
  H(int32_t, wbBlueBalance,        -,                       0,     kNever,       never()) \
  P(bool,    wbPreserveLuminosity, setWBPreserveLuminosity, false, g1(0x8),      unless_initial()) \
  G(float,   dngTemp,              -,                       0.0f,  g1(0x8),      unless_initial()) \
  G(float,   dngTint,              -,                       0.0f,  g1(0x8),      unless_initial()) \
  P(int32_t, bwType,               setBWType,               0,     g1(0x10),     unless_initial()) \
  P(int32_t, bwChroma,             setBWChroma,             10,    g1(0x10),     gated(FileGate::BwTone)) \
  P(int32_t, bwHue,                setBWHue,                90,    g1(0x10),     gated(FileGate::BwTone)) \
  P(int32_t, bwRed,                setBWRed,                40,    g1(0x10),     gated(FileGate::BwMixer)) \
  P(int32_t, bwGreen,              setBWGreen,              30,    g1(0x10),     gated(FileGate::BwMixer)) \
  P(int32_t, bwBlue,               setBWBlue,               30,    g1(0x10),     gated(FileGate::BwMixer)) \
  P(int32_t, bwConstant,           setBWConstant,           0,     g1(0x10),     gated(FileGate::BwMixer)) \
  P(bool,    bwPreserveLuminosity, setBWPreserveLuminosity, true,  g1(0x10),     gated(FileGate::BwMixer)) \
  P(int32_t, bwPreset,             setBWPreset,             5,     g1(0x10),     gated(FileGate::BwMixer)) \
  P(int32_t, toningType,           setToningType,           0,     g2(0x1000),   unless_initial()) \
  P(int32_t, monotoneHue,          setMonotoneHue,          0,     g2(0x1000),   unless_initial()) \
  P(int32_t, monotoneSaturation,   setMonotoneSaturation,   0,     g2(0x1000),   unless_initial()) \
  P(int32_t, splitToneHue1,        setSplitToneHue1,        0,     g2(0x1000),   unless_initial()) \
  P(int32_t, splitToneHue2,        setSplitToneHue2,        0,     g2(0x1000),   unless_initial()) \
  P(int32_t, splitToneSaturation1, setSplitToneSaturation1, 0,     g2(0x1000),   unless_initial()) \
  P(int32_t, splitToneSaturation2, setSplitToneSaturation2, 0,     g2(0x1000),   unless_initial()) \
  P(int32_t, splitToneBalance1,    setSplitToneBalance1,    100,   g2(0x1000),   unless_initial()) \
  P(int32_t, splitToneBalance,     setSplitToneBalance,     0,     g2(0x1000),   unless_initial()) \
  P(int32_t, splitToneBalance2,    setSplitToneBalance2,    100,   g2(0x1000),   unless_initial()) \
  P(int32_t, warmCoolToneShadows,  setWarmCoolToneShadows,  0,     g2(0x1000),   unless_initial()) \
  P(int32_t, warmCoolToneMidtones, setWarmCoolToneMidtones, 0,     g2(0x1000),   unless_initial()) \
  P(int32_t, warmCoolToneHighlights, setWarmCoolToneHighlights, 0, g2(0x1000),   unless_initial()) \
  P(int32_t, hue,                  setHue,                  0,     g2(0x800),    unless_initial()) \
  P(int32_t, saturation,           setSaturation,           0,     g2(0x200),    unless_initial()) \
  P(int32_t, contrast,             setContrast,             0,     g2(0x2),      unless_initial()) \
  P(int32_t, brightnessShadows,    setBrightnessShadows,    0,     g2(0x10),     unless_initial()) \
  P(int32_t, brightnessMidtones,   setBrightnessMidtones,   0,     g2(0x10),     unless_initial()) \
  P(int32_t, brightnessHighlights, setBrightnessHighlights, 0,     g2(0x10),     unless_initial()) \
  P(int32_t, tintShadows,          setTintShadows,          0,     g2(0x100),    unless_initial()) \
  P(int32_t, tintMidtones,         setTintMidtones,         0,     g2(0x100),    unless_initial()) \
  P(int32_t, tintHighlights,       setTintHighlights,       0,     g2(0x100),    unless_initial()) \
  P(int32_t, saturationType,       setSaturationType,       3,     g2(0x200),    unless(0).by_reader()) \
  P(int32_t, contrastType,         setContrastType,         3,     g2(0x2),      unless(0).by_reader()) \
  P(int32_t, brightnessType,       setBrightnessType,       3,     g2(0x10),     unless(0).by_reader()) \
  P(int32_t, vibrance,             setVibrance,             0,     g2(0x400),    unless_initial()) \
  P(int32_t, fillLight,            setFillLight,            0,     g2(0x1),      unless_initial()) \
  P(int32_t, shadows,              setShadows,              0,     g2(0x8),      unless_initial()) \
  P(int32_t, highlights,           setHighlights,           0,     g2(0x20),     unless_initial()) \
  P(float,   rgbCurveGamma,        setRGBCurveGamma,        1.0f,  g12(0x20, 0x2000), unless_initial()) \
  P(float,   redCurveGamma,        setRedCurveGamma,        1.0f,  g12(0x20, 0x2000), unless_initial()) \
  P(float,   greenCurveGamma,      setGreenCurveGamma,      1.0f,  g12(0x20, 0x2000), unless_initial()) \
  P(float,   blueCurveGamma,       setBlueCurveGamma,       1.0f,  g12(0x20, 0x2000), unless_initial()) \
  P(float,   LCurveGamma,          set_LCurveGamma,         1.0f,  g12(0x20, 0x4000), unless_initial()) \
  P(float,   CCurveGamma,          set_CCurveGamma,         1.0f,  g12(0x20, 0x4000), unless_initial()) \
  P(float,   aCurveGamma,          set_aCurveGamma,         1.0f,  g12(0x20, 0x4000), unless_initial()) \
  P(float,   bCurveGamma,          set_bCurveGamma,         1.0f,  g12(0x20, 0x4000), unless_initial()) \
  P(int32_t, clarityType,          setClarityType,          0,     g2(0x10000),  gated(FileGate::Clarity)) \
  P(float,   clarityAmount,        setClarityAmount,        0.0f,  g2(0x10000),  gated(FileGate::Clarity)) \
  P(int32_t, sharpenType,          setSharpenType,          0,     g1(0x80),     unless_initial().real()) \
  P(float,   sharpenUSMRadius,     setSharpenUSMRadius,     0.6f,  g1(0x80),     gated(FileGate::SharpenUSM)) \
  P(float,   sharpenUSMAmount,     setSharpenUSMAmount,     200.0f, g1(0x80),    gated(FileGate::SharpenUSM)) \
  P(float,   sharpenUSMThreshold,  setSharpenUSMThreshold,  0.0f,  g1(0x80),     gated(FileGate::SharpenUSM)) \
  P(int32_t, sharpenHybridBlurAmount, setSharpenHybridBlurAmount, 10, g1(0x80),  gated(FileGate::SharpenHybrid).real()) \
  P(int32_t, sharpenHybridSharpenAmount, setSharpenHybridSharpenAmount, 6, g1(0x80), gated(FileGate::SharpenHybrid).real()) \
  P(float,   sharpenDoGRadius1,    setSharpenDoGRadius1,    0.3f,  g1(0x80),     gated(FileGate::SharpenDoG)) \
  P(float,   sharpenDoGRadius2,    setSharpenDoGRadius2,    0.7f,  g1(0x80),     gated(FileGate::SharpenDoG)) \
  P(float,   sharpenDoGAmount,     setSharpenDoGAmount,     200.0f, g1(0x80),    gated(FileGate::SharpenDoG)) \
  P(float,   sharpenRLDeconvolutionRadius, setSharpenRLDeconvolutionRadius, 0.6f, g1(0x80), gated(FileGate::SharpenRL)) \
  P(int32_t, sharpenRLDeconvolutionIterations, setSharpenRLDeconvolutionIterations, 10, g1(0x80), gated(FileGate::SharpenRL)) \
  P(float,   sharpenHighPassRadius, setSharpenHighPassRadius, 0.6f, g1(0x80),    gated(FileGate::SharpenHighPass)) \
  P(float,   sharpenHighPassAmount, setSharpenHighPassAmount, 70.0f, g1(0x80),   gated(FileGate::SharpenHighPass)) \
  P(int32_t, sharpenHighPassType,  setSharpenHighPassType,  0,     g1(0x80),     gated(FileGate::SharpenHighPass)) \
  P(float,   sharpenRevealRadius,  setSharpenRevealRadius,  0.6f,  g1(0x80),     gated(FileGate::SharpenReveal)) \
  P(float,   sharpenRevealEdgeDetail, setSharpenRevealEdgeDetail, 125.0f, g1(0x80), gated(FileGate::SharpenReveal)) \
  P(float,   sharpenRevealMicroDetail, setSharpenRevealMicroDetail, 10.0f, g1(0x80), gated(FileGate::SharpenReveal)) \
  P(int32_t, sharpenRevealType,    setSharpenRevealType,    1,     g1(0x80),     gated(FileGate::SharpenReveal)) \
  P(int32_t, edgeMaskType,         setEdgeMaskType,         0,     g1(0x80),     gated(FileGate::EdgeMask)) \
  P(float,   edgeMaskAmount,       setEdgeMaskAmount,       0.0f,  g1(0x80),     gated(FileGate::EdgeMask)) \
  P(int32_t, noiseReductionType,   setNoiseReductionType,   0,     g1(0x100),    unless_initial()) \
  P(int32_t, noiseReductionChrominance, setNoiseReductionChrominance, 0, g1(0x100), gated(FileGate::NoiseReduction)) \
  P(int32_t, noiseReductionLuminance, setNoiseReductionLuminance, 0, g1(0x100),  gated(FileGate::NoiseReduction)) \
  P(int32_t, noiseReductionHotThreshold, setNoiseReductionHotThreshold, 7, g1(0x100), gated(FileGate::NoiseReduction)) \
  P(int32_t, noiseReductionDeadThreshold, setNoiseReductionDeadThreshold, 7, g1(0x100), gated(FileGate::NoiseReduction)) \
  P(bool,    noiseReductionFlagHotDeadPixels, setNoiseReductionFlagHotDeadPixels, false, g1(0x100), gated(FileGate::NoiseReduction)) \
  P(bool,    noiseReductionPatternFilterEnabled, setNoiseReductionPatternFilterEnabled, false, g1(0x100), gated(FileGate::NoiseReduction)) \
  P(bool,    noiseReductionSoftLookEnabled, setNoiseReductionSoftLookEnabled, false, g1(0x100), gated(FileGate::NoiseReduction)) \
  P(int32_t, noiseReductionChromalogic, setNoiseReductionChromalogic, 0, g1(0x100), gated(FileGate::NoiseReduction)) \
  P(int32_t, noiseReductionEarlyStage, setNoiseReductionEarlyStage, 0, g1(0x100), gated(FileGate::NoiseReduction)) \
  P(int32_t, noiseReductionVersion, setNoiseReductionVersion, 30,   g1(0x100),    always()) \
  P(bool,    useCustomOrientation, setUseCustomOrientation, false, g1(0x200),    unless_initial()) \
  P(float,   rotationDegrees,      setRotationDegrees,      -1.0f, g1(0x200),    unless_initial()) \
  P(float,   rotationAdjustmentDegrees, setRotationAdjustmentDegrees, 0.0f, g1(0x200), unless_initial()) \
  P(bool,    flipHorizontal,       setFlipHorizontal,       false, g1(0x200),    unless_initial()) \
  P(bool,    flipVertical,         setFlipVertical,         false, g1(0x200),    unless_initial()) \
  P(bool,    applyCrop,            setApplyCrop,            false, g1(0x400),    unless_initial()) \
  P(int32_t, cropConstrainType,    setCropConstrainType,    1,     g1(0x400),    unless_initial()) \
  P(float,   customCropVal1,       setCustomCropVal1,       1.0f,  g1(0x400),    unless_initial()) \
  P(float,   customCropVal2,       setCustomCropVal2,       1.0f,  g1(0x400),    unless_initial()) \
  P(int32_t, renderingIntent,      setRenderingIntent,      1,     kWholeOnly,   unless_initial()) \
  P(int32_t, renderingQuality,     setRenderingQuality,     2,     kWholeOnly,   unless_initial()) \
  P(bool,    useBlackPointCompensation, setUseBlackPointCompensation, true, kWholeOnly, unless_initial()) \
  P(int32_t, colorManagementSystemType, setColorManagementSystemType, 0, kWholeOnly, unless_initial()) \
  P(float,   srcProfileRed_x,      setSrcProfileRed_x,      0.64f,   kPrimaries, gated(FileGate::CustomPrimaries).by_reader()) \
  P(float,   srcProfileRed_y,      setSrcProfileRed_y,      0.33f,   kPrimaries, gated(FileGate::CustomPrimaries).by_reader()) \
  P(float,   srcProfileGreen_x,    setSrcProfileGreen_x,    0.30f,   kPrimaries, gated(FileGate::CustomPrimaries).by_reader()) \
  P(float,   srcProfileGreen_y,    setSrcProfileGreen_y,    0.60f,   kPrimaries, gated(FileGate::CustomPrimaries).by_reader()) \
  P(float,   srcProfileBlue_x,     setSrcProfileBlue_x,     0.15f,   kPrimaries, gated(FileGate::CustomPrimaries).by_reader()) \
  P(float,   srcProfileBlue_y,     setSrcProfileBlue_y,     0.06f,   kPrimaries, gated(FileGate::CustomPrimaries).by_reader()) \
  P(float,   srcProfileWhite_x,    setSrcProfileWhite_x,    0.3127f, kPrimaries, gated(FileGate::CustomPrimaries).by_reader()) \
  P(float,   srcProfileWhite_y,    setSrcProfileWhite_y,    0.3290f, kPrimaries, gated(FileGate::CustomPrimaries).by_reader()) \
  P(float,   srcProfileGamma,      setSrcProfileGamma,      1.0f,    kPrimaries, gated(FileGate::CustomPrimaries).by_reader()) \
  P(int32_t, colorMatrixSaturation, setColorMatrixSaturation, 0,   g1(0x1),      unless_initial()) \
  P(int32_t, colorMatrixHue,       setColorMatrixHue,       0,     g1(0x1),      unless_initial()) \
  P(int32_t, colorMatrixFlare,     setColorMatrixFlare,     -1,    g1(0x1),      unless_initial().if_gate(FileGate::BlackLevelUnset)) \
  P(float,   colorMatrixBlackLevel, setColorMatrixBlackLevel, -1.0f, g1(0x1),    at_least(0.0)) \
  P(float,   colorMatrixBlackLimit, setColorMatrixBlackLimit, -1.0f, g1(0x1),    at_least(0.0)) \
  P(float,   colorMatrixWhiteLevel, setColorMatrixWhiteLevel, -1.0f, g1(0x1),    at_least(0.0)) \
  P(float,   colorMatrixWhiteLimit, setColorMatrixWhiteLimit, -1.0f, g1(0x1),    at_least(0.0)) \
  P(float,   colorMatrixBaselineExposure, setColorMatrixBaselineExposure, -100.0f, g1(0x1), magnitude_at_most(1.0)) \
  P(bool,    lensProfileEnabled,   setLensProfileEnabled,   false, g2(0x20000),  unless_initial()) \
  P(int32_t, lensProfileType,      setLensProfileType,      0,     g2(0x20000),  unless_initial()) \
  P(bool,    lensProfileUseCameraSettings, setLensProfileUseCameraSettings, false, g2(0x20000), unless_initial()) \
  P(bool,    lensProfileApplyTCA,  setLensProfileApplyTCA,  false, g2(0x20000),  unless_initial()) \
  P(bool,    lensProfileApplyDistortion, setLensProfileApplyDistortion, false, g2(0x20000), unless_initial()) \
  P(bool,    lensProfileApplyVignetting, setLensProfileApplyVignetting, false, g2(0x20000), unless_initial()) \
  P(bool,    tcaEnabled,           setTCAEnabled,           false, g2(0x40000),  unless_initial()) \
  P(bool,    tcaAutoEnabled,       setTCAAutoEnabled,       false, g2(0x40000),  unless_initial()) \
  P(int32_t, tcaRed,               setTCARed,               0,     g2(0x40000),  unless_initial()) \
  P(int32_t, tcaBlue,              setTCABlue,              0,     g2(0x40000),  unless_initial()) \
  P(bool,    distortionEnabled,    setDistortionEnabled,    false, g2(0x80000),  unless_initial()) \
  P(int32_t, distortionAmount,     setDistortionAmount,     0,     g2(0x80000),  unless_initial()) \
  P(bool,    vignettingEnabled,    setVignettingEnabled,    false, g2(0x100000), unless_initial()) \
  P(int32_t, vignettingAmount,     setVignettingAmount,     0,     g2(0x100000), unless_initial()) \
  P(int32_t, vignettingMidpoint,   setVignettingMidpoint,   50,    g2(0x100000), unless_initial()) \
  P(int32_t, vignettingRadius,     setVignettingRadius,     100,   g2(0x100000), unless_initial()) \
  P(int32_t, vignettingXOffset,    setVignettingXOffset,    0,     g2(0x100000), unless_initial()) \
  P(int32_t, vignettingYOffset,    setVignettingYOffset,    0,     g2(0x100000), unless_initial()) \
  P(int32_t, imageLabelValue,      setImageLabelValue,      0,     kMarks,       unless_initial()) \
  P(bool,    imageHasCheckMark,    setImageHasCheckMark,    false, kMarks,       unless_initial()) \
  P(double,  imageStarRating,      setImageStarRating,      -99.0, kMarks,       at_least(-1.0)) \
  P(int32_t, subsetType,           setSubsetType,           -1,    kNever,       unless_initial()) \
  P(int32_t, subsetType2,          setSubsetType2,          -1,    kNever,       unless_initial()) \
  P(int32_t, demosaicType,         setDemosaicType,         0,     g2(0x8000),   unless_initial())
// clang-format on

// Storage of every row, with its initial value.
struct SettingsScalars {
#define QV_SCALAR_MEMBER(type, name, setter, initial, copy, file) type name = initial;
  QV_SCALAR_FIELDS(QV_SCALAR_MEMBER, QV_SCALAR_MEMBER, QV_SCALAR_MEMBER, QV_SCALAR_MEMBER)
#undef QV_SCALAR_MEMBER
};

using ScalarMember = std::variant<bool SettingsScalars::*, int32_t SettingsScalars::*,
                                  float SettingsScalars::*, double SettingsScalars::*>;

struct ScalarField {
  std::string_view name;  // property name and file key
  ScalarMember member;
  CopyRule copy;
  FileRule file;
};

// Every row, in declaration order.
std::span<const ScalarField> settings_scalar_fields();

// The field of that name; nullptr when there is none.
const ScalarField* find_scalar_field(std::string_view name);

// The twelve curves: name, gamma field, subset bits and the name of the has-test.
// clang-format off
#define QV_CURVE_FIELDS(C) \
  C(toneCurveRGBCurve,   toneCurveRGBCurveGamma,   0x2,  0,      hasToneCurveRGBCurve) \
  C(toneCurveRedCurve,   toneCurveRedCurveGamma,   0x2,  0,      hasToneCurveRedCurve) \
  C(toneCurveGreenCurve, toneCurveGreenCurveGamma, 0x2,  0,      hasToneCurveGreenCurve) \
  C(toneCurveBlueCurve,  toneCurveBlueCurveGamma,  0x2,  0,      hasToneCurveBlueCurve) \
  C(rgbCurve,            rgbCurveGamma,            0x20, 0x2000, hasRGBCurve) \
  C(redCurve,            redCurveGamma,            0x20, 0x2000, hasRedCurve) \
  C(greenCurve,          greenCurveGamma,          0x20, 0x2000, hasGreenCurve) \
  C(blueCurve,           blueCurveGamma,           0x20, 0x2000, hasBlueCurve) \
  C(LCurve,              LCurveGamma,              0x20, 0x4000, hasLCurve) \
  C(CCurve,              CCurveGamma,              0x20, 0x4000, hasCCurve) \
  C(aCurve,              aCurveGamma,              0x20, 0x4000, hasACurve) \
  C(bCurve,              bCurveGamma,              0x20, 0x4000, hasBCurve)
// clang-format on

enum class CurveId : uint8_t {
#define QV_CURVE_ID(name, gamma, mask1, mask2, has) name,
  QV_CURVE_FIELDS(QV_CURVE_ID)
#undef QV_CURVE_ID
};
inline constexpr size_t kCurveCount = 12;

struct CurveField {
  std::string_view name;  // property name and file key
  CurveId id;
  float SettingsScalars::*gamma;
  uint32_t mask1;
  uint32_t mask2;
};

std::span<const CurveField> settings_curve_fields();

// The subset groups in the order a partial copy visits them: (mask word 1 or 2, bit).
struct SubsetGroup {
  int word;
  uint32_t bit;
};
std::span<const SubsetGroup> settings_subset_groups();
