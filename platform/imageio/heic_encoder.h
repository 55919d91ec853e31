#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/imageio/encoded_image.h"

// HEVC pictures of any level are at most this many pixels a side (level 6.2); x265 goes beyond
// it, but what it then writes conforms to no level and decoders may refuse it.
inline constexpr int64_t kHeicMaxSide = 16888;

// Encodes an image as an 8-bit HEIC file (HEVC through libheif) into `out`. `quality` is the
// lossy compression quality 0 to 1 (1 is the best), given to the encoder as 0 to 100. The
// profile, when given, is stored as the image's ICC colour profile; an EXIF block (a TIFF byte
// stream) and an XMP packet, when given, become the image's metadata items. 16-bit samples are
// rounded to 8 bits. An EXIF block that does not begin with a TIFF header is refused with the
// image (kEncodeBadImage). Returns kEncodeOk, kEncodeBadImage or kEncodeFailed (`out` then
// empty).
EncodeStatus encode_heic(const ImageBuffer& pixels, int bits_per_pixel, float quality,
                         std::span<const uint8_t> icc, std::span<const uint8_t> exif,
                         std::span<const uint8_t> xmp, std::vector<uint8_t>* out);

// The encoder's quality for a compression quality of 0 to 1: rounded to 0 to 100.
int heic_encoder_quality(float quality);
