// Standard images written with their own libraries read back through the image reader: the
// properties of the file, and samples equal to those written for the lossless formats.
#include "platform/imageio/image_source.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/platform/imageio/other_format_files.h"
#include "tests/platform/imageio/psd_radiance_files.h"
#include "tests/platform/imageio/standard_image_files.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/temp_file.h"

namespace {

namespace fs = std::filesystem;
using test_support::SampleImage;

// A pattern that differs from pixel to pixel and channel to channel, at the depth's scale.
SampleImage pattern(uint32_t width, uint32_t height, uint32_t components, uint32_t bits,
                    bool floating = false) {
  return test_support::varied_image(width, height, components, bits, floating);
}

// The name is also the file name, so its extension reaches the disk. Besides type and model, a
// case expects its image's own width, height, components, bits and floating flag back, so the
// image serves as both input and expected result.
struct LosslessCase {
  std::string name;
  SampleImage image;
  std::function<void(const fs::path&, const SampleImage&)> write;
  ImageSourceType type;
  ImageColorModel model;
};

std::vector<LosslessCase> lossless_cases() {
  // The cases below pair photometric 1 with grey, 2 with RGB and 5 with CMYK. A four-component
  // image under photometric 2, as in rgba8.tif, must still be reported as RGB and keep its fourth
  // sample.
  const auto tiff = [](uint16_t photometric, bool tiled = false) {
    // The writer captures by value because it is called after this factory has returned, from the
    // std::function stored in the case; captured references to photometric and tiled would dangle
    // by then.
    return [=](const fs::path& path, const SampleImage& image) {
      test_support::TiffOptions options;
      options.photometric = photometric;
      options.tiled = tiled;
      test_support::write_tiff(path, image, options);
    };
  };
  const auto png = [](const fs::path& path, const SampleImage& image) {
    test_support::write_png(path, image);
  };
  const auto jxl = [](const fs::path& path, const SampleImage& image) {
    test_support::write_jxl(path, image);
  };
  // Mode 1 is paired with grey, 3 with RGB, 4 with CMYK and 9 with Lab. The extra channels are set
  // in the options and not in the image, so they go into the file without being part of the
  // expected samples.
  const auto psd = [](uint16_t mode, bool packbits, uint32_t extra_channels = 0) {
    return [=](const fs::path& path, const SampleImage& image) {
      test_support::PsdOptions options;
      options.mode = mode;
      options.packbits = packbits;
      options.extra_channels = extra_channels;
      test_support::write_file_bytes(path, test_support::psd_bytes(image, options));
    };
  };
  const auto jp2 = [](const fs::path& path, const SampleImage& image) {
    test_support::write_jpeg2000(path, image);
  };
  // This one leaves the photometric at the options' default and changes nothing but the big flag,
  // so the case must read like rgb8.tif, under the same ImageSourceType.
  const auto big_tiff = [](const fs::path& path, const SampleImage& image) {
    test_support::TiffOptions options;
    options.big = true;
    test_support::write_tiff(path, image, options);
  };
  using T = ImageSourceType;
  using M = ImageColorModel;
  // Alpha is expected differently by format. The grey PSD has one component in its image and one
  // extra channel, and must decode to one component; the grey PNG has two components in its image
  // and must decode to both. The tiled case, at 37 x 21, is larger than the usual 21 x 13.
  return {
      {"rgb8.psd", pattern(21, 13, 3, 8), psd(3, false), T::kPhotoshop, M::kRGB},
      {"rgb16.psd", pattern(21, 13, 3, 16), psd(3, true), T::kPhotoshop, M::kRGB},
      {"greyalpha.psd", pattern(150, 13, 1, 8), psd(1, true, 1), T::kPhotoshop, M::kGray},
      // Colour channels and 54 alpha planes: only the colour ones make the merged picture.
      {"rgb54alpha.psd", pattern(9, 5, 3, 8), psd(3, true, 54), T::kPhotoshop, M::kRGB},
      {"rgb54alpharaw.psd", pattern(9, 5, 3, 8), psd(3, false, 54), T::kPhotoshop, M::kRGB},
      {"cmyk8.psd", pattern(21, 13, 4, 8), psd(4, true), T::kPhotoshop, M::kCMYK},
      {"rgb8.tif", pattern(21, 13, 3, 8), tiff(2), T::kTIFF, M::kRGB},
      {"rgb16.tif", pattern(21, 13, 3, 16), tiff(2), T::kTIFF, M::kRGB},
      {"rgba8.tif", pattern(21, 13, 4, 8), tiff(2), T::kTIFF, M::kRGB},
      {"grey8.tif", pattern(21, 13, 1, 8), tiff(1), T::kTIFF, M::kGray},
      {"grey16.tif", pattern(21, 13, 1, 16), tiff(1), T::kTIFF, M::kGray},
      {"cmyk8.tif", pattern(21, 13, 4, 8), tiff(5), T::kTIFF, M::kCMYK},
      {"float.tif", pattern(21, 13, 3, 32, true), tiff(2), T::kTIFF, M::kRGB},
      {"tiled16.tif", pattern(37, 21, 3, 16), tiff(2, true), T::kTIFF, M::kRGB},
      {"rgb8.png", pattern(21, 13, 3, 8), png, T::kPNG, M::kRGB},
      {"rgb16.png", pattern(21, 13, 3, 16), png, T::kPNG, M::kRGB},
      {"greyalpha.png", pattern(21, 13, 2, 8), png, T::kPNG, M::kGray},
      {"rgb8.jxl", pattern(21, 13, 3, 8), jxl, T::kJPEGXL, M::kRGB},
      {"grey16.jxl", pattern(21, 13, 1, 16), jxl, T::kJPEGXL, M::kGray},
      {"float.jxl", pattern(21, 13, 3, 32, true), jxl, T::kJPEGXL, M::kRGB},
      {"rgb8.jp2", pattern(21, 13, 3, 8), jp2, T::kJPEG2000, M::kRGB},
      {"rgb16.jp2", pattern(21, 13, 3, 16), jp2, T::kJPEG2000, M::kRGB},
      {"lab8.psd", pattern(21, 13, 3, 8), psd(9, true), T::kPhotoshop, M::kLab},
      {"rgb8.btf", pattern(21, 13, 3, 8), big_tiff, T::kTIFF, M::kRGB},
  };
}

// Each case is written, identified and decoded in turn. The properties and the decoded image are
// checked apart from each other, since they come from two separate calls that must agree on the
// colour model and depth.
TEST(ImageSource, LosslessFormatsGiveBackTheirSamples) {
  test_support::ScratchDir dir;
  for (const LosslessCase& c : lossless_cases()) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir / c.name;
    c.write(path, c.image);
    const auto properties = read_image_source_properties(path);
    ASSERT_TRUE(properties);
    EXPECT_EQ(properties->type, c.type);
    EXPECT_EQ(properties->width, c.image.width);
    EXPECT_EQ(properties->height, c.image.height);
    EXPECT_EQ(properties->depth, c.image.bits);
    EXPECT_EQ(properties->color_model, c.model);
    const auto decoded = decode_image_source(path);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->color_model, c.model);
    EXPECT_EQ(decoded->components, c.image.components);
    EXPECT_EQ(decoded->bits_per_component, c.image.bits);
    EXPECT_EQ(decoded->floating, c.image.floating);
    // Rows must come without padding: the expected stride is the image's bytes shared among its
    // rows. For rgb16.tif, 21 pixels of 3 samples of 2 bytes make 126 bytes a row, and 13 rows
    // make 1638.
    EXPECT_EQ(decoded->row_bytes, c.image.bytes.size() / c.image.height);
    // Samples are compared as raw bytes, including 16-bit and float ones, so a wrong byte order or
    // a rounding in the last bit fails the case.
    EXPECT_TRUE(std::ranges::equal(decoded->pixels, c.image.bytes));
  }
}

// Shared by blocks(), which draws the grid, and by the tolerance check of the coded formats, which
// skips the pixels near the grid's edges. The two must use the same size or the check would
// measure blurred edges.
constexpr uint32_t kBlock = 16;

