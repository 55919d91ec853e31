#include "platform/imageio/tiff_decoding_errors.h"

#include <array>
#include <cstddef>
#include <cstdio>
#include <optional>
#include <span>
#include <string_view>

#include "platform/imageio/libjpeg_warnings.h"
#include "platform/imageio/tiff_jpeg_blocks.h"

namespace image_source_formats {
namespace {

// libtiff names its fax decoders Fax3Decode1D, Fax3Decode2D, Fax4Decode and Fax3DecodeRLE.
constexpr std::string_view kFaxDecoders = "Fax";
constexpr std::array<std::string_view, 3> kFaxDamage = {"Premature EOL", "Premature EOF",
                                                        "Line length mismatch"};
// libjpeg's messages as the JPEG and old-style JPEG decoders pass them on: text alone.
constexpr std::string_view kJpegLibjpeg = "JPEGLib";
constexpr std::string_view kOldJpegLibjpeg = "LibJpeg";
// The JPEG decoder's errors of a stream whose frame, sampling or sample count is not the
// directory's.
constexpr std::string_view kJpegBlockSetup = "JPEGPreDecode";
constexpr std::array<std::string_view, 3> kJpegUnlikeDirectory = {
    "Improper JPEG", "JPEG strip/tile size exceeds", "Cannot honour JPEG sampling"};
// Room for the longest of the messages told apart here and the start of any other.
constexpr size_t kMessageRoom = 256;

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

// libtiff heard a warning of libjpeg's of the strip, tile or tables being decoded: they are
// decoded again, every warning heard.
void hear_jpeg_again(TIFF* tiff, DecodingErrors& errors) {
  uint32_t index = 0;
  const ImageDataBlock block = block_being_decoded(tiff, index);
  if (block == ImageDataBlock::kNone) {
    if (!tiff_jpeg_tables_whole(tiff)) note_block(tiff, errors);
    return;
  }
  const std::optional<JpegStreamLoss> loss = tiff_jpeg_block_loss(tiff, index, errors.file);
  if (!loss) return;
  note_block(tiff, errors);
  errors.line = block == ImageDataBlock::kStrip ? loss->line : std::nullopt;
}

// The error says the block's JPEG data are not what the directory's fields describe.
bool error_tells_unlike_directory(TIFF* tiff, std::string_view module, const char* message) {
  if (module == kJpegBlockSetup) return starts_with_any(message, kJpegUnlikeDirectory);
  return module == kJpegLibjpeg && libjpeg_error_lacks_table(message) &&
         !tiff_has_jpeg_tables(tiff);
}

// The errors being noted, when a decode is under way and has reported nothing yet.
DecodingErrors* open_errors(void* user_data) {
  auto* errors = static_cast<DecodingErrors*>(user_data);
  return errors != nullptr && errors->decoding && !errors->reported ? errors : nullptr;
}

bool warning_reports_damage(std::string_view module, const char* message) {
  if (module.starts_with(kFaxDecoders)) return starts_with_any(message, kFaxDamage);
  return module == kOldJpegLibjpeg && libjpeg_warning_reports_damage(message);
}

}  // namespace

ImageSourceDefect decoding_defect(TIFF* tiff, const DecodingErrors& errors) {
  if (errors.block != ImageDataBlock::kNone)
    return errors.unlike_directory ? ImageSourceDefect::kJpegDataUnlikeDirectory
                                   : ImageSourceDefect::kCodedDataRejected;
  uint16_t compression = COMPRESSION_NONE;
  if (TIFFGetField(tiff, TIFFTAG_COMPRESSION, &compression) == 1 &&
      compression == COMPRESSION_JPEG && tiff_has_jpeg_tables(tiff))
    return ImageSourceDefect::kJpegTablesRejected;
  // The coding was set up from the directory's fields alone, and they would not do.
  return ImageSourceDefect::kHeaderOutOfRange;
}

int note_decoding_error(TIFF* tiff, void* user_data, const char* module, const char* format,
                        va_list arguments) {
  DecodingErrors* errors = open_errors(user_data);
  if (errors == nullptr) return 1;
  note_block(tiff, *errors);
  if (module == nullptr || format == nullptr || errors->block == ImageDataBlock::kNone) return 1;
  std::array<char, kMessageRoom> message{};
  std::vsnprintf(message.data(), message.size(), format, arguments);
  errors->unlike_directory = error_tells_unlike_directory(tiff, module, message.data());
  // The directory is at fault, not a line of the data.
  if (errors->unlike_directory) errors->line.reset();
  return 1;
}

int note_decoding_warning(TIFF* tiff, void* user_data, const char* module, const char* format,
                          va_list arguments) {
  DecodingErrors* errors = open_errors(user_data);
  if (errors == nullptr || module == nullptr || format == nullptr) return 1;
  if (module == kJpegLibjpeg) {
    hear_jpeg_again(tiff, *errors);
    return 1;
  }
  std::array<char, kMessageRoom> message{};
  std::vsnprintf(message.data(), message.size(), format, arguments);
  if (warning_reports_damage(module, message.data())) note_block(tiff, *errors);
  return 1;
}

}  // namespace image_source_formats
