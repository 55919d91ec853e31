/*
 * Reads a TIFF directory into a TiffLayout and derives from it the colour model and the way its
 * samples are decoded. The layout is a plain copy of the tags, so the later steps work from it
 * rather than asking libtiff again, except for the colour map. tiff_decoding builds on
 * tiff_color_model, and its answer tells the caller which helper applies: the row expanders for
 * packed grey and palette indices, or normalize_tiff_samples once direct samples are in the image.
 * The expanders take one row at a time, in the packing libtiff delivers.
 */
#include "platform/imageio/tiff_layout.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace image_source_formats {
namespace {

constexpr uint16_t kRgbSamples = 3;
constexpr uint16_t kCmykInks = 4;
// libtiff hands LogLuv and LogL over as 32-bit floats when asked to.
constexpr uint16_t kLogLightBits = 32;

bool sub_byte(uint16_t bits) { return bits == 1 || bits == 2 || bits == 4; }

bool is_gray(uint16_t photometric) {
  return photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE;
}

// Sample `index` of a packed row of `bits`-bit samples, the first in the high bits.
uint32_t packed_sample(const uint8_t* row, uint64_t index, uint16_t bits) {
  if (bits == 8) return row[index];
  if (bits == 16) {
    // Copied rather than cast, since a byte row promises no alignment for 16-bit reads; the two
    // bytes are taken in host order.
    uint16_t value;
    std::memcpy(&value, row + index * 2, sizeof value);
    return value;
  }
  // Widths of 1, 2 and 4 divide 8, so a sample stays within one byte. For 2-bit samples, index 5
  // starts at bit 10: byte 1, shift 8 - 2 - 2 = 4, mask 3.
  const uint64_t bit = index * bits;
  const uint32_t shift = 8 - bits - static_cast<uint32_t>(bit % 8);
  return (row[bit / 8] >> shift) & ((1u << bits) - 1);
}

}  // namespace

bool is_log_light(uint16_t photometric) {
  return photometric == PHOTOMETRIC_LOGLUV || photometric == PHOTOMETRIC_LOGL;
}

TiffLayout read_tiff_layout(TIFF* tiff) {
  TiffLayout layout;
  // Width and height have no default in libtiff, so an absent tag leaves the 0 that TiffLayout
  // starts with. The Defaulted calls below fill in the standard's value instead, such as one
  // sample of one bit.
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &layout.width);
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &layout.height);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &layout.samples);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &layout.bits);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &layout.format);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &layout.planar);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_INKSET, &layout.inkset);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &layout.compression);
  TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &layout.photometric);
  return layout;
}

ImageColorModel tiff_color_model(const TiffLayout& layout) {
  switch (layout.photometric) {
    case PHOTOMETRIC_RGB:
    case PHOTOMETRIC_YCBCR:
      // More samples than the colour needs are accepted here, such as an alpha after RGB; the same
      // holds for grey, CMYK and Lab.
      return layout.samples >= kRgbSamples ? ImageColorModel::kRGB : ImageColorModel::kUnsupported;
    case PHOTOMETRIC_PALETTE:
      // The stored sample is an index, but the model describes the decoded pixel, which the colour
      // map turns into RGB.
      return layout.samples == 1 ? ImageColorModel::kRGB : ImageColorModel::kUnsupported;
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_MINISWHITE:
      return layout.samples >= 1 ? ImageColorModel::kGray : ImageColorModel::kUnsupported;
    case PHOTOMETRIC_SEPARATED:
      // Four samples alone do not prove CMYK: a separated image may hold other inks, which INKSET
      // tells apart.
      return layout.samples >= kCmykInks && layout.inkset == INKSET_CMYK
                 ? ImageColorModel::kCMYK
                 : ImageColorModel::kUnsupported;
    case PHOTOMETRIC_CIELAB:
    case PHOTOMETRIC_ICCLAB:
      return layout.samples >= kRgbSamples ? ImageColorModel::kLab : ImageColorModel::kUnsupported;
    // Decoded as XYZ light under a profile whose primaries are X, Y and Z.
    case PHOTOMETRIC_LOGLUV:
      return layout.samples == kRgbSamples ? ImageColorModel::kRGB : ImageColorModel::kUnsupported;
    case PHOTOMETRIC_LOGL:
      return layout.samples == 1 ? ImageColorModel::kRGB : ImageColorModel::kUnsupported;
    default:
      return ImageColorModel::kUnsupported;
  }
}

TiffDecoding tiff_decoding(const TiffLayout& layout) {
  // Refusing here first lets the branches below rely on the sample counts that tiff_color_model
  // demands, such as exactly one for a palette.
  if (tiff_color_model(layout) == ImageColorModel::kUnsupported) return TiffDecoding::kRefused;
  // With one sample per pixel both planar configurations store the same bytes, so the tag does not
  // matter then.
  const bool contiguous = layout.planar == PLANARCONFIG_CONTIG || layout.samples == 1;
  // Must come before the general float branch, which would refuse these photometrics. The 32-bit
  // float format appears only because open_tiff asks libtiff for it before the layout is read.
  if (is_log_light(layout.photometric))
    return layout.format == SAMPLEFORMAT_IEEEFP && layout.bits == kLogLightBits
               ? TiffDecoding::kLogLuv
               : TiffDecoding::kRefused;
  if (layout.format == SAMPLEFORMAT_IEEEFP) {
    const bool plain =
        layout.photometric == PHOTOMETRIC_RGB || layout.photometric == PHOTOMETRIC_MINISBLACK;
    return plain && (layout.bits == 16 || layout.bits == 32 || layout.bits == 64)
               ? TiffDecoding::kDirect
               : TiffDecoding::kRefused;
  }
  if (layout.format != SAMPLEFORMAT_UINT) return TiffDecoding::kRefused;
  if (layout.photometric == PHOTOMETRIC_YCBCR || layout.compression == COMPRESSION_OJPEG)
    return layout.bits == 8 && contiguous ? TiffDecoding::kRgba : TiffDecoding::kRefused;
  if (layout.photometric == PHOTOMETRIC_PALETTE)
    return sub_byte(layout.bits) || layout.bits == 8 || layout.bits == 16 ? TiffDecoding::kPalette
                                                                          : TiffDecoding::kRefused;
  // Sub-byte grey is widened only when it is the sole sample, because expand_gray_row steps one
  // sample per pixel.
  if (is_gray(layout.photometric) && sub_byte(layout.bits))
    return layout.samples == 1 ? TiffDecoding::kExpandedGray : TiffDecoding::kRefused;
  // What remains may be in either planar configuration, since read_direct_samples interleaves
  // separate planes.
  return layout.bits == 8 || layout.bits == 16 ? TiffDecoding::kDirect : TiffDecoding::kRefused;
}