// Eight flat colours in blocks of 16 x 16 pixels: few enough for any palette, and flat inside
// for JPEG's subsampled chroma.
SampleImage blocks(uint32_t width = 64, uint32_t height = 32) {
  static constexpr uint8_t kColours[8][3] = {{200, 30, 40},   {20, 180, 60}, {30, 50, 220},
                                             {240, 240, 240}, {10, 10, 10},  {128, 128, 128},
                                             {250, 200, 20},  {90, 20, 160}};
  return test_support::make_sample_image(width, height, 3, 8, false,
                                         [](uint32_t x, uint32_t y, uint32_t c) {
                                           // The index moves by 1 from block to block along a row
                                           // and by 3 from one row of blocks to the next, so
                                           // blocks that share a side differ in colour. Pixel (40,
                                           // 20) lies in block (2, 1), which gives 2 + 3 = 5, the
                                           // mid grey. At 69 x 37 there are 5 x 3 blocks and all
                                           // eight colours occur.
                                           return kColours[(x / kBlock + y / kBlock * 3) % 8][c];
                                         });
}

// The first three samples of every pixel, as 8-bit values.
std::vector<uint8_t> rgb8_of(const DecodedImage& image) {
  // Brings decoded images of different layouts to one form, so that a single comparison serves
  // formats that decode to grey, RGB or RGBA, at 8 or 16 bits a sample.
  std::vector<uint8_t> rgb;
  for (uint64_t y = 0; y < image.height; ++y)
    for (uint64_t x = 0; x < image.width; ++x)
      for (uint32_t c = 0; c < 3; ++c) {
        // Sample index within the row, not a byte offset. With fewer than three components the
        // first sample is repeated for all three colours; with four the last is skipped. In an
        // RGBA row, pixel 2's green is at 2 * 4 + 1 = 9.
        const uint64_t at = (x * image.components + (image.components < 3 ? 0 : c));
        const uint8_t* row = image.pixels.data() + y * image.row_bytes;
        uint16_t value = row[at];
        // The samples are bytes in memory, so a 16-bit one is copied out with memcpy instead of
        // being read through a cast pointer. Dividing by 257 maps 65535 to 255, and adding 128
        // first rounds to the nearest: 51400 gives 200. The sum is computed as int, so 65535 + 128
        // does not wrap.
        if (image.bits_per_component == 16) {
          std::memcpy(&value, row + at * 2, 2);
          value = static_cast<uint16_t>((value + 128) / 257);
        }
        rgb.push_back(static_cast<uint8_t>(value));
      }
  return rgb;
}

struct ColourCase {
  std::string name;
  std::function<void(const fs::path&, const SampleImage&)> write;
  ImageSourceType type;
  ImageColorModel model;
  // The largest difference allowed in a sample. Zero also widens the check to all pixels; a value
  // above zero limits it to the inside of the blocks.
  int tolerance;
};

// Palettes, packed grey, bit fields, JPEG inside TIFF and the formats whose reader gives RGBA
// decode to the colours written.
TEST(ImageSource, PaletteAndCodedFormatsGiveBackTheirColours) {
  const auto tiff = [](uint16_t photometric, uint16_t compression) {
    return [=](const fs::path& path, const SampleImage& image) {
      test_support::TiffOptions options;
      options.photometric = photometric;
      options.compression = compression;
      test_support::write_tiff(path, image, options);
    };
  };
  // The image's colours as a palette of `bits`-bit indices.
  const auto palette_tiff = [](uint16_t bits) {
    // Palette entries are numbered in the order their colours first appear in the image, and each
    // pixel is replaced by its entry's number. The search is linear, which is fine for the handful
    // of colours blocks() draws.
    return [=](const fs::path& path, const SampleImage& image) {
      std::vector<std::array<uint8_t, 3>> colours;
      std::vector<uint8_t> indices;
      for (size_t i = 0; i < image.bytes.size(); i += 3) {
        const std::array<uint8_t, 3> c = {image.bytes[i], image.bytes[i + 1], image.bytes[i + 2]};
        auto found = std::find(colours.begin(), colours.end(), c);
        // Inserting may move the vector's storage and leave the old iterator invalid, so found is
        // taken again from insert's result. The subtraction on the next line depends on that.
        if (found == colours.end()) found = colours.insert(colours.end(), c);
        indices.push_back(static_cast<uint8_t>(found - colours.begin()));
      }
      test_support::TiffOptions options;
      options.photometric = PHOTOMETRIC_PALETTE;
      // Just depths below a byte are asked for as packed bits. In both cases the indices are
      // handed over one to a byte, as index_image keeps the 8 bits of the source image.
      options.packed_bits = bits == 8 ? 0 : bits;
      const size_t entries = size_t{1} << bits;
      options.colormap.assign(entries * 3, 0);
      // A TIFF colour map stores all reds, then all greens, then all blues, in 16 bits. With 4-bit
      // indices there are 16 entries, so the green of entry 2 is at 1 * 16 + 2 = 18. Multiplying
      // by 257 spreads 8 bits over 16 exactly: 200 becomes 51400 and 255 becomes 65535. Entries
      // past the colours found stay black.
      for (size_t i = 0; i < colours.size(); ++i)
        for (size_t c = 0; c < 3; ++c) options.colormap[c * entries + i] = colours[i][c] * 257;
      // The copy keeps the width, height and depth of the source; the component count must be
      // lowered together with the bytes, since there is now one index for each pixel instead of
      // three samples.
      SampleImage index_image = image;
      index_image.components = 1;
      index_image.bytes = indices;
      test_support::write_tiff(path, index_image, options);
    };
  };
  const auto gif = [](bool interlaced, int frames) {
    return [=](const fs::path& path, const SampleImage& image) {
      test_support::write_gif(path, image, interlaced, frames);
    };
  };
  // The flags after rle default to false, so most cases name just depth and coding. They are
  // positional: in the table, bgr24.bmp sets top_down, and alpha32.bmp passes false for it in
  // order to reach v5.
  const auto bmp = [](uint16_t bits, bool rle, bool top_down = false, bool v5 = false) {
    return [=](const fs::path& path, const SampleImage& image) {
      test_support::BmpOptions options;
      options.bits = bits;
      options.rle = rle;
      options.top_down = top_down;
      options.v5 = v5;
      test_support::write_file_bytes(path, test_support::bmp_bytes(image, options));
    };
  };
  const auto webp = [](const fs::path& path, const SampleImage& image) {
    test_support::write_webp(path, image);
  };
  using T = ImageSourceType;
  using M = ImageColorModel;
  // JPEG inside TIFF is allowed 3 levels for its lossy coding. The 16-bit BMP is allowed 8: three
  // colours sharing 16 bits leave at least one of them five bits or fewer, and the levels of five
  // bits lie 255 / 31, about 8, apart. The other cases must be exact.
  const ColourCase cases[] = {
      {"palette8.tif", palette_tiff(8), T::kTIFF, M::kRGB, 0},
      {"palette4.tif", palette_tiff(4), T::kTIFF, M::kRGB, 0},
      {"ycbcr.tif", tiff(PHOTOMETRIC_YCBCR, COMPRESSION_JPEG), T::kTIFF, M::kRGB, 3},
      {"jpeg.tif", tiff(PHOTOMETRIC_RGB, COMPRESSION_JPEG), T::kTIFF, M::kRGB, 3},
      {"deflate.tif", tiff(PHOTOMETRIC_RGB, COMPRESSION_ADOBE_DEFLATE), T::kTIFF, M::kRGB, 0},
      {"still.gif", gif(false, 1), T::kGIF, M::kRGB, 0},
      {"interlaced.gif", gif(true, 1), T::kGIF, M::kRGB, 0},
      {"animated.gif", gif(false, 3), T::kGIF, M::kRGB, 0},
      {"lossless.webp", webp, T::kWebP, M::kRGB, 0},
      {"palette4.bmp", bmp(4, false), T::kBMP, M::kRGB, 0},
      {"palette8.bmp", bmp(8, false), T::kBMP, M::kRGB, 0},
      {"rle4.bmp", bmp(4, true), T::kBMP, M::kRGB, 0},
      {"rle8.bmp", bmp(8, true), T::kBMP, M::kRGB, 0},
      {"fields16.bmp", bmp(16, false), T::kBMP, M::kRGB, 8},
      {"bgr24.bmp", bmp(24, false, true), T::kBMP, M::kRGB, 0},
      {"bgrx32.bmp", bmp(32, false), T::kBMP, M::kRGB, 0},
      {"alpha32.bmp", bmp(32, false, false, true), T::kBMP, M::kRGB, 0},
  };
  test_support::ScratchDir dir;
  // Neither side is a multiple of the block size, so the last blocks are cut. The odd width also
  // tests row padding: 69 four-bit indices end in half a byte, and a 24-bit BMP row of 207 bytes
  // is padded to 208.
  const SampleImage image = blocks(69, 37);
  for (const ColourCase& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir / c.name;
    c.write(path, image);
    const auto properties = read_image_source_properties(path);
    ASSERT_TRUE(properties);
    EXPECT_EQ(properties->type, c.type);
    EXPECT_EQ(properties->color_model, c.model);
    EXPECT_EQ(properties->width, image.width);
    EXPECT_EQ(properties->height, image.height);
    const auto decoded = decode_image_source(path);
    ASSERT_TRUE(decoded);
    const std::vector<uint8_t> rgb = rgb8_of(*decoded);
    // Checked before the comparison loop, which indexes both arrays by the same i.
    ASSERT_EQ(rgb.size(), image.bytes.size());
    // Lossy coding blurs colours across block edges; inside the blocks they must hold.
    int worst = 0;
    // i counts samples, three to a pixel. Sample 1000 belongs to pixel 333, which is x = 57, y =
    // 4; within its block that is (9, 4), inside the margin of 3 pixels, so it counts for lossy
    // cases too. The margin leaves the middle 10 x 10 pixels of a whole block.
    for (size_t i = 0; i < rgb.size(); ++i) {
      const size_t x = i / 3 % image.width, y = i / 3 / image.width;
      const bool inside =
          x % kBlock >= 3 && x % kBlock < kBlock - 3 && y % kBlock >= 3 && y % kBlock < kBlock - 3;
      // The bytes are promoted to int before the subtraction, so a negative difference is kept and
      // does not wrap. Keeping the worst one reports a single failure for a case instead of one
      // for each sample.
      if (c.tolerance == 0 || inside) worst = std::max(worst, std::abs(rgb[i] - image.bytes[i]));
    }
    EXPECT_LE(worst, c.tolerance);
  }
}

