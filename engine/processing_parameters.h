#pragma once

#include <array>
#include <cstdint>

#include "develop/exposure.h"
#include "develop/sharpening.h"
#include "develop/tone.h"
#include "develop/white_balance_choice.h"
#include "engine/develop_stages.h"

// The processing parameters the develop settings turn into: plain numbers and flags that the
// preparation, the pipeline and the kernels read instead of the settings, and the parameters
// of the develop/ stages, each made by its stage from the settings. Profiles and the
// colour-engine options live in the processor's ColorWorld, curve tables and lens blocks
// beside it. The values at creation are those of a new processor.

// 3 x 3 floats, row-major; the processor's matrices act on a pixel as a row vector.
using Matrix3 = std::array<float, 9>;

// clang-format off
#define QV_PROCESSING_PARAMETERS(X) \
  /* stage flags: raised by the setters, consumed by the preparation */ \
  X(bool,    imageInterpolationNeeded, false) \
  X(bool,    whiteBalanceUpdateNeeded, false) \
  X(bool,    lensCorrectionChanged,    false) \
  X(bool,    toneCurvesChanged,        false) \
  X(bool,    colorMatchingChanged,     false) \
  X(bool,    demosaicTypeSelected,     false) \
  /* mode and demosaic */ \
  X(bool,    processingDisabled,       false) \
  X(int32_t, demosaicType,             0) \
  X(bool,    usingSigmaMonochrome,     false) \
  X(float,   fillLightBoost,           0.0f) \
  /* lens corrections */ \
  X(bool,    lensProfileEnabled,         false) \
  X(int32_t, lensProfileType,            0) \
  X(bool,    lensProfileApplyTCA,        false) \
  X(bool,    lensProfileApplyDistortion, false) \
  X(bool,    lensProfileApplyVignetting, false) \
  X(bool,    tcaEnabled,                 false) \
  X(bool,    tcaAutoEnabled,             false) \
  X(int32_t, tcaRed,                     0) \
  X(int32_t, tcaBlue,                    0) \
  X(bool,    distortionEnabled,          false) \
  X(int32_t, distortionAmount,           0) \
  X(bool,    vignettingEnabled,          false) \
  X(int32_t, vignettingAmount,           0) \
  X(int32_t, vignettingMidpoint,         0) \
  X(int32_t, vignettingRadius,           0) \
  X(int32_t, vignettingXOffset,          0) \
  X(int32_t, vignettingYOffset,          0) \
  /* levels and exposure */ \
  X(float,   customFlarePercent,                0.0f) \
  X(float,   customBlackLevel,                  -1.0f) \
  X(float,   customWhiteLevel,                  -1.0f) \
  X(float,   src_max,                           0.0f) \
  X(float,   black,                             0.0f) \
  X(bool,    blackSubtractedForVignette,        false) \
  X(float,   override_camera_baseline_exp_comp, 0.0f) \
  X(ExposureStage, exposureControls,            {}) \
  X(float,   exposure,                          0.0f) \
  X(float,   camera_baseline_exp_comp,          0.0f) \
  X(float,   camera_iso_exp_comp,               0.0f) \
  X(float,   camera_edr_exp_comp,               0.0f) \
  X(bool,    useLuminanceForExposure,           false) \
  /* camera colour */ \
  X(Matrix3, colorMatrix,          Matrix3{}) \
  X(bool,    usingEmbeddedProfile, false) \
  X(Matrix3, embeddedColorMatrix,  Matrix3{}) \
  /* white balance: the settings' choice, the measurement caches (-99 = not measured), results */ \
  X(WhiteBalanceStage, whiteBalance, {}) \
  X(float,   grayWorldRed,         -99.0f) \
  X(float,   grayWorldGreen,       0.0f) \
  X(float,   grayWorldBlue,        -99.0f) \
  X(float,   whitePatchRed,        -99.0f) \
  X(float,   whitePatchGreen,      0.0f) \
  X(float,   whitePatchBlue,       -99.0f) \
  X(float,   baseMultiplier,       0.0f) \
  X(float,   redMultiplier,        0.0f) \
  X(float,   greenMultiplier,      0.0f) \
  X(float,   blueMultiplier,       0.0f) \
  /* black and white (the type is the colour world's bwType) */ \
  X(int32_t, bwHue,      0) \
  X(int32_t, bwChroma,   0) \
  X(float,   bwRed,      0.0f) \
  X(float,   bwGreen,    0.0f) \
  X(float,   bwBlue,     0.0f) \
  X(float,   bwConstant, 0.0f) \
  X(SharpeningStage, sharpening, {}) \
  /* noise reduction and the CFA filters */ \
  X(int32_t, nrType,                 0) \
  X(int32_t, nrVersion,              0) \
  X(float,   nrARadius,              0.0f) \
  X(float,   nrBRadius,              0.0f) \
  X(bool,    nrHotDeadFilterEnabled, false) \
  X(int32_t, nrHotThreshold,         6) \
  X(int32_t, nrDeadThreshold,        6) \
  X(bool,    nrPatternFilterEnabled, false) \
  X(bool,    nrSoftLookEnabled,      false) \
  X(int32_t, nrChromalogic,          0) \
  X(float,   nrEarlyStage,           0.0f) \
  /* tone curve and adjustments */ \
  X(bool,    cameraCurveRGBOnly,           false) \
  X(bool,    useDNGCameraProfileToneCurve, false) \
  QV_DEVELOP_STAGES(X) \
  X(ToneStage, tone, {})
// clang-format on

struct ProcessingParameters {
#define QV_PARAMETER_MEMBER(type, name, initial) type name = initial;
  QV_PROCESSING_PARAMETERS(QV_PARAMETER_MEMBER)
#undef QV_PARAMETER_MEMBER
  bool operator==(const ProcessingParameters&) const = default;
};
