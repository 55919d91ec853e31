#pragma once

#include <tiffio.h>

#include <cstdint>
#include <functional>

#include "platform/imageio/decoded_rows.h"
#include "platform/imageio/tiff_layout.h"

// A TIFF's stored rows, from strips or tiles, one plane at a time.
namespace image_source_formats {

using RowSink = std::function<void(uint32_t y, const uint8_t* row)>;

// Every row of plane `plane` as the file packs it, `pixel_bits` bits a pixel, top to bottom;
// false when the file's blocks do not hold rows of that size or libtiff cannot read one.
bool read_plane_rows(TIFF* tiff, const TiffLayout& layout, uint16_t plane, uint64_t pixel_bits,
                     const RowSink& sink);

// Integer or floating-point samples as stored, from either planar configuration, into `rows`
// (already allocated at decoded_bits(layout)): each plane's samples go to every
// `layout.samples`-th place.
bool read_direct_samples(TIFF* tiff, const TiffLayout& layout, DecodedRows& rows);

// The bits a decoded sample of a direct layout takes: 64-bit floats are narrowed to 32 bits,
// as far as the develop's float road reaches.
uint16_t decoded_bits(const TiffLayout& layout);

}  // namespace image_source_formats