// Grey of 1, 2 and 4 bits widens to 8 bits; min-is-white grey is turned round at every depth.
TEST(ImageSource, PackedAndMinIsWhiteGreyReadAsBlackIsZero) {
  struct Case {
    uint16_t photometric, bits;
  };
  // The photometrics are mixed over the depths so that both the widening and the turning round are
  // tested, together at 1 and 4 bits and the turning alone at 8 and 16.
  const Case cases[] = {{PHOTOMETRIC_MINISWHITE, 1}, {PHOTOMETRIC_MINISBLACK, 1},
                        {PHOTOMETRIC_MINISBLACK, 2}, {PHOTOMETRIC_MINISWHITE, 4},
                        {PHOTOMETRIC_MINISWHITE, 8}, {PHOTOMETRIC_MINISWHITE, 16}};
  test_support::ScratchDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.photometric) + " " + std::to_string(c.bits));
    // The highest stored value at this depth: 1, 3, 15, 255 or 65535.
    const uint32_t largest = (1u << c.bits) - 1;
    // The level each pixel means, 0 black to 1 white, in whole steps of the depth.
    const auto level = [&](uint32_t x, uint32_t y) {
      // Up to 4 bits, all levels occur in the 13 x 5 picture, since x + 3y runs from 0 to 24. At 8
      // and 16 bits the pattern reaches just the lowest 25 levels, which is enough to show an
      // inversion.
      return double((x + 3 * y) % (largest + 1)) / largest;
    };
    // Samples are built one to a byte even for the packed depths, with values in the range of the
    // packed depth. The width of 13 makes packed rows of 13, 26 or 52 bits, none of which fills
    // whole bytes, so a reader that ran one row into the next would fail.
    const SampleImage stored = test_support::make_sample_image(
        13, 5, 1, c.bits == 16 ? 16 : 8, false, [&](uint32_t x, uint32_t y, uint32_t) {
          // For min-is-white the stored number is counted down from the largest. At 4 bits, pixel
          // (5, 0) means level 5 / 15, is stored as 10, and must decode to 85, a third of 255.
          const double meant = level(x, y) * largest;
          return c.photometric == PHOTOMETRIC_MINISWHITE ? largest - meant : meant;
        });
    test_support::TiffOptions options;
    options.photometric = c.photometric;
    options.packed_bits = c.bits < 8 ? c.bits : 0;
    const fs::path path = dir / "grey.tif";
    test_support::write_tiff(path, stored, options);
    const auto decoded = decode_image_source(path);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->color_model, ImageColorModel::kGray);
    ASSERT_EQ(decoded->components, 1u);
    for (uint32_t y = 0; y < 5; ++y)
      for (uint32_t x = 0; x < 13; ++x) {
        const uint8_t* at = decoded->pixels.data() + y * decoded->row_bytes;
        uint32_t value = at[x];
        if (decoded->bits_per_component == 16) {
          uint16_t v16;
          std::memcpy(&v16, at + x * 2, 2);
          value = v16;
        }
        const double white = decoded->bits_per_component == 16 ? 65535 : 255;
        // The decoded value and the rounded expectation are both whole numbers, so a tolerance of
        // 0.5 asks for equality. ASSERT leaves the test at the first wrong pixel.
        ASSERT_NEAR(value, std::lround(level(x, y) * white), 0.5) << x << "," << y;
      }
  }
}

// CIELAB keeps a* and b* as signed numbers; decoded Lab has them offset, the zero at 128 (8
// bits) or 32768 (16 bits).
TEST(ImageSource, CielabTiffDecodesToOffsetLab) {
  test_support::ScratchDir dir;
  for (uint32_t bits : {8u, 16u}) {
    SCOPED_TRACE(bits);
    // One unit of a* or b* is 1 in the 8-bit coding and 256 in the 16-bit one, so the same list of
    // a* values serves both depths.
    const double step = bits == 16 ? 256 : 1;
    const double l_white = bits == 16 ? 65535 : 255;
    const double a[] = {-100, -1, 0, 37, 120};
    const SampleImage stored = test_support::make_sample_image(
        5, 2, 3, bits, false, [&](uint32_t x, uint32_t, uint32_t c) {
          // L* is a ramp of five steps from 0 to the full range. It is unsigned in the file and is
          // expected back unchanged, while the other two components are shifted.
          if (c == 0) return l_white * x / 4;
          const double signed_value = (c == 1 ? a[x] : -a[x]) * step;
          // Negative values are stored in two's complement. At 8 bits -100 is written as 156 and
          // must decode to 128 - 100 = 28; at 16 bits -25600 is written as 39936 and must decode
          // to 7168. The b* values are the a* values negated, so swapped components show up.
          return signed_value < 0 ? signed_value + (bits == 16 ? 65536 : 256) : signed_value;
        });
    test_support::TiffOptions options;
    options.photometric = PHOTOMETRIC_CIELAB;
    const fs::path path = dir / "lab.tif";
    test_support::write_tiff(path, stored, options);
    const auto properties = read_image_source_properties(path);
    ASSERT_TRUE(properties);
    EXPECT_EQ(properties->color_model, ImageColorModel::kLab);
    const auto decoded = decode_image_source(path);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->color_model, ImageColorModel::kLab);
    const double zero = bits == 16 ? 32768 : 128;
    // The pattern does not depend on y, so checking the first row is enough, and its samples can
    // be reached without the row stride.
    for (uint32_t x = 0; x < 5; ++x)
      for (uint32_t c = 0; c < 3; ++c) {
        uint32_t value = decoded->pixels[x * 3 + c];
        if (bits == 16) {
          uint16_t v16;
          std::memcpy(&v16, decoded->pixels.data() + (x * 3 + c) * 2, 2);
          value = v16;
        }
        const double expected = c == 0 ? l_white * x / 4 : zero + (c == 1 ? a[x] : -a[x]) * step;
        // The tolerance is there for the L* ramp, whose steps are not whole: the second is 63.75
        // at 8 bits. The a* and b* expectations are whole numbers and so have to match exactly.
        EXPECT_NEAR(value, expected, 0.5) << x << " " << c;
      }
  }
}

