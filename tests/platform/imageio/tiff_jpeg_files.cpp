#include "tests/platform/imageio/tiff_jpeg_files.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

// libjpeg's headers need FILE and size_t declared first.
#include <jpeglib.h>

#include "tests/support/temp_file.h"

namespace test_support {
namespace {

constexpr uint32_t kJpegTiffSide = 128;
constexpr uint32_t kJpegStripRows = 16;
constexpr uint32_t kJpegTileSide = 64;
constexpr uint32_t kJpegTiffSamples = 3;
constexpr unsigned kMcusPerRestart = 2;
constexpr int kJpegTiffQuality = 90;

// Ramps crossed by bars and a disc: every block has edges, so its codes vary.
uint8_t jpeg_tiff_sample(uint32_t x, uint32_t y, uint32_t c) {
  const int dx = static_cast<int>(x) - 64, dy = static_cast<int>(y) - 64;
  const bool edge = dx * dx + dy * dy < 900 || (x / 6 + y / 5) % 4 == 0;
  return static_cast<uint8_t>(edge ? 30 + c * 40 : (x * 2 + y * 3 + c * 50) % 256);
}

// The RGB pixels of the block at (x0, y0), `width` x `height`, repeating the frame's edge
// past it as a tile past the frame holds anything.
std::vector<uint8_t> jpeg_block_pixels(uint32_t x0, uint32_t y0, uint32_t width, uint32_t height) {
  std::vector<uint8_t> pixels(size_t{width} * height * kJpegTiffSamples);
  uint8_t* out = pixels.data();
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x)
      for (uint32_t c = 0; c < kJpegTiffSamples; ++c)
        *out++ = jpeg_tiff_sample(std::min(x0 + x, kJpegTiffSide - 1), std::min(y0 + y, kJpegTiffSide - 1), c);
  return pixels;
}

// A whole JPEG stream of the RGB pixels as YCbCr, sampled 2x2 or 1x1, with a restart marker
// every 2 MCUs.
std::vector<uint8_t> restart_stream(const std::vector<uint8_t>& pixels, uint32_t width,
                                    uint32_t height, bool subsampled) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = width;
  info.image_height = height;
  info.input_components = kJpegTiffSamples;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, kJpegTiffQuality, TRUE);
  info.write_JFIF_header = FALSE;
  info.restart_interval = kMcusPerRestart;
  const int sampling = subsampled ? 2 : 1;
  info.comp_info[0].h_samp_factor = sampling;
  info.comp_info[0].v_samp_factor = sampling;
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < height) {
    auto* row = const_cast<JSAMPLE*>(pixels.data() + size_t{info.next_scanline} * width * kJpegTiffSamples);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::vector<uint8_t> stream(buffer, buffer + size);
  std::free(buffer);
  return stream;
}

bool is_tiled_form(JpegTiffForm form) {
  return form == JpegTiffForm::kTabledTiles || form == JpegTiffForm::kRestartTiles;
}

bool restart_coded(JpegTiffForm form) {
  return form == JpegTiffForm::kRestartStrips || form == JpegTiffForm::kRestartStrips1x1 ||
         form == JpegTiffForm::kRestartTiles;
}

void set_jpeg_tiff_fields(TIFF* tiff, JpegTiffForm form) {
  const bool ycbcr = form != JpegTiffForm::kRgbStrips;
  const uint16_t sampling = form == JpegTiffForm::kRestartStrips1x1 ? 1 : 2;
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, kJpegTiffSide);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, kJpegTiffSide);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, static_cast<uint16_t>(kJpegTiffSamples));
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, static_cast<uint16_t>(8));
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, ycbcr ? PHOTOMETRIC_YCBCR : PHOTOMETRIC_RGB);
  if (ycbcr) TIFFSetField(tiff, TIFFTAG_YCBCRSUBSAMPLING, sampling, sampling);
  if (is_tiled_form(form)) {
    TIFFSetField(tiff, TIFFTAG_TILEWIDTH, kJpegTileSide);
    TIFFSetField(tiff, TIFFTAG_TILELENGTH, kJpegTileSide);
  } else {
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, kJpegStripRows);
  }
  if (restart_coded(form)) return;
  TIFFSetField(tiff, TIFFTAG_JPEGQUALITY, kJpegTiffQuality);
  if (ycbcr) TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
}

}  // namespace

std::vector<uint8_t> jpeg_tiff_bytes(JpegTiffForm form) {
  TempFile file(std::vector<uint8_t>{}, ".tif");
  {
    std::unique_ptr<TIFF, void (*)(TIFF*)> tiff(TIFFOpen(file.path().c_str(), "w"), TIFFClose);
    EXPECT_TRUE(tiff);
    if (!tiff) return {};
    set_jpeg_tiff_fields(tiff.get(), form);
    const uint32_t width = is_tiled_form(form) ? kJpegTileSide : kJpegTiffSide;
    const uint32_t height = is_tiled_form(form) ? kJpegTileSide : kJpegStripRows;
    uint32_t index = 0;
    for (uint32_t y = 0; y < kJpegTiffSide; y += height)
      for (uint32_t x = 0; x < kJpegTiffSide; x += width, ++index) {
        std::vector<uint8_t> pixels = jpeg_block_pixels(x, y, width, height);
        if (restart_coded(form)) {
          std::vector<uint8_t> stream =
              restart_stream(pixels, width, height, form != JpegTiffForm::kRestartStrips1x1);
          const auto written =
              is_tiled_form(form) ? TIFFWriteRawTile(tiff.get(), index, stream.data(),
                                             static_cast<tmsize_t>(stream.size()))
                          : TIFFWriteRawStrip(tiff.get(), index, stream.data(),
                                              static_cast<tmsize_t>(stream.size()));
          EXPECT_EQ(written, static_cast<tmsize_t>(stream.size()));
        } else {
          const auto size = static_cast<tmsize_t>(pixels.size());
          const auto written =
              is_tiled_form(form) ? TIFFWriteEncodedTile(tiff.get(), index, pixels.data(), size)
                          : TIFFWriteEncodedStrip(tiff.get(), index, pixels.data(), size);
          EXPECT_EQ(written, size);
        }
      }
  }
  return read_file_bytes(file.path());
}

}  // namespace test_support
