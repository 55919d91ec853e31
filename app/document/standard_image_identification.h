#pragma once

#include <cstdint>
#include <string>

#include "rawdecoder/record/image_info.h"

// Identifying a standard image (TIFF, JPEG, PNG, Photoshop, HEIF/HEIC, JPEG XL, OpenEXR,
// Radiance) for a document: fills a cleared record's geometry, type code, depth, resolution,
// orientation, camera texts and EXIF, GPS and IPTC properties, settings model name and input
// profile. No pixels are read; load_standard_image reads them.
//
// Returns 0 with is_standard_image set; -1 (error_code -1) when the file cannot be read as an
// image or the flags exclude it; 1000 (error_code 1000) for an unsupported colour model.
// This platform decodes no camera raw through its image reader, so `allow_system_raw` excludes
// nothing and `system_raw_only` excludes every file.
int32_t identify_standard_image(const char* path, _QVImageInfo* info, bool allow_system_raw,
                                bool system_raw_only);

// The Model text without the Make (every occurrence, ignoring case) and one space before what
// is left, when the Model holds the Make.
std::string model_without_make(const std::string& make, const std::string& model);

// The prefix of UTF-8 `text` of at most `max_bytes` bytes, never cutting a character.
std::string utf8_prefix(const std::string& text, size_t max_bytes);