TEST(ImageSource, JpegGreyRgbAndCmykDecodeCloseToWhatWasWritten) {
  test_support::ScratchDir dir;
  for (uint32_t components : {1u, 3u, 4u}) {
    SCOPED_TRACE(components);
    // Smooth ramps survive quality 100 within a few levels.
    const SampleImage image = test_support::make_sample_image(
        32, 16, components, 8, false,
        [](uint32_t x, uint32_t y, uint32_t c) { return 40.0 + x * 4 + y * 2 + c * 10; });
    const fs::path path = dir / "image.jpg";
    test_support::write_jpeg(path, image);
    const auto decoded = decode_image_source(path);
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->components, components);
    // Equal sizes mean that the rows are packed as tightly as the source, so one index can walk
    // both arrays below.
    ASSERT_EQ(decoded->pixels.size(), image.bytes.size());
    for (size_t i = 0; i < image.bytes.size(); ++i)
      ASSERT_NEAR(decoded->pixels[i], image.bytes[i], 4) << i;
  }
}

// The same profile goes through JPEG, TIFF and GIF and must come back byte for byte. The two axes
// are given different densities so that an exchange of x and y would be noticed.
TEST(ImageSource, ResolutionAndProfileAreRead) {
  test_support::ScratchDir dir;
  test_support::JpegOptions jpeg;
  jpeg.density_unit = 2;  // per centimetre
  jpeg.x_density = 118;
  jpeg.y_density = 100;
  jpeg.icc = test_support::srgb_profile_bytes();
  test_support::write_jpeg(dir / "dense.jpg", pattern(8, 8, 3, 8), jpeg);
  test_support::TiffOptions tiff;
  tiff.x_dpi = 300;
  tiff.y_dpi = 240;
  tiff.icc = jpeg.icc;
  tiff.make = "Maker";
  tiff.model = "Maker One";
  test_support::write_tiff(dir / "dense.tif", pattern(8, 8, 3, 8), tiff);

  const auto from_jpeg = read_image_source_properties(dir / "dense.jpg");
  ASSERT_TRUE(from_jpeg);
  // Densities per centimetre are converted at 2.54 cm to the inch: 118 * 2.54 = 299.72 and 100 *
  // 2.54 = 254. The TIFF was given dots per inch and so is compared exactly.
  EXPECT_NEAR(from_jpeg->dpi_x, 299.72, 1e-9);
  EXPECT_NEAR(from_jpeg->dpi_y, 254.0, 1e-9);
  EXPECT_EQ(from_jpeg->icc, jpeg.icc);
  EXPECT_FALSE(from_jpeg->has_tiff_dictionary);
  const auto from_tiff = read_image_source_properties(dir / "dense.tif");
  ASSERT_TRUE(from_tiff);
  EXPECT_EQ(from_tiff->dpi_x, 300);
  EXPECT_EQ(from_tiff->dpi_y, 240);
  EXPECT_EQ(from_tiff->icc, jpeg.icc);
  EXPECT_TRUE(from_tiff->has_tiff_dictionary);
  // Compression 1 is TIFF's code for uncompressed data; the options above leave the compression at
  // its default.
  EXPECT_EQ(from_tiff->tiff_compression, 1u);
  EXPECT_EQ(from_tiff->make, "Maker");
  EXPECT_EQ(from_tiff->model, "Maker One");
  // A GIF keeps its profile in an application extension of many blocks.
  test_support::write_gif(dir / "tagged.gif", blocks(), false, 1, jpeg.icc);
  // A GIF data block holds at most 255 bytes. A shorter profile would fit in one block, and the
  // test would no longer show that the blocks are joined.
  ASSERT_GT(jpeg.icc.size(), 255u);
  const auto from_gif = read_image_source_properties(dir / "tagged.gif");
  ASSERT_TRUE(from_gif);
  EXPECT_EQ(from_gif->icc, jpeg.icc);
  const auto gif_pixels = decode_image_source(dir / "tagged.gif");
  ASSERT_TRUE(gif_pixels);
  EXPECT_EQ(gif_pixels->icc, jpeg.icc);
}

// Properties and pixels both come from the primary image, which need not be the first.
TEST(ImageSource, HeifPropertiesAndPixelsComeFromThePrimaryImage) {
  test_support::ScratchDir dir;
  const SampleImage first = pattern(32, 16, 3, 8);
  const SampleImage second = test_support::make_sample_image(
      24, 20, 3, 8, false, [](uint32_t, uint32_t, uint32_t c) { return 60.0 + 60 * c; });
  const fs::path path = dir / "two.heic";
  // The last argument is the index of the primary image, here the second one. The images differ in
  // size, so the dimensions alone tell which was read. The second is one flat colour, 60, 120,
  // 180, so the lossy coding barely changes it and its first pixel can stand for the whole.
  test_support::write_heif(path, {first, second}, 1);
  const auto properties = read_image_source_properties(path);
  ASSERT_TRUE(properties);
  EXPECT_EQ(properties->type, ImageSourceType::kHEIF);
  EXPECT_EQ(properties->width, 24u);
  EXPECT_EQ(properties->height, 20u);
  EXPECT_EQ(properties->depth, 8u);
  const auto decoded = decode_image_source(path);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->width, 24u);
  EXPECT_EQ(decoded->height, 20u);
  ASSERT_EQ(decoded->components, 4u);  // RGBA, as the platform decodes HEIF
  for (uint32_t c = 0; c < 3; ++c) EXPECT_NEAR(decoded->pixels[c], 60 + 60 * c, 3) << c;
  // The image was written with three components, so the fourth must come out as fully opaque.
  EXPECT_EQ(decoded->pixels[3], 255);
}

// libjxl turns the pixels by the codestream's orientation unless told not to; the develop turns
// them by the record's orientation, so they must come as stored.
TEST(ImageSource, JpegXlPixelsComeAsStoredWithTheirOrientation) {
  test_support::ScratchDir dir;
  const SampleImage image = pattern(21, 13, 3, 8);
  // Orientations 6 and 8 are quarter turns, which would make 13 x 21 of the 21 x 13 picture, so
  // the width shows whether they were applied. Orientation 3 is a half turn that keeps the size,
  // and there the comparison of the pixels has to show it.
  for (const uint32_t orientation : {3u, 6u, 8u}) {
    SCOPED_TRACE(orientation);
    const fs::path path = dir / ("turned" + std::to_string(orientation) + ".jxl");
    test_support::write_oriented_jxl(path, image, orientation);
    const auto properties = read_image_source_properties(path);
    ASSERT_TRUE(properties);
    EXPECT_EQ(properties->orientation, orientation);
    EXPECT_EQ(properties->width, image.width);
    const auto decoded = decode_image_source(path);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width, image.width);
    EXPECT_TRUE(std::ranges::equal(decoded->pixels, image.bytes));
  }
}

