#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/imageio/image_source_formats.h"

namespace image_source_formats {
namespace {

int stay_quiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffCloser {
  void operator()(TIFF* tiff) const noexcept { TIFFClose(tiff); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

TiffHandle open_tiff(const std::filesystem::path& path) {
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (options == nullptr) return nullptr;
  TIFFOpenOptionsSetErrorHandlerExtR(options, stay_quiet, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options, stay_quiet, nullptr);
  TiffHandle tiff(TIFFOpenExt(path.c_str(), "r", options));
  TIFFOpenOptionsFree(options);
  return tiff;
}

std::string text_field(TIFF* tiff, uint32_t tag) {
  const char* text = nullptr;
  return TIFFGetField(tiff, tag, &text) == 1 && text != nullptr ? std::string(text) : std::string();
}

// The layout of the samples as libtiff gives them.
struct TiffLayout {
  uint32_t width = 0, height = 0;
  uint16_t samples = 0, bits = 0, format = SAMPLEFORMAT_UINT, photometric = 0, planar = 0;
  uint16_t inkset = INKSET_CMYK;
};

TiffLayout read_layout(TIFF* tiff) {
  TiffLayout layout;
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &layout.width);
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &layout.height);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &layout.samples);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &layout.bits);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &layout.format);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &layout.planar);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_INKSET, &layout.inkset);
  TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &layout.photometric);
  return layout;
}

ImageColorModel color_model(const TiffLayout& layout) {
  switch (layout.photometric) {
    case PHOTOMETRIC_RGB:
      return layout.samples >= 3 ? ImageColorModel::kRGB : ImageColorModel::kUnsupported;
    case PHOTOMETRIC_MINISBLACK:
      return layout.samples >= 1 ? ImageColorModel::kGray : ImageColorModel::kUnsupported;
    case PHOTOMETRIC_SEPARATED:
      return layout.samples >= 4 && layout.inkset == INKSET_CMYK ? ImageColorModel::kCMYK
                                                                  : ImageColorModel::kUnsupported;
    default:
      return ImageColorModel::kUnsupported;
  }
}

// Samples this reader hands on: 8 or 16-bit unsigned integers, 16 or 32-bit floats.
bool decodable_samples(const TiffLayout& layout) {
  if (layout.format == SAMPLEFORMAT_IEEEFP) return layout.bits == 16 || layout.bits == 32;
  return layout.format == SAMPLEFORMAT_UINT && (layout.bits == 8 || layout.bits == 16);
}

std::vector<uint8_t> embedded_profile(TIFF* tiff) {
  uint32_t length = 0;
  const uint8_t* icc = nullptr;
  if (TIFFGetField(tiff, TIFFTAG_ICCPROFILE, &length, &icc) != 1 || icc == nullptr) return {};
  return std::vector<uint8_t>(icc, icc + length);
}

double dots_per_inch(float resolution, uint16_t unit) {
  return unit == RESUNIT_CENTIMETER ? resolution * 2.54 : resolution;
}

bool read_strips(TIFF* tiff, const TiffLayout& layout, DecodedImage& image) {
  const uint64_t sample_bytes = layout.bits / 8u;
  if (layout.planar == PLANARCONFIG_CONTIG) {
    if (static_cast<uint64_t>(TIFFScanlineSize64(tiff)) != image.row_bytes) return false;
    for (uint32_t y = 0; y < layout.height; ++y)
      if (TIFFReadScanline(tiff, image.pixels.data() + y * image.row_bytes, y, 0) < 0) return false;
    return true;
  }
  // One plane after another: each row of a plane is spread into every components-th sample.
  const uint64_t plane_row = static_cast<uint64_t>(layout.width) * sample_bytes;
  if (static_cast<uint64_t>(TIFFScanlineSize64(tiff)) != plane_row) return false;
  std::vector<uint8_t> row(static_cast<size_t>(plane_row));
  for (uint16_t s = 0; s < layout.samples; ++s) {
    for (uint32_t y = 0; y < layout.height; ++y) {
      if (TIFFReadScanline(tiff, row.data(), y, s) < 0) return false;
      uint8_t* out = image.pixels.data() + y * image.row_bytes + s * sample_bytes;
      for (uint32_t x = 0; x < layout.width; ++x)
        std::memcpy(out + x * layout.samples * sample_bytes, row.data() + x * sample_bytes,
                    sample_bytes);
    }
  }
  return true;
}

