#pragma once

#include <cstdint>
#include <span>
#include <vector>

// A HEIF file keeps its EXIF block in an item of its own ('Exif'): a 32-bit count of the bytes
// before the TIFF stream, those bytes, then the stream.
namespace image_source_formats {

// Whether `stream` opens with a TIFF header, as the EXIF block of a HEIF file must.
bool starts_with_tiff_header(std::span<const uint8_t> stream);

// The TIFF stream of the EXIF item that describes the primary item ('cdsc'), else of the EXIF
// item of the lowest number: where its count says it starts, past an "Exif\0\0" some writers put there.
// Empty when the file holds none, or no TIFF header stands there.
std::vector<uint8_t> heif_exif_block(std::span<const uint8_t> file);

}  // namespace image_source_formats