TEST(ImageSource, KindComesFromTheFirstBytes) {
  struct Case {
    std::string bytes;
    ImageSourceType type;
  };
  // Signatures with zero bytes in them are given an explicit length, as a string built from the
  // bare literal would end at the first zero. The ftyp literals are split because 'f' is a hex
  // digit and would be taken into the \x escape before it. Two files have an ftyp box, but the one
  // with the brands isom and mp41 is not an image.
  const Case cases[] = {
      {std::string("II*\0", 4), ImageSourceType::kTIFF},
      {std::string("MM\0*", 4), ImageSourceType::kTIFF},
      {"\xFF\xD8\xFF\xE0", ImageSourceType::kJPEG},
      {"\x89PNG\r\n\x1A\n", ImageSourceType::kPNG},
      {"8BPS", ImageSourceType::kPhotoshop},
      {"\xFF\x0A", ImageSourceType::kJPEGXL},
      {std::string("\0\0\0\x0CJXL \r\n\x87\n", 12), ImageSourceType::kJPEGXL},
      {"\x76\x2F\x31\x01", ImageSourceType::kOpenEXR},
      {"#?RADIANCE\n", ImageSourceType::kRadiance},
      {std::string("\0\0\0\x18"
                   "ftypmif1\0\0\0\0mif1heic",
                   24),
       ImageSourceType::kHEIF},
      {std::string("\0\0\0\x14"
                   "ftypisom\0\0\0\0mp41",
                   20),
       ImageSourceType::kUnknown},
      {"II", ImageSourceType::kUnknown},
      {"", ImageSourceType::kUnknown},
  };
  for (const Case& c : cases) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(c.bytes.data());
    EXPECT_EQ(image_source_type(bytes, c.bytes.size()), c.type) << c.bytes;
  }
}

// Radiance pictures in the adaptive run-length coding and flat, in each of the eight layouts of
// their scan lines (rows or columns, either way each way), give their values back in place within
// the coding's precision; with the resolution and profile resources of a Photoshop file.
TEST(ImageSource, RadianceValuesAndPhotoshopResources) {
  test_support::ScratchDir dir;
  // The value grows with c, so the third component is the largest and sets the shared exponent. At
  // x = 1, y = 1 it is 0.01 + 10 / 7, about 1.44: the exponent then covers values below 2, the
  // 8-bit mantissa moves in steps of 2 / 256 = 0.0078, and the bound below is 1.44 / 128 = 0.0112.
  // The offset keeps all values above zero.
  const auto value = [](int x, int y, int c) { return 0.01f + (x * 3 + y * 5 + c) / 7.0f; };
  // The adaptive run-length coding exists for scan lines of 8 to 32767 pixels; both sides are at
  // least 8, so it applies to the row and the column layouts. They differ, so a picture left
  // transposed would fail the size checks.
  constexpr int kSceneWidth = 19, kSceneHeight = 9;
  for (const char* layout :
       {"-Y +X", "-Y -X", "+Y +X", "+Y -X", "+X -Y", "+X +Y", "-X -Y", "-X +Y"})
    for (bool run_length : {true, false}) {
      SCOPED_TRACE(std::string(layout) + (run_length ? " run-length" : " flat"));
      test_support::RadianceOptions options;
      options.run_length = run_length;
      options.layout = layout;
      const fs::path path = dir / "scene.hdr";
      test_support::write_file_bytes(
          path, test_support::radiance_bytes(kSceneWidth, kSceneHeight, value, options));
      const auto properties = read_image_source_properties(path);
      ASSERT_TRUE(properties);
      EXPECT_EQ(properties->type, ImageSourceType::kRadiance);
      EXPECT_EQ(properties->color_model, ImageColorModel::kRGB);
      EXPECT_EQ(properties->width, uint32_t{kSceneWidth});
      EXPECT_EQ(properties->height, uint32_t{kSceneHeight});
      const auto decoded = decode_image_source(path);
      ASSERT_TRUE(decoded);
      ASSERT_EQ(decoded->width, uint32_t{kSceneWidth});
      ASSERT_EQ(decoded->height, uint32_t{kSceneHeight});
      ASSERT_TRUE(decoded->floating);
      // The comparison below indexes the floats as three to a pixel in tightly packed rows, from
      // the top left, whatever the layout in the file was.
      const auto* samples = reinterpret_cast<const float*>(decoded->pixels.data());
      // The three components share the exponent of the largest: each is within a 128th of it.
      for (int y = 0; y < kSceneHeight; ++y)
        for (int x = 0; x < kSceneWidth; ++x)
          for (int c = 0; c < 3; ++c)
            ASSERT_NEAR(samples[(y * kSceneWidth + x) * 3 + c], value(x, y, c),
                        value(x, y, 2) / 128)
                << x << "," << y;
    }
  test_support::PsdOptions options;
  options.dpi = 300;
  options.icc = test_support::srgb_profile_bytes();
  const fs::path psd = dir / "resources.psd";
  test_support::write_file_bytes(psd, test_support::psd_bytes(pattern(8, 4, 3, 8), options));
  const auto properties = read_image_source_properties(psd);
  ASSERT_TRUE(properties);
  EXPECT_EQ(properties->dpi_x, 300);
  EXPECT_EQ(properties->dpi_y, 300);
  EXPECT_EQ(properties->icc, options.icc);
}

// Radiance headers name their primaries, or XYZ, or nothing.
TEST(ImageSource, RadianceChromaticitiesFromTheHeader) {
  test_support::ScratchDir dir;
  // Writes a small picture whose header has the given lines and returns what is read from it as
  // eight numbers: x and y of red, green, blue and white. The file is overwritten by each call, so
  // the result is returned by value.
  const auto chromaticities = [&dir](std::vector<std::string> lines) {
    test_support::RadianceOptions options;
    options.header_lines = std::move(lines);
    const fs::path path = dir / "primaries.hdr";
    test_support::write_file_bytes(path, test_support::radiance_bytes(
                                             8, 2, [](int, int, int) { return 1.0f; }, options));
    return read_radiance_chromaticities(path).xy;
  };
  using Xy = std::array<double, 8>;
  const auto near = [](const Xy& a, const Xy& b) {
    for (size_t i = 0; i < a.size(); ++i)
      if (std::abs(a[i] - b[i]) > 1e-6) return false;
    return true;
  };
  EXPECT_TRUE(near(chromaticities({"FORMAT=32-bit_rle_rgbe",
                                   "PRIMARIES= 0.7347 0.2653 0.1596 0.8404 0.0366 0.0001 "
                                   "0.3457 0.3585"}),
                   Xy{0.7347, 0.2653, 0.1596, 0.8404, 0.0366, 0.0001, 0.3457, 0.3585}));
  // With the XYZ format and no PRIMARIES line, the primaries are those of XYZ itself: (1, 0), (0,
  // 1) and (0, 0), with equal-energy white.
  EXPECT_TRUE(
      near(chromaticities({"FORMAT=32-bit_rle_xyze"}), Xy{1, 0, 0, 1, 0, 0, 0.3333, 0.3333}));
  // A PRIMARIES line that breaks off is used as far as it reads: 0.7 and 0.3 replace the red, and
  // the six numbers after it keep their defaults. The next check shows the full defaults, which
  // are also the answer for a file that does not exist.
  EXPECT_TRUE(near(chromaticities({"FORMAT=32-bit_rle_rgbe", "PRIMARIES= 0.7 0.3 junk"}),
                   Xy{0.7, 0.3, 0.29, 0.60, 0.15, 0.06, 0.3333, 0.3333}));
  EXPECT_TRUE(near(read_radiance_chromaticities(dir / "absent.hdr").xy,
                   Xy{0.64, 0.33, 0.29, 0.60, 0.15, 0.06, 0.3333, 0.3333}));
}

