#pragma once

#include <tiffio.h>

#include <cstdint>
#include <optional>
#include <span>

#include "platform/imageio/jpeg_stream_loss.h"

// A JPEG-coded TIFF's strips, tiles and JPEGTables field decoded again in a libjpeg session of
// our own, every message heard: libtiff's passes on only the first warning of each stream.
namespace image_source_formats {

// What decoding strip or tile `index` of `tiff`, whose file's bytes are `file`, after its
// JPEGTables loses; nullopt when nothing, or when the block's bytes are not all in the file.
std::optional<JpegStreamLoss> tiff_jpeg_block_loss(TIFF* tiff, uint32_t index,
                                                   std::span<const uint8_t> file);

// The JPEGTables field defines every table of it whole; so does none.
bool tiff_jpeg_tables_whole(TIFF* tiff);

// The file has a JPEGTables field with bytes in it.
bool tiff_has_jpeg_tables(TIFF* tiff);

}  // namespace image_source_formats
