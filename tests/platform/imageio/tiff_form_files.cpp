/*
 * Writes sample images as TIFFs through libtiff, first the directory's fields, then the pixels by
 * row or tile. Both writers hold the open file in a TiffFile, whose TIFFClose completes it on
 * return, so the file is ready to read only after the call. They check with gtest's fatal
 * assertions, which merely return from the writer: a caller goes on unless it looks for the
 * failure itself.
 */
#include "tests/platform/imageio/tiff_form_files.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstring>
#include <memory>

namespace test_support {
namespace {

constexpr uint32_t kPlaneTileSide = 16;
constexpr uint32_t kRowsPerStrip = 8;

using TiffFile = std::unique_ptr<TIFF, void (*)(TIFF*)>;

// Sample `c` of pixel (x, y) as stored: 64-bit floats widened from the image's 32-bit ones.
void copy_sample(const SampleImage& image, bool doubles, uint32_t x, uint32_t y, uint32_t c,
                 uint8_t* out) {
  const size_t bytes = image.bits / 8;
  // Source samples lie interleaved by pixel with no padding between rows: in an 8-bit RGB image 37
  // wide, sample 1 of pixel (2, 1) is byte (1 * 37 + 2) * 3 + 1 = 118.
  const uint8_t* in =
      image.bytes.data() + ((size_t{y} * image.width + x) * image.components + c) * bytes;
  if (!doubles) {
    std::memcpy(out, in, bytes);
    return;
  }
  // Needs 32-bit float samples: four bytes are read whatever image.bits says. Copying through
  // locals avoids assuming that the byte buffers are aligned for float or double.
  float narrow;
  std::memcpy(&narrow, in, sizeof narrow);
  const double wide = narrow;
  std::memcpy(out, &wide, sizeof wide);
}

}  // namespace

void write_tiff_form(const std::filesystem::path& path, const SampleImage& image,
                     const TiffFormOptions& options) {
  TiffFile tiff(TIFFOpen(path.c_str(), "w"), TIFFClose);
  ASSERT_TRUE(tiff);
  TIFF* t = tiff.get();
  const auto bits = static_cast<uint16_t>(options.doubles ? 64 : image.bits);
  // Two or four components mean one or three colours and an alpha, the single extra sample
  // declared below.
  const uint32_t colour = image.components >= 3 ? 3 : 1;
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, image.width);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, image.height);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, static_cast<uint16_t>(image.components));
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, bits);
  TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, image.floating ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, colour == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG,
               options.separate ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_COMPRESSION, options.compression);
  // The predictor field belongs to the Deflate codec, so libtiff accepts it only once the
  // compression is set.
  if (options.compression == COMPRESSION_ADOBE_DEFLATE)
    TIFFSetField(t, TIFFTAG_PREDICTOR,
                 image.floating ? PREDICTOR_FLOATINGPOINT : PREDICTOR_HORIZONTAL);
  if (image.components > colour) {
    const uint16_t alpha = EXTRASAMPLE_UNASSALPHA;
    TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &alpha);
  }
  if (!options.icc.empty())
    TIFFSetField(t, TIFFTAG_ICCPROFILE, static_cast<uint32_t>(options.icc.size()),
                 options.icc.data());
  const size_t sample_bytes = bits / 8u;
  // The samples of one plane (or all, interleaved) of pixels [x0, x0 + w) of row y.
  const auto gather = [&](uint32_t x0, uint32_t w, uint32_t y, uint16_t plane, uint8_t* out) {
    for (uint32_t x = x0; x < x0 + w && x < image.width; ++x)
      for (uint32_t c = 0; c < image.components; ++c) {
        if (options.separate && c != plane) continue;
        copy_sample(image, options.doubles, x, y, c, out);
        out += sample_bytes;
      }
  };
  const uint16_t planes = options.separate ? static_cast<uint16_t>(image.components) : 1;
  // RGB doubles take 24 bytes a pixel interleaved, but 8 in a plane of their own.
  const size_t pixel_bytes = sample_bytes * (options.separate ? 1 : image.components);
  if (options.tiled) {
    TIFFSetField(t, TIFFTAG_TILEWIDTH, kPlaneTileSide);
    TIFFSetField(t, TIFFTAG_TILELENGTH, kPlaneTileSide);
    std::vector<uint8_t> tile(kPlaneTileSide * kPlaneTileSide * pixel_bytes);
    for (uint16_t p = 0; p < planes; ++p)
      for (uint32_t ty = 0; ty < image.height; ty += kPlaneTileSide)
        for (uint32_t tx = 0; tx < image.width; tx += kPlaneTileSide) {
          // Clears what the last tile left, since `gather` stops at the image's right edge and the
          // row loop at its bottom: in an image 37 wide, the tile at x = 32 gets 5 columns and
          // keeps 11 of zeros.
          std::fill(tile.begin(), tile.end(), 0);
          for (uint32_t r = 0; r < kPlaneTileSide && ty + r < image.height; ++r)
            gather(tx, kPlaneTileSide, ty + r, p, tile.data() + r * kPlaneTileSide * pixel_bytes);
          ASSERT_GE(TIFFWriteTile(t, tile.data(), tx, ty, 0, p), 0);
        }
    return;
  }
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, kRowsPerStrip);
  std::vector<uint8_t> row(image.width * pixel_bytes);
  for (uint16_t p = 0; p < planes; ++p)
    for (uint32_t y = 0; y < image.height; ++y) {
      gather(0, image.width, y, p, row.data());
      ASSERT_EQ(TIFFWriteScanline(t, row.data(), y, p), 1);
    }
}

void write_logluv_tiff(const std::filesystem::path& path, const SampleImage& xyz, bool luminance) {
  ASSERT_TRUE(xyz.floating && xyz.components == 3);
  TiffFile tiff(TIFFOpen(path.c_str(), "w"), TIFFClose);
  ASSERT_TRUE(tiff);
  TIFF* t = tiff.get();
  const uint16_t samples = luminance ? 1 : 3;
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, xyz.width);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, xyz.height);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, luminance ? PHOTOMETRIC_LOGL : PHOTOMETRIC_LOGLUV);
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_SGILOG);
  // A setting of the SGILog codec rather than a stored field, so it must follow the compression:
  // rows are handed over as floats and the codec converts them.
  TIFFSetField(t, TIFFTAG_SGILOGDATAFMT, SGILOGDATAFMT_FLOAT);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, samples);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 32);
  TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_IEEEFP);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, kRowsPerStrip);
  std::vector<float> row(size_t{xyz.width} * samples);
  for (uint32_t y = 0; y < xyz.height; ++y) {
    // The source has three floats a pixel even when one is kept: with `luminance`, pixel (2, 1) of
    // an image 12 wide takes its Y from byte ((12 + 2) * 3 + 1) * 4 = 172.
    for (uint32_t x = 0; x < xyz.width; ++x)
      for (uint16_t c = 0; c < samples; ++c)
        std::memcpy(&row[size_t{x} * samples + c],
                    xyz.bytes.data() + ((size_t{y} * xyz.width + x) * 3 + (luminance ? 1 : c)) * 4,
                    sizeof(float));
    ASSERT_EQ(TIFFWriteScanline(t, row.data(), y, 0), 1);
  }
}

}  // namespace test_support