// `file_bytes`: the file's size, which bounds the tile buffer as it bounds the image.
bool read_tiles(TIFF* tiff, const TiffLayout& layout, DecodedImage& image, uint64_t file_bytes) {
  uint32_t tile_width = 0, tile_height = 0;
  TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tile_width);
  TIFFGetField(tiff, TIFFTAG_TILELENGTH, &tile_height);
  if (layout.planar != PLANARCONFIG_CONTIG || tile_width == 0 || tile_height == 0) return false;
  const uint64_t tile_row = static_cast<uint64_t>(tile_width) * (image.row_bytes / layout.width);
  // libtiff bounds a tile's size only by its own arithmetic.
  if (!decoded_size_fits(tile_row, tile_height, file_bytes) ||
      static_cast<uint64_t>(TIFFTileSize64(tiff)) != tile_row * tile_height)
    return false;
  std::vector<uint8_t> tile(static_cast<size_t>(tile_row * tile_height));
  for (uint32_t ty = 0; ty < layout.height; ty += tile_height) {
    for (uint32_t tx = 0; tx < layout.width; tx += tile_width) {
      if (TIFFReadTile(tiff, tile.data(), tx, ty, 0, 0) < 0) return false;
      const uint64_t columns = std::min<uint64_t>(tile_width, layout.width - tx);
      const uint64_t rows = std::min<uint64_t>(tile_height, layout.height - ty);
      const uint64_t pixel_bytes = image.row_bytes / layout.width;
      for (uint64_t r = 0; r < rows; ++r)
        std::memcpy(image.pixels.data() + (ty + r) * image.row_bytes + tx * pixel_bytes,
                    tile.data() + r * tile_row, columns * pixel_bytes);
    }
  }
  return true;
}

}  // namespace

std::optional<ImageSourceProperties> tiff_properties(const SourceFile& file) {
  TiffHandle tiff = open_tiff(file.path);
  if (!tiff) return std::nullopt;
  const TiffLayout layout = read_layout(tiff.get());
  ImageSourceProperties properties;
  properties.type = ImageSourceType::kTIFF;
  properties.width = layout.width;
  properties.height = layout.height;
  properties.depth = layout.bits;
  properties.color_model = color_model(layout);
  uint16_t unit = RESUNIT_INCH;
  float x_resolution = 0, y_resolution = 0;
  TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_RESOLUTIONUNIT, &unit);
  if (TIFFGetField(tiff.get(), TIFFTAG_XRESOLUTION, &x_resolution) == 1)
    properties.dpi_x = dots_per_inch(x_resolution, unit);
  if (TIFFGetField(tiff.get(), TIFFTAG_YRESOLUTION, &y_resolution) == 1)
    properties.dpi_y = dots_per_inch(y_resolution, unit);
  uint16_t orientation = 0;
  if (TIFFGetField(tiff.get(), TIFFTAG_ORIENTATION, &orientation) == 1)
    properties.orientation = orientation;
  properties.icc = embedded_profile(tiff.get());
  properties.has_tiff_dictionary = true;
  uint16_t compression = COMPRESSION_NONE;
  if (TIFFGetField(tiff.get(), TIFFTAG_COMPRESSION, &compression) == 1)
    properties.tiff_compression = compression;
  properties.make = text_field(tiff.get(), TIFFTAG_MAKE);
  properties.model = text_field(tiff.get(), TIFFTAG_MODEL);
  properties.copyright = text_field(tiff.get(), TIFFTAG_COPYRIGHT);
  properties.artist = text_field(tiff.get(), TIFFTAG_ARTIST);
  properties.document_name = text_field(tiff.get(), TIFFTAG_DOCUMENTNAME);
  properties.image_description = text_field(tiff.get(), TIFFTAG_IMAGEDESCRIPTION);
  return properties;
}

std::optional<DecodedImage> tiff_decode(const SourceFile& file) {
  TiffHandle tiff = open_tiff(file.path);
  if (!tiff) return std::nullopt;
  const TiffLayout layout = read_layout(tiff.get());
  if (color_model(layout) == ImageColorModel::kUnsupported || !decodable_samples(layout))
    return std::nullopt;
  DecodedImage image;
  if (!allocate_decoded_image(image, layout.width, layout.height, layout.samples, layout.bits,
                              layout.format == SAMPLEFORMAT_IEEEFP, file.bytes.size()))
    return std::nullopt;
  const bool read = TIFFIsTiled(tiff.get())
                        ? read_tiles(tiff.get(), layout, image, file.bytes.size())
                        : read_strips(tiff.get(), layout, image);
  if (!read) return std::nullopt;
  image.color_model = color_model(layout);
  image.icc = embedded_profile(tiff.get());
  return image;
}

}  // namespace image_source_formats
