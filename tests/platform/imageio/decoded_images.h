#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// Test readers for every export format, each through its own library (libtiff, libpng, libjpeg,
// libjxl, libheif, OpenJPEG) or, for Photoshop documents, a byte walk: pixels as RGB samples
// and the embedded ICC profile.

namespace test_support {

struct DecodedImage {
  int64_t width = 0;
  int64_t height = 0;
  int bits = 8;               // bits per sample in the file: 8 or 16
  std::vector<uint16_t> rgb;  // red, green, blue per pixel, at `bits` bits
  std::vector<uint8_t> icc;   // empty when the file has none
  uint16_t sample(int64_t x, int64_t y, int channel) const {
    return rgb[static_cast<size_t>((y * width + x) * 3 + channel)];
  }
};

// Chooses the reader by the file's extension (tif, png, jpg, jxl, heic, jp2, psd, psb); nullopt
// when the reader fails, with the reason in `error`.
std::optional<DecodedImage> decode_image_file(const std::filesystem::path& path,
                                              std::string* error = nullptr);

// The metadata items of a HEIC file's primary image of `type` ("Exif", or "mime" for XMP).
std::vector<std::vector<uint8_t>> heic_metadata(const std::filesystem::path& path,
                                                const std::string& type);

}  // namespace test_support
