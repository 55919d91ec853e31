#pragma once

#include <cstdint>

#include "settings/black_and_white_types.h"
#include "settings/white_balance_modes.h"

// The codes the develop settings store in their integer fields, named where the record lives.
// The enums keep the stored integer as their underlying type, so a field's value compares
// with them directly.

// Sharpening types (sharpenType).
enum SharpenType : int32_t {
  kSharpenNone = 0,
  kSharpenHybrid = 1,
  kSharpenUnsharpMask = 2,
  kSharpenDifferenceOfGaussians = 3,
  kSharpenRichardsonLucy = 4,
  kSharpenHighPass = 5,
  kSharpenReveal = 6,
};

constexpr bool sharpenTypeKnown(int32_t type) {
  return type >= kSharpenNone && type <= kSharpenReveal;
}

// Contrast and brightness types (contrastType, brightnessType): up to 2 the Lab adjustment
// profile does them, from 3 the core kernel; contrast type 4 works on luminance.
enum ToneType : int32_t {
  kToneByLabProfileLast = 2,
  kToneByKernel = 3,
  kContrastOnLuminance = 4,
};

constexpr bool toneByLabProfile(int32_t type) { return type <= kToneByLabProfileLast; }
constexpr bool toneByKernel(int32_t type) { return type >= kToneByKernel; }

// Toning types (toningType).
enum ToningType : int32_t {
  kToningNone = 0,
  kToningMonotone = 1,
  kToningSplitTone = 2,
  kToningWarmCool = 3,
};

// Demosaic codes (demosaicType) that change more than the method, and the families the
// codes fall into.
enum DemosaicCode : int32_t {
  kDemosaicSoftLook = 210,  // also the X-Trans soft-look method
  kDemosaicSigmaMonochrome = 400,
  kDemosaicSigmaMonochromeAlternate = 420,
  kDemosaicMonochromeFirst = 400,  // codes from here to kDemosaicMonochromeEnd make monochrome
  kDemosaicMonochromeEnd = 1000,
};

constexpr bool demosaicSigmaMonochrome(int32_t code) {
  return code == kDemosaicSigmaMonochrome || code == kDemosaicSigmaMonochromeAlternate;
}
constexpr bool demosaicMakesMonochrome(int32_t code) {
  return code >= kDemosaicMonochromeFirst && code < kDemosaicMonochromeEnd;
}
// The codes whose method lifts the shadows with extra fill light.
constexpr bool demosaicBoostsFillLight(int32_t code) {
  return (code >= 351 && code <= 354) || (code >= 361 && code <= 364);
}

// Input profile choices (srcProfileType) told apart beyond the named profile kinds.
enum InputProfileSource : int32_t {
  kInputFirstEmbedded = 15,
  kInputSecondEmbedded = 16,
  kInputDocumentColorSpec = 17,
  kInputCameraColorSpec = 18,
  kInputDocumentCameraProfile = 19,
  kInputNamedCameraProfile = 20,
  kInputSettingsCameraProfile = 21,
};

constexpr bool inputIsCameraProfile(int32_t kind) {
  return kind >= kInputDocumentCameraProfile && kind <= kInputSettingsCameraProfile;
}

// The highlight correction (highlightCorrection) that leaves highlights as they are.
inline constexpr int32_t kHighlightCorrectionOff = 0;
// The shadow correction (shadowCorrection) that leaves shadows as they are.
inline constexpr int32_t kShadowCorrectionOff = 0;

// Exposure types (exposureType): how exposure is applied.
enum ExposureType : int32_t {
  kExposureOnChannels = 1,
  kExposureOnLuminance = 2,
};

// Where a lens profile comes from (lensProfileType).
enum LensProfileSource : int32_t {
  kLensProfileFromCamera = 0,
  kLensProfileFromFile = 10,
};

// Noise-reduction versions (noiseReductionVersion): the settings generation whose rules apply.
enum NoiseReductionVersion : int32_t {
  kNoiseReductionOriginal = 0,
  kNoiseReductionIsoScaled = 20,
  kNoiseReductionOpponent = 30,
};
