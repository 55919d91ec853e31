#pragma once

#include <cstdint>

#include "settings/black_and_white_types.h"
#include "settings/white_balance_modes.h"

// The codes the engine switches on. The processing parameters keep them as the plain integers
// the develop settings store; these names and predicates are how the engine reads them.

// ----- statuses of the preparation and the render
inline constexpr int32_t kProcessingOK = 0;
inline constexpr int32_t kProcessingFailed = -1;  // an allocation or a missing transform
inline constexpr int32_t kProcessingCancelled = -9999;
inline constexpr int32_t kSharpenTypeInvalid = -21773;
inline constexpr int32_t kPixelShiftFramesMissing = -929215;

// ----- render pipeline kinds, chosen by the preparation
enum class PipelineKind : int32_t {
  None = 0,            // processing disabled, or nothing prepared yet
  WholeChain = 1,      // one transform from the core's output to the output profile
  InternalRGB = 2,     // input to internal RGB, black and white, internal RGB to output
  Lab = 3,             // input to Lab, the Lab stages, Lab to output
  InternalRGBLab = 4,  // input to internal RGB or Lab, black and white, Lab stages, output
};

// ----- sharpening types (sharpenType)
inline constexpr int32_t kSharpenNone = 0;
inline constexpr int32_t kSharpenHybrid = 1;
inline constexpr int32_t kSharpenUnsharpMask = 2;
inline constexpr int32_t kSharpenDifferenceOfGaussians = 3;
inline constexpr int32_t kSharpenRichardsonLucy = 4;
inline constexpr int32_t kSharpenHighPass = 5;
inline constexpr int32_t kSharpenReveal = 6;

constexpr bool sharpen_type_known(int32_t type) {
  return type >= kSharpenNone && type <= kSharpenReveal;
}

// ----- contrast and brightness types (contrastType, brightnessType): up to 2 the Lab
// adjustment profile does them, from 3 the core kernel; contrast type 4 works on luminance
inline constexpr int32_t kToneByLabProfileLast = 2;
inline constexpr int32_t kToneByKernel = 3;
inline constexpr int32_t kContrastOnLuminance = 4;

constexpr bool tone_by_lab_profile(int32_t type) { return type <= kToneByLabProfileLast; }
constexpr bool tone_by_kernel(int32_t type) { return type >= kToneByKernel; }

// ----- demosaic codes of the settings (demosaicType) that change more than the method
inline constexpr int32_t kDemosaicSoftLook = 210;  // also the X-Trans soft-look method
inline constexpr int32_t kDemosaicSigmaMonochrome = 400;
inline constexpr int32_t kDemosaicSigmaMonochromeAlternate = 420;

constexpr bool demosaic_sigma_monochrome(int32_t code) {
  return code == kDemosaicSigmaMonochrome || code == kDemosaicSigmaMonochromeAlternate;
}
// The codes whose method lifts the shadows with extra fill light.
constexpr bool demosaic_boosts_fill_light(int32_t code) {
  return (code >= 351 && code <= 354) || (code >= 361 && code <= 364);
}

// ----- input profile choices of the settings (srcProfileType) that the engine tells apart
inline constexpr int32_t kInputFirstEmbedded = 15;
inline constexpr int32_t kInputSecondEmbedded = 16;
inline constexpr int32_t kInputDocumentColorSpec = 17;
inline constexpr int32_t kInputCameraColorSpec = 18;
inline constexpr int32_t kInputDocumentCameraProfile = 19;
inline constexpr int32_t kInputNamedCameraProfile = 20;
inline constexpr int32_t kInputSettingsCameraProfile = 21;

constexpr bool input_is_camera_profile(int32_t kind) {
  return kind >= kInputDocumentCameraProfile && kind <= kInputSettingsCameraProfile;
}

// ----- exposure types of the settings (exposureType): how exposure is applied
inline constexpr int32_t kExposureOnChannels = 1;
inline constexpr int32_t kExposureOnLuminance = 2;
