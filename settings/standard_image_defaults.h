#pragma once

#include <array>
#include <filesystem>
#include <string_view>

// The names standard images go by when settings are chosen for them: one per format, so that
// all images of a format share their camera defaults.
namespace standard_image_model {
inline constexpr std::string_view kTIFF = "TIFF";
inline constexpr std::string_view kJPEG = "JPEG";
inline constexpr std::string_view kPNG = "PNG";
inline constexpr std::string_view kPhotoshop = "PSD";
inline constexpr std::string_view kHEIF = "HEIF";
inline constexpr std::string_view kJPEGXL = "JXL";
inline constexpr std::string_view kOpenEXR = "OpenEXR";
inline constexpr std::string_view kRadiance = "RadianceHDR";
// Every other format the image reader takes.
inline constexpr std::string_view kOther = "Standard Image";

inline constexpr std::array<std::string_view, 9> kAll = {
    kTIFF, kJPEG, kPNG, kPhotoshop, kHEIF, kJPEGXL, kOpenEXR, kRadiance, kOther};
}  // namespace standard_image_model

// Writes the application's camera defaults for standard images into `folder` (created when
// missing), one file per model name: the settings a new record starts with, but reading the
// image through its own profile, which is the one its pixels were converted into, instead of a
// camera's, without the shadow lift meant for a sensor's noise floor, which would raise black
// above the codes after it, and, but for the float formats, without the highlight blend meant
// for a camera's clipped channels, which would pale an image's bright colours (the float formats
// keep it, as their exposure road gives back what loading brought down). False when a file
// cannot be written.
bool writeStandardImageCameraDefaults(const std::filesystem::path& folder);
