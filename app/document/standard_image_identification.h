#pragma once

#include <cstdint>
#include <string>

#include "platform/foundation/status_code.h"
#include "rawdecoder/record/image_info.h"

// The codes identification leaves in error_code: a file that is no image the reader takes (or
// that the flags exclude), and a standard image of a colour model the program does not develop.
enum class StandardImageError : int32_t {
  kNotAStandardImage = -9612,
  kUnsupportedColorModel = 1000,
};
using enum StandardImageError;
template <>
inline constexpr bool kStatusCodeFamily<StandardImageError> = true;

// Whether identification decodes the pixels for the record's thumbnail, which also finds a cut
// or damage only decoding meets, or reads the header alone (a cut is then told from the file's
// structure, as far as the format shows it without decoding).
enum class StandardImagePixels { kDecodedForThumbnail, kNotRead };

// Identifying a standard image (TIFF, JPEG, PNG, Photoshop, HEIF/HEIC, JPEG XL, OpenEXR,
// Radiance) for a document: fills a cleared record's geometry, type code, depth, resolution,
// orientation, camera texts and EXIF, GPS and IPTC properties, settings model name and input
// profile, and the thumbnail when `pixels` asks for it. A frame whose develop needs more memory
// than the machine gives is not decoded at all: the record carries the memory refusal the load
// gives (a refusal the file's own fault earns comes first). load_standard_image reads the
// pixels the develop takes.
//
// Returns 0 with is_standard_image set; otherwise the StandardImageError it leaves in
// error_code.
// This platform decodes no camera raw through its image reader, so `allow_system_raw` excludes
// nothing and `system_raw_only` excludes every file.
int32_t identify_standard_image(
    const char* path, _QVImageInfo* info, bool allow_system_raw, bool system_raw_only,
    StandardImagePixels pixels = StandardImagePixels::kDecodedForThumbnail);

// The Model text without the Make (every occurrence, ignoring case) and one space before what
// is left, when the Model holds the Make.
std::string model_without_make(const std::string& make, const std::string& model);

// The prefix of UTF-8 `text` of at most `max_bytes` bytes, never cutting a character.
std::string utf8_prefix(const std::string& text, size_t max_bytes);