// Files cut short, and files that only begin like an image, are refused without a crash.
TEST(ImageSource, DamagedFilesAreRefused) {
  test_support::ScratchDir dir;
  const SampleImage image = pattern(40, 30, 3, 8);
  test_support::write_tiff(dir / "whole.tif", image);
  test_support::write_png(dir / "whole.png", image);
  test_support::write_jpeg(dir / "whole.jpg", image);
  test_support::write_jxl(dir / "whole.jxl", image);
  test_support::write_heif(dir / "whole.heic", {image});
  test_support::PsdOptions packed;
  packed.packbits = true;
  test_support::write_file_bytes(dir / "whole.psd", test_support::psd_bytes(image, packed));
  test_support::write_file_bytes(
      dir / "whole.hdr", test_support::radiance_bytes(
                             40, 30, [](int x, int y, int c) { return (x + y + c) / 16.0f; }));
  // The GIF is written from the blocks picture, whose few colours fit a palette; the varied
  // pattern is not used for it.
  test_support::write_gif(dir / "whole.gif", blocks(40, 30));
  test_support::write_webp(dir / "whole.webp", image);
  test_support::write_file_bytes(dir / "whole.bmp", test_support::bmp_bytes(image));
  test_support::write_jpeg2000(dir / "whole.jp2", image);
  for (const char* name :
       {"whole.tif", "whole.png", "whole.jpg", "whole.jxl", "whole.heic", "whole.psd", "whole.hdr",
        "whole.gif", "whole.webp", "whole.bmp", "whole.jp2"}) {
    SCOPED_TRACE(name);
    std::vector<uint8_t> bytes = test_support::read_file_bytes(dir / name);
    // The whole file must decode first. Otherwise a refusal of the cut copies would prove nothing
    // about the cut.
    ASSERT_TRUE(decode_image_source(dir / name));
    // Half of the file leaves the headers of most formats in place and takes away data, while 16
    // bytes leave little more than the signature. The cut copy keeps the extension of the whole
    // one.
    for (size_t keep : {bytes.size() / 2, size_t{16}}) {
      const fs::path cut = dir / (std::string("cut_") + name);
      test_support::write_file_bytes(cut, std::span(bytes.data(), keep));
      EXPECT_FALSE(decode_image_source(cut)) << keep;
    }
  }
}

// A file of a kind read here that its reader can make nothing of, and that is not cut, is
// refused: damaged where the reader names the fault (a HEIF with no 'meta' box), and neither
// damaged nor unknown where it names none (an OpenEXR header of garbage the library does not
// read). A file of no kind read here is not refused, for it is no image.
TEST(ImageSource, AKnownKindItsReaderCannotReadIsRefused) {
  // Takes a string_view so that the zero bytes inside the sv literals are kept, then fills the
  // file up to 600 bytes. The HEIF case relies on that size: its ftyp box takes 24 bytes and the
  // free box declares 0x240 = 576, which ends exactly at 600, so the file has no cut to report.
  const auto padded = [](std::string_view head) {
    std::vector<uint8_t> bytes(head.begin(), head.end());
    bytes.resize(600, 0x13);
    return bytes;
  };
  using namespace std::string_view_literals;
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    ImageSourceType type;
    ImageSourceDefect defect;
  } cases[] = {
      {"free.heic",
       padded("\0\0\0\x18"
              "ftypheic\0\0\0\0mif1heic"
              "\0\0\x02\x40"
              "free"sv),
       ImageSourceType::kHEIF, ImageSourceDefect::kUnreadableData},
      {"garbled.exr", padded("\x76\x2F\x31\x01\x02\0\0\0"sv), ImageSourceType::kOpenEXR,
       ImageSourceDefect::kUnexplained},
      {"text.heic", padded("no image at all"sv), ImageSourceType::kUnknown,
       ImageSourceDefect::kNone},
  };
  test_support::ScratchDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir / c.name;
    test_support::write_file_bytes(path, c.bytes);
    EXPECT_FALSE(read_image_source_properties(path));
    const auto refusal = image_source_refusal(path);
    // The kind is taken from the content and not from the extension: text.heic has the name of a
    // HEIF file and must still give no refusal. The ASSERT also guards the dereference below.
    ASSERT_EQ(refusal.has_value(), c.type != ImageSourceType::kUnknown);
    if (refusal) {
      EXPECT_EQ(refusal->type, c.type);
      EXPECT_FALSE(refusal->truncated);
      EXPECT_EQ(refusal->defect, c.defect);
    }
  }
}

// The bytes of a file a writer makes.
std::vector<uint8_t> written(const std::function<void(const fs::path&)>& write) {
  // The format libraries write to a path, so the bytes take a detour over a temporary file. They
  // are read back before the file object goes out of scope.
  test_support::TempFile file(std::vector<uint8_t>{}, ".img");
  write(file.path());
  return test_support::read_file_bytes(file.path());
}

// A JPEG whose frame header declares `rows` rows.
std::vector<uint8_t> taller_jpeg(std::vector<uint8_t> bytes, uint16_t rows) {
  constexpr uint8_t kFrameMarkers[] = {0xC0, 0xC2};
  // Starts after the two bytes of the start-of-image marker and looks for a baseline or
  // progressive frame marker byte by byte, not segment by segment. It therefore suits JPEGs that
  // have no such byte pair in a segment before the frame header.
  for (size_t at = 2; at + 7 < bytes.size(); ++at)
    if (bytes[at] == 0xFF && std::find(std::begin(kFrameMarkers), std::end(kFrameMarkers),
                                       bytes[at + 1]) != std::end(kFrameMarkers)) {
      // The frame header is marker (2 bytes), segment length (2), precision (1), then the height,
      // high byte first. That places the height at offsets 5 and 6 from the marker.
      bytes[at + 5] = static_cast<uint8_t>(rows >> 8);  // after the marker, length and precision
      bytes[at + 6] = static_cast<uint8_t>(rows);
      return bytes;
    }
  ADD_FAILURE() << "no frame header";
  return bytes;
}

// Reading the properties alone finds what decoding finds of a file cut short or a frame its
// data cannot fill: the JPEG's markers and scan lengths (segments holding marker bytes, restart
// markers and progressive scans included), the extent of Photoshop and BMP data, the Radiance
// rows. Whole files are not flagged. (A JPEG XL file's data are told by decoding alone.)
TEST(ImageSource, PropertiesFindWhatDecodingFindsOfACut) {
  const SampleImage image = pattern(64, 48, 3, 8);
  const auto jpeg = [&](const test_support::JpegOptions& options) {
    return written([&](const fs::path& p) { test_support::write_jpeg(p, image, options); });
  };
  test_support::JpegOptions progressive, restarts, comment;
  progressive.progressive = true;
  restarts.restart_interval = 2;
  // The comment holds byte pairs that look like end-of-image and start-of-scan markers. A reader
  // that searches for markers, instead of stepping over segments by their length, would take the
  // file as ended here.
  comment.comment = {0xFF, 0xD9, 0xFF, 0xDA, 0x00, 0x0C, 0xFF, 0xD9};
  const auto psd = [&](bool packbits) {
    test_support::PsdOptions options;
    options.packbits = packbits;
    return test_support::psd_bytes(image, options);
  };
  const auto bmp = [&](uint16_t bits, bool rle) {
    test_support::BmpOptions options;
    options.bits = bits;
    options.rle = rle;
    return test_support::bmp_bytes(blocks(64, 48), options);
  };
  const auto radiance = [](bool run_length) {
    test_support::RadianceOptions options;
    options.run_length = run_length;
    return test_support::radiance_bytes(
        64, 48, [](int x, int y, int c) { return float(x + y + c) / 64.0f; }, options);
  };
  const struct {
    const char* name;
    std::vector<uint8_t> whole;
    // False just for JPEG XL, whose cut the properties do not report.
    bool cut_too = true;
  } files[] = {
      {"baseline.jpg", jpeg({})},
      {"progressive.jpg", jpeg(progressive)},
      {"restarts.jpg", jpeg(restarts)},
      {"comment.jpg", jpeg(comment)},
      {"raw.psd", psd(false)},
      {"packbits.psd", psd(true)},
      {"rgb.bmp", bmp(24, false)},
      {"rle8.bmp", bmp(8, true)},
      {"runs.hdr", radiance(true)},
      {"flat.hdr", radiance(false)},
      {"photo.png", written([&](const fs::path& p) { test_support::write_png(p, image); })},
      {"photo.webp", written([&](const fs::path& p) { test_support::write_webp(p, image); })},
      {"photo.tif", written([&](const fs::path& p) { test_support::write_tiff(p, image); })},
      {"photo.heic", written([&](const fs::path& p) { test_support::write_heif(p, {image}); })},
      {"photo.gif",
       written([&](const fs::path& p) { test_support::write_gif(p, blocks(64, 48)); })},
      {"photo.jp2", written([&](const fs::path& p) { test_support::write_jpeg2000(p, image); })},
      {"photo.jxl", written([&](const fs::path& p) { test_support::write_jxl(p, image); }), false},
  };
  test_support::ScratchDir dir;
  // Decoding is the reference: whatever truncation or defect it puts into seen must also be in the
  // properties read alone, with the same needed byte count. The reverse is tested through success:
  // a file that decodes must not be refused by its properties. The out parameter is looked at even
  // when decoding fails.
  const auto compare = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
    SCOPED_TRACE(name);
    const fs::path path = dir / name;
    test_support::write_file_bytes(path, bytes);
    ImageSourceProperties seen;
    const bool decoded = decode_image_source(path, &seen).has_value();
    const auto properties = read_image_source_properties(path);
    if (!properties) return;  // a file that does not open is named by its decoding
    if (seen.truncated) {
      EXPECT_TRUE(properties->truncated);
      EXPECT_EQ(properties->needed_bytes, seen.needed_bytes);
    }
    if (seen.defect != ImageSourceDefect::kNone) {
      EXPECT_EQ(properties->defect, seen.defect);
    }
    if (decoded) {
      EXPECT_FALSE(image_source_refused(*properties));
    }
  };
  for (const auto& file : files) {
    compare(std::string("whole_") + file.name, file.whole);
    EXPECT_TRUE(decode_image_source(dir / (std::string("whole_") + file.name))) << file.name;
    if (!file.cut_too) continue;
    // One cut goes deep into the data, the other takes a single byte. A file short of its last
    // byte may still decode, as a GIF without its trailer does, so compare() asks for agreement
    // and not for a refusal.
    for (const size_t keep : {file.whole.size() * 3 / 5, file.whole.size() - 1})
      compare("cut" + std::to_string(keep) + "_" + file.name,
              std::vector<uint8_t>(file.whole.begin(),
                                   file.whole.begin() + static_cast<ptrdiff_t>(keep)));
  }
  // Frames declared far taller than their scans code, sequential and progressive.
  for (const auto& [name, options] : {std::pair{"tall.jpg", test_support::JpegOptions{}},
                                      std::pair{"tall_progressive.jpg", progressive}}) {
    // 0x7FFF rows of 64 pixels declare about 2.1 million pixels where the scan codes 48 rows. Such
    // a frame is to be reported as truncated data, unlike the far larger frame of the next test,
    // which is refused for its pixel count.
    compare(name, taller_jpeg(jpeg(options), 0x7FFF));
    const auto properties = read_image_source_properties(dir / name);
    ASSERT_TRUE(properties) << name;
    EXPECT_TRUE(properties->truncated) << name;
  }
}

