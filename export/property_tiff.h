#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/foundation/property_list.h"

// What the platform's image destination writes of the export property dictionaries, as TIFF:
// the TIFF dictionary's fields in the primary directory, the EXIF dictionary's in the EXIF
// directory, the GPS dictionary's in the GPS directory, the IPTC dictionary as an IPTC-IIM
// block and the auxiliary EXIF dictionary with the IPTC star rating as an XMP packet. Values
// that do not fit their field are left out.

// The EXIF block of the TIFF, EXIF and GPS dictionaries: a little-endian TIFF stream without
// an image. Empty when none of them has a value.
std::vector<uint8_t> exifBlockOfProperties(const foundation::PlistDictionary& properties);

// A 16 x 16 8-bit RGB image carrying every dictionary: the placeholder whose metadata the
// toolkit's TIFF handler reads back. Empty when it cannot be made.
std::vector<uint8_t> placeholderTiffOfProperties(const foundation::PlistDictionary& properties);

// The closest rational to `value` (a continued fraction, denominators up to 10^6): 0.008 is
// 1/125, 2.8 is 14/5. None when it does not fit 32 bits (unsigned, or signed for `is_signed`).
struct TiffRational {
  int64_t numerator = 0;
  int64_t denominator = 1;
  bool operator==(const TiffRational&) const = default;
};
std::optional<TiffRational> tiffRationalOf(double value, bool is_signed);
