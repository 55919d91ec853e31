// A frame is held to what its coding can make of its bytes: flat pictures far larger than their
// files decode, whatever their coding; a header that declares more than a bounded coding can
// make of its data is refused from its header, as a frame beyond its data.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/imageio/image_source.h"
#include "tests/platform/imageio/large_picture_files.h"
#include "tests/platform/imageio/other_format_files.h"
#include "tests/platform/imageio/psd_radiance_files.h"
#include "tests/platform/imageio/standard_image_files.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/temp_file.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using test_support::SampleImage;

constexpr uint8_t kGrey = 0x60;  // the large picture writers' grey

SampleImage flat_grey(uint32_t width, uint32_t height) {
  SampleImage image;
  image.width = width;
  image.height = height;
  image.bytes.assign(size_t{width} * height * 3, kGrey);
  return image;
}

Bytes file_bytes_of(const std::function<void(const fs::path&)>& write) {
  test_support::TempFile file(Bytes{}, ".img");
  write(file.path());
  return test_support::read_file_bytes(file.path());
}

// 81 megapixels in files of a few kilobytes, more than 4,096 times smaller than their decoded
// frames: GIF's LZW codes within their bound, and codings that have none (a JPEG XL canvas
// around a small crop, JPEG 2000 code-blocks left empty, a HEIF grid of one shared tile).
TEST(CodingBounds, FlatPicturesFarLargerThanTheirFilesDecode) {
  constexpr uint32_t kSide = 9000;
  // Empty code-blocks decode to the middle of the range.
  constexpr uint8_t kMiddle = 128;
  const struct {
    const char* name;
    std::function<void(const fs::path&)> write;
    uint8_t first_sample;
  } cases[] = {
      {"lzw.gif", [](const fs::path& p) { test_support::write_large_flat_gif(p, kSide, kSide); },
       kGrey},
      {"lossless.webp",
       [](const fs::path& p) { test_support::write_webp(p, flat_grey(kSide, kSide)); }, kGrey},
      {"crop.jxl",
       [](const fs::path& p) {
         test_support::write_file_bytes(p, test_support::large_flat_jxl(kSide, kSide));
       },
       kGrey},
      {"empty_blocks.j2k",
       [](const fs::path& p) {
         test_support::write_file_bytes(p, test_support::large_flat_jpeg2000(kSide, kSide));
       },
       kMiddle},
      {"grid.heic",
       [](const fs::path& p) {
         test_support::write_file_bytes(p, test_support::large_flat_heif(kSide, kSide));
       },
       kGrey},
  };
  test_support::ScratchDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir / c.name;
    c.write(path);
    ASSERT_LT(fs::file_size(path), uint64_t{kSide} * kSide * 3 / 4096);
    ImageSourceProperties seen;
    const auto decoded = decode_image_source(path, &seen);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(seen.defect, ImageSourceDefect::kNone);
    EXPECT_EQ(decoded->width, kSide);
    EXPECT_EQ(decoded->height, kSide);
    EXPECT_NEAR(decoded->pixels[0], c.first_sample, 2);
    fs::remove(path);
  }
}