// A JPEG whose frame header claims 60000 x 60000 pixels from a few hundred bytes is refused
// before the decoder allocates gigabytes for it.
TEST(ImageSource, SizesTheFileCannotHoldAreRefused) {
  test_support::ScratchDir dir;
  const fs::path path = dir / "claims.jpg";
  test_support::write_jpeg(path, pattern(8, 8, 1, 8));
  std::vector<uint8_t> bytes = test_support::read_file_bytes(path);
  size_t frame = 2;
  while (frame + 9 < bytes.size() && !(bytes[frame] == 0xFF && bytes[frame + 1] == 0xC0)) ++frame;
  // The search loop also ends when it runs out of bytes, so this tells a found header from none
  // before the bytes behind it are changed.
  ASSERT_LT(frame + 9, bytes.size());
  // 60000 is 0xEA60, so each field gets 0xEA and then 0x60. Together they declare 3.6 thousand
  // million pixels for a picture that was written as 8 x 8.
  for (size_t at : {frame + 5, frame + 7}) {  // height, then width, big-endian
    bytes[at] = 60000 >> 8;
    bytes[at + 1] = 60000 & 0xFF;
  }
  test_support::write_file_bytes(path, bytes);
  const auto properties = read_image_source_properties(path);
  // The properties can still be read and carry the claimed width along with the defect; it is the
  // decoding that must fail.
  ASSERT_TRUE(properties);
  EXPECT_EQ(properties->width, 60000u);
  EXPECT_EQ(properties->defect, ImageSourceDefect::kTooManyPixels);
  EXPECT_FALSE(properties->truncated) << "the data of a frame refused for its size are not read";
  EXPECT_FALSE(decode_image_source(path));
  const auto refusal = image_source_refusal(path);
  ASSERT_TRUE(refusal);
  EXPECT_EQ(refusal->type, ImageSourceType::kJPEG);
  EXPECT_EQ(refusal->defect, ImageSourceDefect::kTooManyPixels);
}

// A BMP cut inside its header, its palette or its run-length codes (which must reach their
// end-of-bitmap code) is truncated; a run-length header that declares millions of pixels for a
// few codes is refused without its frame being filled.
TEST(ImageSource, BmpsCutShortOrDescribingTooLittleAreRefused) {
  test_support::ScratchDir dir;
  const SampleImage image = blocks(69, 37);
  const auto bmp = [&](uint16_t bits, bool rle) {
    test_support::BmpOptions options;
    options.bits = bits;
    options.rle = rle;
    return test_support::bmp_bytes(image, options);
  };
  const auto cut = [](std::vector<uint8_t> bytes, size_t keep) {
    bytes.resize(keep);
    return bytes;
  };
  // The file header takes 14 bytes and the info header 40, so the palette starts at 54. Its 256
  // entries of 4 bytes end at 54 + 1024 = 1078. These two ends are the needed byte counts expected
  // for the files cut inside the header and the palette.
  constexpr size_t kInfoHeaderEnd = 14 + 40, kPaletteEnd = kInfoHeaderEnd + 256 * 4;
  const std::vector<uint8_t> rle8 = bmp(8, true), rle4 = bmp(4, true);
  // The end-of-bitmap code left off: the codes stop after the last row.
  std::vector<uint8_t> endless = rle8;
  // The end-of-bitmap code is two bytes long. Dropping both leaves all rows coded, so what is
  // missing is the end alone.
  endless.resize(endless.size() - 2);
  std::vector<uint8_t> wide = rle4;
  constexpr uint32_t kWideWidth = 6750220;  // 250 megapixels, of which the codes set 2,553
  // The width is a 32-bit little-endian field at offset 18. The height stays 37, so the frame is
  // 6750220 * 37 = 249,758,140 pixels, while the codes still describe 69 * 37 = 2553.
  for (int b = 0; b < 4; ++b) wide[18 + b] = static_cast<uint8_t>(kWideWidth >> (8 * b));
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    bool truncated;
    uint64_t needed_bytes;
    ImageSourceDefect defect;
  } cases[] = {
      {"header", cut(bmp(24, false), 30), true, kInfoHeaderEnd, ImageSourceDefect::kNone},
      {"palette", cut(bmp(8, false), kInfoHeaderEnd + 500), true, kPaletteEnd,
       ImageSourceDefect::kNone},
      {"rle8 codes", cut(rle8, (kPaletteEnd + rle8.size()) / 2), true, 0, ImageSourceDefect::kNone},
      {"rle4 end code", cut(rle4, rle4.size() - 1), true, 0, ImageSourceDefect::kNone},
      {"no end code", endless, true, 0, ImageSourceDefect::kNone},
      {"wide frame", wide, false, 0, ImageSourceDefect::kFrameBeyondItsData},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir / "refused.bmp";
    test_support::write_file_bytes(path, c.bytes);
    // Filled by the decoder although it returns nothing, and checked for each case, including the
    // cut header for which the properties alone may not be available.
    ImageSourceProperties seen;
    EXPECT_FALSE(decode_image_source(path, &seen));
    EXPECT_EQ(seen.truncated, c.truncated);
    EXPECT_EQ(seen.needed_bytes, c.needed_bytes);
    EXPECT_EQ(seen.defect, c.defect);
    // Reading the properties alone finds the same, for a file whose header is whole.
    if (const auto properties = read_image_source_properties(path)) {
      EXPECT_EQ(properties->truncated, c.truncated);
      EXPECT_EQ(properties->needed_bytes, c.needed_bytes);
      EXPECT_EQ(properties->defect, c.defect);
    }
    // Asked for in all cases, as a file too short for its properties to be read must still be
    // named as a BMP.
    const auto refusal = image_source_refusal(path);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->type, ImageSourceType::kBMP);
  }
}

