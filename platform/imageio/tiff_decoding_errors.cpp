#include "platform/imageio/tiff_decoding_errors.h"

#include <array>
#include <cstdio>
#include <span>
#include <string_view>

#include "platform/imageio/libjpeg_warnings.h"

namespace image_source_formats {
namespace {

// libtiff names its fax decoders Fax3Decode1D, Fax3Decode2D, Fax4Decode and Fax3DecodeRLE.
constexpr std::string_view kFaxDecoders = "Fax";
constexpr std::array<std::string_view, 3> kFaxDamage = {"Premature EOL", "Premature EOF",
                                                        "Line length mismatch"};
// libjpeg's warnings, passed on by the JPEG and old-style JPEG decoders as text alone.
constexpr std::string_view kJpegLibjpeg = "JPEGLib";
constexpr std::array<std::string_view, 2> kLibjpegModules = {kJpegLibjpeg, "LibJpeg"};

bool starts_with_any(std::string_view text, std::span<const std::string_view> starts) {
  for (const std::string_view start : starts)
    if (text.starts_with(start)) return true;
  return false;
}

// The strip or tile libtiff is decoding; kNone before its first, while the coding is set up
// (JPEG's tables are read then).
ImageDataBlock block_being_decoded(TIFF* tiff, uint32_t& index) {
  if (TIFFIsTiled(tiff)) {
    index = TIFFCurrentTile(tiff);
    return index < TIFFNumberOfTiles(tiff) ? ImageDataBlock::kTile : ImageDataBlock::kNone;
  }
  index = TIFFCurrentStrip(tiff);
  return index < TIFFNumberOfStrips(tiff) ? ImageDataBlock::kStrip : ImageDataBlock::kNone;
}

void note_block(TIFF* tiff, DecodingErrors& errors) {
  errors.reported = true;
  uint32_t index = 0;
  errors.block = block_being_decoded(tiff, index);
  if (errors.block == ImageDataBlock::kNone) return;
  errors.index = index;
  if (errors.block == ImageDataBlock::kTile) return;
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

// The strip or tile being decoded holds a whole JPEG stream; so does none.
bool block_holds_whole_stream(TIFF* tiff, std::span<const uint8_t> file) {
  uint32_t index = 0;
  if (block_being_decoded(tiff, index) == ImageDataBlock::kNone) return true;
  int error = 0;
  const uint64_t offset = TIFFGetStrileOffsetWithErr(tiff, index, &error);
  const uint64_t bytes = error == 0 ? TIFFGetStrileByteCountWithErr(tiff, index, &error) : 0;
  if (error != 0 || offset > file.size() || bytes > file.size() - offset) return false;
  return jpeg_stream_ends_whole(file.subspan(offset, bytes));
}

// The errors being noted, when a decode is under way and has reported nothing yet.
DecodingErrors* open_errors(void* user_data) {
  auto* errors = static_cast<DecodingErrors*>(user_data);
  return errors != nullptr && errors->decoding && !errors->reported ? errors : nullptr;
}

bool warning_reports_damage(std::string_view module, const char* message) {
  if (module.starts_with(kFaxDecoders)) return starts_with_any(message, kFaxDamage);
  for (const std::string_view libjpeg : kLibjpegModules)
    if (module == libjpeg) return libjpeg_warning_reports_damage(message);
  return false;
}

}  // namespace

ImageSourceDefect decoding_defect(TIFF* tiff, const DecodingErrors& errors) {
  if (errors.block != ImageDataBlock::kNone) return ImageSourceDefect::kCodedDataRejected;
  uint16_t compression = COMPRESSION_NONE;
  uint32_t tables_bytes = 0;
  const void* tables = nullptr;
  if (TIFFGetField(tiff, TIFFTAG_COMPRESSION, &compression) == 1 &&
      compression == COMPRESSION_JPEG &&
      TIFFGetField(tiff, TIFFTAG_JPEGTABLES, &tables_bytes, &tables) == 1 && tables_bytes > 0)
    return ImageSourceDefect::kJpegTablesRejected;
  // The coding was set up from the directory's fields alone, and they would not do.
  return ImageSourceDefect::kHeaderOutOfRange;
}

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
  if (warning_reports_damage(module, message.data())) {
    note_block(tiff, *errors);
  } else if (module == kJpegLibjpeg && libjpeg_warning_skips_bytes(message.data()) &&
             !block_holds_whole_stream(tiff, errors->file)) {
    note_block(tiff, *errors);
    errors->line.reset();  // where the data end is not said
  }
  return 1;
}

}  // namespace image_source_formats
