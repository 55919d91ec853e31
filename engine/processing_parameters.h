#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "develop/color_matrix.h"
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
#include "develop/white_balance_choice.h"
#include "engine/develop_stages.h"

// The processing parameters the develop settings turn into: plain numbers and flags that the
// preparation, the pipeline and the kernels read instead of the settings, and the parameters
// of the develop/ stages, each made by its stage from the settings. Profiles and the
// colour-engine options live in the processor's ColorWorld, curve tables and lens blocks
// beside it. The values at creation are those of a new processor. Which thread reads and writes
// them, and under which lock, is the processor's rule (QVImageProcessor::colorWorldMutex_).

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
  X(DemosaicStage, demosaic,           {}) \
  X(bool,    usingSigmaMonochrome,     false) \
  /* lens corrections */ \
  X(LensCorrectionStage, lensCorrection, {}) \
  /* the colour matrix with the settings' levels, the levels resolved, exposure */ \
  X(ColorMatrixStage, colorMatrix,              {}) \
  X(float,   src_max,                           0.0f) \
  X(float,   black,                             0.0f) \
  X(bool,    blackSubtractedForVignette,        false) \
  X(ExposureStage, exposureControls,            {}) \
  X(float,   exposure,                          0.0f) \
  X(float,   camera_baseline_exp_comp,          0.0f) \
  X(float,   camera_iso_exp_comp,               0.0f) \
  X(float,   camera_edr_exp_comp,               0.0f) \
  X(bool,    useLuminanceForExposure,           false) \
  /* camera colour: the profile rows (the input one unset until resolved for the document) */ \
  X(std::optional<InputProfileStage>, inputProfileChoice, std::nullopt) \
  X(ChromaVariantStage, chromaVariantChoice, {}) \
  X(WorkingProfileStage, workingProfileChoice, {}) \
  X(bool,    usingEmbeddedProfile, false) \
  X(bool,    scanDecodedToLinear,  false) \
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
  /* black and white, detail */ \
  X(BlackAndWhiteStage, blackAndWhite, {}) \
  X(SharpeningStage, sharpening, {}) \
  X(NoiseReductionStage, noiseReduction, {}) \
  /* tone curves and adjustments */ \
  X(bool,    cameraCurveRGBOnly,           false) \
  X(ToneCurvesStage, toneCurves,           {}) \
  QV_DEVELOP_STAGES(X) \
  X(ToneStage, tone, {}) \
  X(HueSaturationToningStage, hueSaturationToning, {})
// clang-format on

struct ProcessingParameters {
#define QV_PARAMETER_MEMBER(type, name, initial) type name = initial;
  QV_PROCESSING_PARAMETERS(QV_PARAMETER_MEMBER)
#undef QV_PARAMETER_MEMBER
  bool operator==(const ProcessingParameters&) const = default;
};