// A GIF that ends before its first frame does is truncated wherever it is cut: in its screen
// descriptor, inside the blocks of an extension before the frame, in the frame's descriptor, in
// its coded rows or before their closing block. Without only the trailer that follows, the
// frame is whole and decodes.
TEST(ImageSource, GifsCutBeforeTheirFrameEndsAreTruncated) {
  test_support::ScratchDir dir;
  const fs::path whole = dir / "whole.gif";
  test_support::write_gif(whole, blocks(40, 30), false, 1, test_support::srgb_profile_bytes());
  const std::vector<uint8_t> bytes = test_support::read_file_bytes(whole);
  // The application extension's identifier is 11 characters. The array also holds the terminating
  // zero, which the file does not have, so the search uses 11 and not the array's size.
  constexpr char kLabel[] = "ICCRGBG1012";
  const auto label = std::search(bytes.begin(), bytes.end(), kLabel, kLabel + 11);
  ASSERT_NE(label, bytes.end());
  // The extension's data blocks, each led by its size, end at an empty one; the frame follows.
  auto block = label + 11;
  while (block < bytes.end() && *block != 0) block += *block + 1;
  ASSERT_LT(block + 1, bytes.end());
  const auto frame = static_cast<size_t>(block + 1 - bytes.begin());
  // 0x2C is the byte that introduces an image in a GIF. Finding it here confirms that the walk
  // over the blocks ended where the frame begins, which the cut positions below rely on.
  ASSERT_EQ(bytes[frame], 0x2C);
  const auto extension = static_cast<size_t>(label - bytes.begin());
  // The screen descriptor ends at byte 13, so 10 falls inside it. The label and one full block
  // with its size byte take 11 + 256 = 267 bytes, so 300 lies past the first block. The frame's
  // descriptor is 10 bytes long and is cut at 5. The last two bytes are the empty closing block
  // and the trailer: dropping both truncates the frame, dropping the trailer alone does not.
  const struct {
    const char* where;
    size_t keep;
    bool truncated;
  } cuts[] = {
      {"screen descriptor", 10, true},           {"profile extension", extension + 300, true},
      {"frame descriptor", frame + 5, true},     {"coded rows", (frame + bytes.size()) / 2, true},
      {"closing block", bytes.size() - 2, true}, {"trailer", bytes.size() - 1, false},
  };
  for (const auto& cut : cuts) {
    SCOPED_TRACE(cut.where);
    // A cut that did not shorten the file would test nothing, and the span would reach past the
    // vector's end.
    ASSERT_LT(cut.keep, bytes.size());
    const fs::path path = dir / "cut.gif";
    test_support::write_file_bytes(path, std::span(bytes.data(), cut.keep));
    ImageSourceProperties seen;
    EXPECT_EQ(decode_image_source(path, &seen).has_value(), !cut.truncated);
    EXPECT_EQ(seen.type, ImageSourceType::kGIF);
    EXPECT_EQ(seen.truncated, cut.truncated);
  }
}

// A TIFF whose width is set far above what its strips hold is refused before its pixels are
// allocated, and its properties say that its data would reach past the file's end.
TEST(ImageSource, TiffSizesItsStripsCannotHoldAreRefused) {
  test_support::ScratchDir dir;
  const fs::path path = dir / "wide.tif";
  test_support::write_tiff(path, pattern(40, 30, 3, 8));
  std::vector<uint8_t> bytes = test_support::read_file_bytes(path);
  ASSERT_EQ(bytes[0], 'I');
  // Reads a number of the given size with the lowest byte first, which is why the file must begin
  // with 'I', the mark of little-endian TIFF.
  const auto field = [&](size_t at, int size) {
    uint32_t v = 0;
    for (int b = size - 1; b >= 0; --b) v = v << 8 | bytes[at + size_t(b)];
    return v;
  };
  // Bytes 4 to 7 of a classic TIFF hold the offset of the first directory. That begins with a
  // 2-byte count, followed by entries of 12 bytes: tag (2), type (2), value count (4) and value
  // (4).
  const size_t directory = field(4, 4);
  bool patched = false;
  for (size_t e = 0; e < field(directory, 2); ++e) {
    const size_t entry = directory + 2 + 12 * e;
    if (field(entry, 2) != TIFFTAG_IMAGEWIDTH) continue;
    // The ten bytes after the tag: type SHORT, a count of 1, and 65535 in the low half of the
    // value field. The type is written too, so it does not matter which one the library had
    // chosen.
    const uint8_t short_65535[10] = {TIFF_SHORT, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0, 0};
    std::copy(std::begin(short_65535), std::end(short_65535), bytes.begin() + int64_t(entry) + 2);
    patched = true;
  }
  ASSERT_TRUE(patched);
  test_support::write_file_bytes(path, bytes);
  const auto properties = read_image_source_properties(path);
  ASSERT_TRUE(properties);
  EXPECT_EQ(properties->width, 65535u);
  // At 65535 pixels, 30 rows of 3 bytes a pixel need 5,898,150 bytes, where the strips were
  // written with 3600. The extent in the properties must follow from the declared size for this to
  // reach past the end of the file.
  EXPECT_GT(properties->data_offset + properties->data_length, bytes.size());
  EXPECT_FALSE(decode_image_source(path));
  // The same file whole says its data ends inside it.
  test_support::write_tiff(path, pattern(40, 30, 3, 8));
  const auto whole = read_image_source_properties(path);
  ASSERT_TRUE(whole);
  EXPECT_GT(whole->data_length, 0u);
  EXPECT_LE(whole->data_offset + whole->data_length, fs::file_size(path));
}

// A tiled TIFF whose tiles claim 2^20 x 2^20 pixels is refused before a tile buffer is
// allocated, under the same limit as the image.
TEST(ImageSource, TilesTheFileCannotHoldAreRefused) {
  test_support::ScratchDir dir;
  const fs::path path = dir / "tiles.tif";
  test_support::TiffOptions options;
  options.photometric = PHOTOMETRIC_RGB;
  options.tiled = true;
  test_support::write_tiff(path, pattern(37, 21, 3, 8), options);
  // The unchanged file decodes, so the refusal at the end comes from the patched tile sizes.
  ASSERT_TRUE(decode_image_source(path));
  std::vector<uint8_t> bytes = test_support::read_file_bytes(path);
  ASSERT_EQ(bytes[0], 'I');  // libtiff writes in the machine's order
  const auto field = [&](size_t at, int size) {
    uint32_t v = 0;
    for (int b = size - 1; b >= 0; --b) v = v << 8 | bytes[at + size_t(b)];
    return v;
  };
  const size_t directory = field(4, 4);
  int patched = 0;
  for (size_t e = 0; e < field(directory, 2); ++e) {
    const size_t entry = directory + 2 + 12 * e;
    const uint32_t tag = field(entry, 2);
    if (tag != TIFFTAG_TILEWIDTH && tag != TIFFTAG_TILELENGTH) continue;
    // Type LONG, a count of 1 and the value 0x00100000, low byte first, which is 1048576. It is a
    // multiple of 16, as TIFF requires of tile sides, so the tiles are unreasonable in size and
    // not in form.
    const uint8_t long_of_two_to_the_20[10] = {TIFF_LONG, 0, 1, 0, 0, 0, 0, 0, 0x10, 0};
    std::copy(std::begin(long_of_two_to_the_20), std::end(long_of_two_to_the_20),
              bytes.begin() + int64_t(entry) + 2);
    ++patched;
  }
  // Both sides of the tile must have been changed, the width and the length; with just one the
  // claimed tile would be far smaller than the test means.
  ASSERT_EQ(patched, 2);
  test_support::write_file_bytes(path, bytes);
  EXPECT_FALSE(decode_image_source(path));
}

}  // namespace
