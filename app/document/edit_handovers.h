#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "app/base/standard_image_source.h"

// Files that tie a standard image edited elsewhere to the image it came from, and the
// standard-image properties a raw opened in its place records.

// The type, depth, resolution, TIFF compression and RGB profile of the standard image at `image`
// (with `image` as the path); nullopt when it cannot be read or is no TIFF, JPEG, PNG, Photoshop
// or HEIF image.
std::optional<StandardImageSource> readStandardImageSource(const std::filesystem::path& image);

// A hand-over list: a property list naming the image open here and the standard image exported
// from it and edited elsewhere.
struct EditHandover {
  std::filesystem::path source;
  std::filesystem::path destination;
};
// Reads the list at `list` and, once it names both images, deletes it whatever follows. Nullopt
// unless both are named and are files.
std::optional<EditHandover> takeEditHandover(const std::filesystem::path& list);

// A placeholder: XML whose top-level elements name the raw to develop and the depth of the
// standard image expected back.
struct Placeholder {
  bool hasRawElement = false;
  // The raw element's text; nullopt when it is empty or not UTF-8.
  std::optional<std::string> rawPath;
  // The depth element's whole number; nullopt without one.
  std::optional<int64_t> outputBitDepth;
};
// Placeholders are small text files: larger files and files that do not start as XML are none.
inline constexpr uint64_t kMaxPlaceholderBytes = uint64_t{1} << 20;
// Nullopt when the file is no XML document.
std::optional<Placeholder> readPlaceholder(const std::filesystem::path& file);

// The profile of the standard image a placeholder expects.
enum class PlaceholderProfile { kAdobeRGB, kROMMRGB };
// What a placeholder asks of the raw it names: the standard image's type, depth and profile by
// the placeholder's own extension; nullopt when the raw is not to open in its place.
struct PlaceholderOutput {
  uint32_t type = 0;
  uint32_t depth = 0;
  PlaceholderProfile profile = PlaceholderProfile::kAdobeRGB;
  bool operator==(const PlaceholderOutput&) const = default;
};
std::optional<PlaceholderOutput> placeholderOutput(const std::filesystem::path& placeholder,
                                                   const Placeholder& content);
// Placeholders record this resolution and compression (Adobe deflate) for the image they expect.
inline constexpr uint32_t kPlaceholderDpi = 72;
inline constexpr uint32_t kPlaceholderTiffCompression = 8;