std::vector<uint16_t> tiff_palette(TIFF* tiff, const TiffLayout& layout) {
  uint16_t* red = nullptr;
  uint16_t* green = nullptr;
  uint16_t* blue = nullptr;
  // The three tables stay libtiff's property; their entries are copied below, so the result does
  // not depend on the handle staying open.
  if (TIFFGetField(tiff, TIFFTAG_COLORMAP, &red, &green, &blue) != 1 || red == nullptr ||
      green == nullptr || blue == nullptr)
    return {};
  // libtiff has read 2^bits entries into each table.
  const size_t entries = size_t{1} << layout.bits;
  // Interleaved as R, G, B per index, so that expand_palette_row can copy a whole pixel at once.
  std::vector<uint16_t> palette(entries * 3);
  for (size_t i = 0; i < entries; ++i) {
    palette[i * 3] = red[i];
    palette[i * 3 + 1] = green[i];
    palette[i * 3 + 2] = blue[i];
  }
  // Multiplying by 257 repeats the byte in both halves, so 255 becomes 65535 and 128 becomes
  // 32896. All entries are tested first, because one value of 256 or more shows that the map
  // already uses 16 bits.
  if (std::all_of(palette.begin(), palette.end(), [](uint16_t v) { return v < 256; }))
    for (uint16_t& v : palette) v = static_cast<uint16_t>(v * 257);
  return palette;
}

void expand_gray_row(const uint8_t* stored, const TiffLayout& layout, uint8_t* out) {
  // Also the divisor below, so `bits` must not be 0; tiff_decoding sends only 1, 2 and 4 here.
  const uint32_t largest = (1u << layout.bits) - 1;
  const bool inverted = layout.photometric == PHOTOMETRIC_MINISWHITE;
  for (uint64_t x = 0; x < layout.width; ++x) {
    uint32_t value = packed_sample(stored, x, layout.bits);
    // Inverted here because the caller runs normalize_tiff_samples for direct samples only; doing
    // both would undo it.
    if (inverted) value = largest - value;
    // Maps the full range onto 0 to 255: a 4-bit 5 gives 5 * 255 / 15 = 85, or 170 when inverted
    // to 10 first.
    out[x] = static_cast<uint8_t>(value * 255 / largest);
  }
}

void expand_palette_row(const uint8_t* stored, const TiffLayout& layout,
                        const std::vector<uint16_t>& palette, uint16_t* out) {
  for (uint64_t x = 0; x < layout.width; ++x) {
    const uint32_t index = packed_sample(stored, x, layout.bits);
    // The index is at most 2^bits - 1, so it stays inside a palette that tiff_palette built from
    // this same layout. `out` needs room for three 16-bit values per pixel.
    std::memcpy(out + x * 3, palette.data() + uint64_t{index} * 3, 3 * sizeof(uint16_t));
  }
}

// Works in place and is not idempotent: a second call would restore the stored meaning. Other
// photometrics, ICCLAB among them, pass through unchanged.
void normalize_tiff_samples(const TiffLayout& layout, DecodedImage& image) {
  const bool sixteen = image.bits_per_component == 16;
  if (layout.photometric == PHOTOMETRIC_MINISWHITE && !image.floating) {
    if (sixteen) {
      for (size_t i = 0; i + 1 < image.pixels.size(); i += 2) {
        uint16_t v;
        std::memcpy(&v, image.pixels.data() + i, 2);
        v = static_cast<uint16_t>(0xFFFF - v);
        std::memcpy(image.pixels.data() + i, &v, 2);
      }
    } else {
      for (uint8_t& v : image.pixels) v = static_cast<uint8_t>(0xFF - v);
    }
  }
  // CIELAB keeps a and b as two's complement: flipping the sign bit gives the offset form.
  if (layout.photometric == PHOTOMETRIC_CIELAB) {
    const uint64_t sample_bytes = sixteen ? 2 : 1;
    for (uint64_t y = 0; y < image.height; ++y) {
      uint8_t* row = image.pixels.data() + y * image.row_bytes;
      // Starts at c = 1 to leave L alone, as it is unsigned already, and stops before any extra
      // samples.
      for (uint64_t x = 0; x < image.width; ++x)
        for (uint32_t c = 1; c < kRgbSamples; ++c) {
          // The sign bit is the high byte's top bit in host order.
          uint8_t* sample = row + (x * image.components + c) * sample_bytes;
          const uint64_t high = sixteen && std::endian::native == std::endian::little ? 1 : 0;
          // In 8 bits, a stored -3 (0xFD) becomes 0x7D, or 125, and 0 becomes 128: the value plus
          // 128.
          sample[high] ^= 0x80;
        }
    }
  }
}

}  // namespace image_source_formats
