/*
 * Decodes a strip's or tile's JPEG bytes apart from libtiff, which serves here only to look up
 * fields, offsets and sizes in its current directory.
 */
#include "platform/imageio/tiff_jpeg_blocks.h"

#include <algorithm>

namespace image_source_formats {
namespace {

// An absent field and an empty one both give an empty span; otherwise the span views memory
// libtiff owns, so it must not outlive the current directory.
std::span<const uint8_t> jpeg_tables(TIFF* tiff) {
  uint32_t bytes = 0;
  const void* tables = nullptr;
  if (TIFFGetField(tiff, TIFFTAG_JPEGTABLES, &bytes, &tables) != 1 || tables == nullptr)
    return {};
  return {static_cast<const uint8_t*>(tables), bytes};
}

// The largest frame a block of `tiff` may hold: a tile, or a strip's rows across the image.
void block_frame(TIFF* tiff, uint32_t& width, uint32_t& height) {
  if (TIFFIsTiled(tiff)) {
    TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_TILELENGTH, &height);
    return;
  }
  uint32_t rows_per_strip = 0;
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rows_per_strip);
  // With 100 rows in strips of 64 this gives 64, also for the last strip, which holds only 36.
  height = std::min(height, rows_per_strip);
}

}  // namespace

std::optional<JpegStreamLoss> tiff_jpeg_block_loss(TIFF* tiff, uint32_t index,
                                                   std::span<const uint8_t> file) {
  int error = 0;
  const uint64_t offset = TIFFGetStrileOffsetWithErr(tiff, index, &error);
  const uint64_t bytes = error == 0 ? TIFFGetStrileByteCountWithErr(tiff, index, &error) : 0;
  // Subtracting after the offset check cannot wrap, as offset + bytes could: in 1000 bytes, offset
  // 900 leaves room for 100.
  if (error != 0 || offset > file.size() || bytes > file.size() - offset) return std::nullopt;
  uint32_t width = 0, height = 0;
  block_frame(tiff, width, height);
  return jpeg_stream_loss(jpeg_tables(tiff), file.subspan(offset, bytes), width, height);
}

bool tiff_jpeg_tables_whole(TIFF* tiff) {
  const std::span<const uint8_t> tables = jpeg_tables(tiff);
  // Having no tables counts as whole.
  return tables.empty() || jpeg_tables_whole(tables);
}

bool tiff_has_jpeg_tables(TIFF* tiff) { return !jpeg_tables(tiff).empty(); }

}  // namespace image_source_formats
