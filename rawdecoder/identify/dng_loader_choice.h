#pragma once

#include "rawdecoder/record/image_info.h"
#include "rawdecoder/record/tiff_photometric.h"

// The pixel loaders a DNG raw image can go to.
enum class DngLoader {
  kNone,
  kVc5,          // load_vc5_raw
  kSdkRgb,       // load_dng_sdk_rgb_raw
  kSdkCfa,       // load_dng_sdk_cfa_raw
  kStripeLjpeg,  // load_dng_stripe_ljpeg_raw
  kStripe,       // load_dng_stripe_raw
  kCfa8,         // load_dng_cfa8_raw
  kCfa,          // load_dng_cfa_raw
  kMono,         // load_dng_mono_raw
  kRgb,          // load_dng_rgb_raw
  kRgb8,         // load_dng_rgb8_raw
};

// Codes identification leaves in error_code for DNG layouts it cannot load.
inline constexpr int32_t kDngTooManyBits = -9916;            // more than 32 bits per sample
inline constexpr int32_t kDngStripeNot16Bit = -9917;         // 1 x 3 colour stripes below 16 bits
inline constexpr int32_t kDngStaggeredLayout = -9932;        // CFALayout 2 or more
inline constexpr int32_t kDngTooManySamples = -9947;         // 4 or more samples per pixel
inline constexpr int32_t kDngTwoSampleLosslessJpeg = -9948;  // full-colour lossless JPEG, 2 samples

// Chooses the loader of the raw IFD from its compression, samples, bits and CFA repeat, with the
// record's is_dng_full_image (LinearRaw), strip and tile tables and ActiveArea. Writes what the
// choice implies: is_dng_full_image for full-colour layouts, data_offset and data_length for
// VC-5, neutral white-balance presets for monochrome images, the preview and top trim of
// colour-stripe layouts, and error_code for layouts that cannot be loaded (then kNone).
DngLoader choose_dng_loader(_QVImageInfo* info, const _TIFF_ImageData& ifd);

// The routine of a loader; null for kNone.
LoadRawFn dng_loader_routine(DngLoader loader);
