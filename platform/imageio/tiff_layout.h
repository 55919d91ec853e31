#pragma once

#include <tiffio.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/imageio/image_source.h"

// The TIFF reader's view of a file's first image: how its samples are stored and what they
// become when decoded.
namespace image_source_formats {

struct TiffCloser {
  void operator()(TIFF* tiff) const noexcept { TIFFClose(tiff); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

struct TiffLayout {
  uint32_t width = 0, height = 0;
  uint16_t samples = 0, bits = 0, format = SAMPLEFORMAT_UINT, photometric = 0, planar = 0;
  uint16_t inkset = INKSET_CMYK, compression = COMPRESSION_NONE;
};

TiffLayout read_tiff_layout(TIFF* tiff);

// How the stored samples are turned into decoded ones.
enum class TiffDecoding {
  kRefused,
  kDirect,        // 8 or 16-bit integers or 16, 32 or 64-bit floats, as stored
  kExpandedGray,  // 1, 2 or 4-bit grey, widened to 8 bits
  kPalette,       // indices into the colour map, which gives 16-bit RGB
  kRgba,          // YCbCr and old-style JPEG: libtiff's RGBA reader, 8-bit RGB
  kLogLuv,        // LogLuv or LogL light as 32-bit float CIE XYZ (LogL's Y as a neutral X, Y, Z)
};

// Whether pixels are coded as LogLuv or LogL light.
bool is_log_light(uint16_t photometric);

ImageColorModel tiff_color_model(const TiffLayout& layout);
TiffDecoding tiff_decoding(const TiffLayout& layout);

// The colour map's three tables of 2^bits entries; 8-bit maps (every entry below 256), which
// some writers store, are widened to 16 bits. Empty when the file has none.
std::vector<uint16_t> tiff_palette(TIFF* tiff, const TiffLayout& layout);

// Turns one row of stored samples (packed as the file keeps them) into the decoded row `out`.
void expand_gray_row(const uint8_t* stored, const TiffLayout& layout, uint8_t* out);
void expand_palette_row(const uint8_t* stored, const TiffLayout& layout,
                        const std::vector<uint16_t>& palette, uint16_t* out);

// Samples stored with another meaning than the decoded images have, put right in place:
// min-is-white grey inverted, signed CIELAB a and b moved to their unsigned form.
void normalize_tiff_samples(const TiffLayout& layout, DecodedImage& image);

}  // namespace image_source_formats
