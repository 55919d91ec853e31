#pragma once

#include <tiffio.h>

#include <cstdarg>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/imageio/image_source.h"

// What libtiff's decoders report of a file's coded data while its strips or tiles are decoded.
namespace image_source_formats {

// The first report of damage met while strips or tiles are decoded: libtiff's decoders report
// bad coded data so and go on, handing back whatever rows they made of it. Errors met before
// (reading the directories) are not of the coded data.
struct DecodingErrors {
  bool decoding = false;
  // The row libtiff is at is the line being decoded: strips read line by line, or by a decoder
  // that counts the rows it makes of a strip read whole. Tiles are read whole.
  bool by_lines = false;
  bool reported = false;
  // kNone when no strip or tile was being decoded yet: the coding was being set up (a JPEG
  // coding's tables read).
  ImageDataBlock block = ImageDataBlock::kNone;
  uint32_t index = 0;
  std::optional<uint32_t> line;
  // The report is of a block's JPEG data that its directory's fields do not describe: a frame,
  // sampling or sample count other than theirs, or tables the directory does not hold.
  bool unlike_directory = false;
  // The file's bytes, where a block's own data are decoded again when its decoder says too little.
  std::span<const uint8_t> file;
};

// The defect the first report names: coded data of the block, or the directory's fields that do
// not describe them, else the JPEG tables being read or the directory's fields the coding is set
// up from.
ImageSourceDefect decoding_defect(TIFF* tiff, const DecodingErrors& errors);

// libtiff's error and warning handlers, for TIFFOpenOptions with a DecodingErrors (or nothing)
// as their data: every error met while decoding is noted, and the warnings that report bad or
// missing coded data. The fax decoders and libjpeg only warn of rows cut short or too long, of
// data that end early or break off and of codes that match no table, then hand back rows made
// of what is left; other warnings (an unknown tag, an odd resolution unit, a JPEG stream's
// sampling told apart from the directory's, a writer's padding before a JPEG marker) are no
// damage. libtiff passes on only the first of libjpeg's warnings of a stream, so a JPEG-coded
// strip, tile or JPEGTables field that warned is decoded again in a session of our own, where
// every warning is heard (JpegStreamHearing) and tables are judged as tables.
int note_decoding_error(TIFF* tiff, void* user_data, const char* module, const char* format,
                        va_list arguments);
int note_decoding_warning(TIFF* tiff, void* user_data, const char* module, const char* format,
                          va_list arguments);

}  // namespace image_source_formats
