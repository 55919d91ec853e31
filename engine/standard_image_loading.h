#pragma once

#include <cstdint>

#include "platform/foundation/status_code.h"
#include "platform/imageio/image_source.h"
#include "rawdecoder/record/image_info.h"
#include "rawdecoder/record/raw_status.h"

// Loading the pixels of a standard image (a record whose is_standard_image is set) into the
// record's img_pix, width x height interleaved 16-bit RGB, in the linear standard-image profile.

// Type codes of standard images (standard_image_type); the document keeps the same codes.
enum StandardImageType : uint32_t {
  kStandardImageOther = 0,  // also OpenEXR and Radiance
  kStandardImageTIFF = 1,
  kStandardImageJPEG = 2,
  kStandardImagePNG = 3,
  kStandardImagePhotoshop = 4,
  kStandardImageHEIF = 5,
  kStandardImageJPEGXL = 6,
};

// Floating-point samples are scaled so that 1.0 lands here, leaving three stops above white;
// the engine gives those stops back through camera_edr_exp.
inline constexpr float kFloatSampleScale = 8188.0f;
inline constexpr float kFloatSourceExposure = 3.0f;

// A floating-point sample x 8188, rounded and clamped to 0..65535 (NaN gives 0).
uint16_t floatSample16(float value);

// One row of a decoded image as 16-bit RGB (width x 3 samples at `out`), before any colour
// conversion: 8-bit samples x 257, 16-bit integers as they are, floats x 8188 clamped to
// 0..65535; grey is copied to red, green and blue, alpha is dropped; CMYK is taken as plain
// device inks on sRGB white, Lab is converted to sRGB. False for layouts that are not converted
// (two-component half floats, floating-point CMYK, other depths). One row of decoded Lab samples
// as L*, a*, b* floats (width x 3 at `out`).
void standardImageLabRow(const DecodedImage& image, uint64_t y, float* out);

bool standardImageRowToRgb16(const DecodedImage& image, uint64_t y, uint16_t* out);

// The code load_standard_image leaves in error_code for an image it cannot load.
enum class StandardImageLoadStatus : int32_t {
  kStandardImageUnloadable = -9611,
};
using enum StandardImageLoadStatus;
template <>
inline constexpr bool kStatusCodeFamily<StandardImageLoadStatus> = true;

// Decodes the file into img_pix (at least width x height x 6 bytes, allocated by the engine)
// and converts it into the standard-image profile; writes camera_edr_exp and the presets. The
// source profile is not kept in the record: the processor's copy of the record owns no heap
// members. Returns 0, or kLoadStepFailed with error_code kStandardImageUnloadable for an empty
// path, a file that cannot be decoded, a decoded size other than the record's, a buffer too
// small, or samples left unconverted. OpenEXR files keep their own primaries (the input
// profile says which) and fail with kLoadStepFailed alone.
int32_t load_standard_image(const char* path, _QVImageInfo* info);