// The CRC-32 of PNG chunks (and zlib), over the chunk's type and data.
uint32_t png_crc(const uint8_t* bytes, size_t size) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) {
    crc ^= bytes[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void put_be32(Bytes& bytes, size_t at, uint32_t value) {
  for (int b = 0; b < 4; ++b) bytes[at + b] = static_cast<uint8_t>(value >> (24 - 8 * b));
}

void put_le(Bytes& bytes, size_t at, uint32_t value, int count) {
  for (int b = 0; b < count; ++b) bytes[at + b] = static_cast<uint8_t>(value >> (8 * b));
}

// A PNG whose header declares `width` columns, its checksum made right.
Bytes wider_png(Bytes bytes, uint32_t width) {
  constexpr size_t kHeaderChunk = 8, kWidthAt = kHeaderChunk + 8, kHeaderData = 13;
  put_be32(bytes, kWidthAt, width);
  put_be32(bytes, kWidthAt + kHeaderData,
           png_crc(bytes.data() + kHeaderChunk + 4, 4 + kHeaderData));
  return bytes;
}

// A little-endian TIFF whose first directory declares `width` columns.
Bytes wider_tiff(Bytes bytes, uint16_t width) {
  EXPECT_EQ(bytes[0], 'I');
  const size_t directory = bytes[4] | bytes[5] << 8 | bytes[6] << 16 | size_t{bytes[7]} << 24;
  const size_t entries = bytes[directory] | bytes[directory + 1] << 8;
  for (size_t e = 0; e < entries; ++e) {
    const size_t at = directory + 2 + e * 12;
    if ((bytes[at] | bytes[at + 1] << 8) != TIFFTAG_IMAGEWIDTH) continue;
    const bool short_value = (bytes[at + 2] | bytes[at + 3] << 8) == TIFF_SHORT;
    put_le(bytes, at + 8, width, short_value ? 2 : 4);
    return bytes;
  }
  ADD_FAILURE() << "no width entry";
  return bytes;
}

Bytes tiff_of(uint16_t compression) {
  test_support::TiffOptions options;
  options.compression = compression;
  return file_bytes_of([&](const fs::path& p) { test_support::write_tiff(p, flat_grey(64, 8), options); });
}

// The first image descriptor of a GIF written by giflib (a global colour table of `colours`).
size_t gif_frame_at(const Bytes& bytes) {
  return static_cast<size_t>(std::find(bytes.begin() + 13, bytes.end(), 0x2C) - bytes.begin());
}

Bytes webp_of(float quality) {
  return file_bytes_of(
      [&](const fs::path& p) { test_support::write_webp(p, flat_grey(64, 8), quality); });
}

// A Radiance picture of 64 x 8 whose resolution line declares `width` x `height`.
Bytes declared_radiance(int width, int height, bool run_length) {
  test_support::RadianceOptions options;
  options.run_length = run_length;
  return test_support::radiance_declaring(test_support::radiance_bytes(
                                              64, 8, [](int, int, int) { return 0.5f; }, options),
                                          64, 8, width, height);
}

// Every header of a bounded coding declares a frame of at least 480,000 pixels over data that
// make 512: refused at once, from its header and when decoded. A JPEG's markers also tell that
// its data end before its frame does. So are a WebP canvas around a smaller still frame, and a
// Radiance header wider than the rows its adaptive coding holds.
TEST(CodingBounds, AFrameBeyondWhatItsCodingMakesOfItsBytesIsRefused) {
  const Bytes gif =
      file_bytes_of([](const fs::path& p) { test_support::write_gif(p, flat_grey(64, 8)); });
  Bytes wide_screen = gif;
  put_le(wide_screen, 6, 60000, 2);  // the logical screen, around a 64 x 8 frame
  put_le(wide_screen, 8, 100, 2);
  Bytes wide_frame = gif;
  put_le(wide_frame, gif_frame_at(gif) + 5, 60000, 2);  // after the separator and the position
  put_le(wide_frame, 6, 60000, 2);
  test_support::PsdOptions packbits;
  packbits.packbits = true;
  Bytes psd = test_support::psd_bytes(flat_grey(64, 8), packbits);
  put_be32(psd, 18, 300000);  // after the signature, version, reserved bytes, channels, height
  const auto jpeg = [](bool progressive) {
    test_support::JpegOptions options;
    options.progressive = progressive;
    Bytes bytes = file_bytes_of(
        [&](const fs::path& p) { test_support::write_jpeg(p, flat_grey(64, 8), options); });
    EXPECT_TRUE(test_support::declare_jpeg_frame_size(bytes, 16000, 16000));
    return bytes;
  };
  const struct {
    const char* name;
    Bytes bytes;
    bool cut = false;
  } cases[] = {
      {"screen.gif", wide_screen},
      {"frame.gif", wide_frame},
      {"deflate.png", wider_png(file_bytes_of([](const fs::path& p) {
                                  test_support::write_png(p, flat_grey(64, 8));
                                }),
                                1000000)},
      {"lzw.tif", wider_tiff(tiff_of(COMPRESSION_LZW), 65535)},
      {"deflate.tif", wider_tiff(tiff_of(COMPRESSION_ADOBE_DEFLATE), 65535)},
      {"packbits.tif", wider_tiff(tiff_of(COMPRESSION_PACKBITS), 65535)},
      {"zstd.tif", wider_tiff(tiff_of(COMPRESSION_ZSTD), 65535)},
      {"packbits.psd", psd},
      {"huffman.jpg", jpeg(false), true},
      {"progressive.jpg", jpeg(true), true},
      {"canvas_lossy.webp", test_support::webp_in_canvas(webp_of(80), 30000, 30000)},
      {"canvas_lossless.webp", test_support::webp_in_canvas(webp_of(-1), 1000, 480)},
      {"rows.hdr", declared_radiance(30000, 30000, true)},
  };
  test_support::ScratchDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir / c.name;
    test_support::write_file_bytes(path, c.bytes);
    const auto properties = read_image_source_properties(path);
    ASSERT_TRUE(properties);
    EXPECT_GE(uint64_t{properties->width} * properties->height, 480000u);
    EXPECT_EQ(properties->defect, ImageSourceDefect::kFrameBeyondItsData);
    EXPECT_EQ(properties->truncated, c.cut);
    EXPECT_FALSE(decode_image_source(path));
    const auto refusal = image_source_refusal(path);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->defect, ImageSourceDefect::kFrameBeyondItsData);
    EXPECT_TRUE(c.cut || !refusal->truncated);
  }
}

