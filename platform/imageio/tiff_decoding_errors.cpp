#include "platform/imageio/tiff_decoding_errors.h"

#include <array>
#include <cstdio>
#include <span>
#include <string_view>

namespace image_source_formats {
namespace {

// libtiff names its fax decoders Fax3Decode1D, Fax3Decode2D, Fax4Decode and Fax3DecodeRLE.
constexpr std::string_view kFaxDecoders = "Fax";
constexpr std::array<std::string_view, 3> kFaxDamage = {"Premature EOL", "Premature EOF",
                                                        "Line length mismatch"};
// libjpeg's warnings, passed on by the JPEG and old-style JPEG decoders.
constexpr std::array<std::string_view, 2> kLibjpegModules = {"JPEGLib", "LibJpeg"};
constexpr std::array<std::string_view, 2> kLibjpegDamage = {"Corrupt JPEG data",
                                                            "Premature end of JPEG file"};

bool starts_with_any(std::string_view text, std::span<const std::string_view> starts) {
  for (const std::string_view start : starts)
    if (text.starts_with(start)) return true;
  return false;
}

void note_block(TIFF* tiff, DecodingErrors& errors) {
  errors.reported = true;
  if (TIFFIsTiled(tiff)) {
    errors.block = ImageDataBlock::kTile;
    errors.index = TIFFCurrentTile(tiff);
    return;
  }
  errors.block = ImageDataBlock::kStrip;
  errors.index = TIFFCurrentStrip(tiff);
  uint32_t rows_per_strip = 0, height = 0;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rows_per_strip);
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
  const uint32_t row = TIFFCurrentRow(tiff);
  if (!errors.by_lines || rows_per_strip == 0 || row >= height) return;
  // libjpeg may report only once the strip's rows are made, at the end of its data: the row is
  // then past the strip and names no line of it.
  const uint64_t strips_per_plane = (uint64_t{height} + rows_per_strip - 1) / rows_per_strip;
  if (row / rows_per_strip == errors.index % strips_per_plane) errors.line = row % rows_per_strip;
}

// The errors being noted, when a decode is under way and has reported nothing yet.
DecodingErrors* open_errors(void* user_data) {
  auto* errors = static_cast<DecodingErrors*>(user_data);
  return errors != nullptr && errors->decoding && !errors->reported ? errors : nullptr;
}

bool warning_reports_damage(std::string_view module, std::string_view message) {
  if (module.starts_with(kFaxDecoders)) return starts_with_any(message, kFaxDamage);
  for (const std::string_view libjpeg : kLibjpegModules)
    if (module == libjpeg) return starts_with_any(message, kLibjpegDamage);
  return false;
}

}  // namespace

int note_decoding_error(TIFF* tiff, void* user_data, const char*, const char*, va_list) {
  if (DecodingErrors* errors = open_errors(user_data)) note_block(tiff, *errors);
  return 1;
}

int note_decoding_warning(TIFF* tiff, void* user_data, const char* module, const char* format,
                          va_list arguments) {
  DecodingErrors* errors = open_errors(user_data);
  if (errors == nullptr || module == nullptr || format == nullptr) return 1;
  // Room for the longest of the messages told apart here and the start of any other.
  std::array<char, 256> message{};
  std::vsnprintf(message.data(), message.size(), format, arguments);
  if (warning_reports_damage(module, message.data())) note_block(tiff, *errors);
  return 1;
}

}  // namespace image_source_formats
