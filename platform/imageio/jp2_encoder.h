#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/imageio/encoded_image.h"

// The codestream's size fields are 32-bit; far below them, the whole image is held as 32-bit
// samples by OpenJPEG, so this is also a memory bound.
inline constexpr int64_t kJpeg2000MaxPixels = int64_t{1} << 30;

// Encodes an image as a JPEG 2000 file into `out`: an OpenJPEG codestream wrapped in JP2 boxes of
// our own (signature, file type, header with the image header, the colour specification and,
// for a resolution above 0, the default display resolution; the XMP packet in its uuid box; the
// codestream box). The colour specification carries the ICC profile, or declares sRGB without
// one. `quality` 1 (or above) is lossless (reversible 5/3 wavelet); below 1 the irreversible 9/7
// wavelet at the compression ratio jp2_compression_ratio(quality). Samples keep their depth (8
// or 16 bits). The encoder runs on the active processors (the bytes do not depend on their
// count). Returns kEncodeOk, kEncodeBadImage or kEncodeFailed (`out` then empty).
EncodeStatus encode_jpeg2000(const ImageBuffer& pixels, int bits_per_pixel, float quality,
                             std::span<const uint8_t> icc, float pixels_per_inch,
                             std::span<const uint8_t> xmp, std::vector<uint8_t>* out);

// Lossy rate: each step of 1/8 below quality 1 doubles the ratio of raw to coded size, so
// quality 0.5 gives 16:1 and quality 0 gives 256:1.
float jp2_compression_ratio(float quality);

// The uuid that marks an XMP packet in JPEG 2000 files.
inline constexpr uint8_t kJp2XmpUuid[16] = {0xBE, 0x7A, 0xCF, 0xCB, 0x97, 0xA9, 0x42, 0xE8,
                                            0x9C, 0x71, 0x99, 0x94, 0x91, 0xE3, 0xAF, 0xAC};