// A still WebP's VP8X canvas of its frame's own size decodes as the bare frame does; a smaller
// one contradicts its frame (damaged), and one over the pixel limit is too large.
TEST(CodingBounds, AStillWebpsCanvasIsItsFramesSize) {
  const Bytes bare = webp_of(80);
  const struct {
    const char* name;
    Bytes bytes;
    uint32_t width;
    ImageSourceDefect defect;
  } cases[] = {
      {"bare", bare, 64, ImageSourceDefect::kNone},
      {"its own size", test_support::webp_in_canvas(bare, 64, 8), 64, ImageSourceDefect::kNone},
      {"narrower", test_support::webp_in_canvas(bare, 32, 8), 32,
       ImageSourceDefect::kUnreadableData},
      {"too large", test_support::webp_in_canvas(bare, 60000, 40000), 60000,
       ImageSourceDefect::kTooManyPixels},
  };
  test_support::ScratchDir dir;
  const fs::path bare_path = dir / "bare.webp";
  test_support::write_file_bytes(bare_path, bare);
  const auto bare_pixels = decode_image_source(bare_path);
  ASSERT_TRUE(bare_pixels);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir / "canvas.webp";
    test_support::write_file_bytes(path, c.bytes);
    const auto properties = read_image_source_properties(path);
    ASSERT_TRUE(properties);
    EXPECT_EQ(properties->width, c.width);
    EXPECT_EQ(properties->defect, c.defect);
    const auto decoded = decode_image_source(path);
    EXPECT_EQ(decoded.has_value(), c.defect == ImageSourceDefect::kNone);
    if (decoded) {
      EXPECT_EQ(decoded->pixels, bare_pixels->pixels);
    }
    const auto refusal = image_source_refusal(path);
    EXPECT_EQ(refusal.has_value(), c.defect != ImageSourceDefect::kNone);
    if (refusal) {
      EXPECT_EQ(refusal->defect, c.defect);
    }
  }
}

// A Radiance file cut inside its rows is truncated; flat rows under a taller header are read to
// where they end, which is all that tells the two apart.
TEST(CodingBounds, RadianceRowsEndingEarlyAreACut) {
  const Bytes whole = test_support::radiance_bytes(64, 8, [](int, int, int) { return 0.5f; });
  const struct {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"cut", Bytes(whole.begin(), whole.end() - 10)},
      {"flat rows under a taller header", declared_radiance(64, 3000, false)},
  };
  test_support::ScratchDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir / "rows.hdr";
    test_support::write_file_bytes(path, c.bytes);
    const auto refusal = image_source_refusal(path);
    ASSERT_TRUE(refusal);
    EXPECT_TRUE(refusal->truncated);
    EXPECT_EQ(refusal->defect, ImageSourceDefect::kNone);
  }
}

}  // namespace
