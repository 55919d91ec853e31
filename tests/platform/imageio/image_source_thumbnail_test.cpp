// The reduced decode a thumbnail takes: the same picture as reducing the full decode with the
// nearest source pixel of each reduced pixel's centre, for every format whose rows are streamed,
// a close one where the format's library reduces itself, and the same word on a file cut short.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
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
using test_support::SampleImage;

// A reduced side of this many pixels leaves each test picture a few rows and columns of its own.
constexpr uint32_t kLongSide = 16;

// A pattern that differs from pixel to pixel, so that a row or column picked wrong shows.
SampleImage busy(uint32_t width, uint32_t height, uint32_t components, uint32_t bits,
                 bool floating = false) {
  // Floating samples run from 0.0 to 4.0, so values above 1.0 have to come through the decode as
  // well; integer samples fill the whole range of their bits.
  return test_support::make_sample_image(
      width, height, components, bits, floating, [=](uint32_t x, uint32_t y, uint32_t c) {
        // 97 is prime, so with the other two coordinates fixed the value repeats only every 97
        // columns or 97 rows, more than the longest side used here (70). Neighbours along a row
        // differ by 7 steps and along a column by 13, and one step is 255 / 96 = 2.66 at 8 bits,
        // enough to survive rounding.
        const double unit = ((x * 7 + y * 13 + c * 29) % 97) / 96.0;
        return floating ? unit * 4.0 : unit * (bits == 16 ? 65535.0 : 255.0);
      });
}

// A smooth picture, for codings whose own reduction averages pixels.
SampleImage smooth(uint32_t width, uint32_t height, uint32_t components, uint32_t bits) {
  return test_support::make_sample_image(
      width, height, components, bits, false, [=](uint32_t x, uint32_t y, uint32_t c) {
        // 0.5 * x is computed before the division, so no integer division takes place. The largest
        // value stays under 0.1 + 0.5 + 0.3 + 0.09 = 0.99 with four components, so nothing clips
        // and the slope is even right to the edges.
        const double unit = 0.1 + 0.5 * x / width + 0.3 * y / height + 0.03 * c;
        return unit * (bits == 16 ? 65535.0 : 255.0);
      });
}

// The full decode reduced as the thumbnail reduces it, written out here on its own.
DecodedImage nearest_pixels(const DecodedImage& full, uint32_t width, uint32_t height) {
  // Copying the full decode carries over components, bits, colour model and profile; only the
  // size, the row length and the pixels are replaced below.
  DecodedImage small = full;
  small.width = width;
  small.height = height;
  // Bytes in one whole pixel: three components of 16 bits give 3 * 16 / 8 = 6. The 64-bit type
  // carries into the row and offset products.
  const uint64_t pixel = uint64_t{full.components} * full.bits_per_component / 8;
  small.row_bytes = width * pixel;
  small.pixels.assign(small.row_bytes * height, 0);
  // Reducing 23 rows to 10, row 0 takes 1 * 23 / 20 = 1 and row 9 takes 19 * 23 / 20 = 21. As 2 *
  // y + 1 is below 2 * height, the quotient already stays under full.height, and the min is only a
  // guard.
  for (uint64_t y = 0; y < height; ++y) {
    // The source row whose span holds the centre of reduced row y.
    const uint64_t source_y = std::min<uint64_t>(full.height - 1, (2 * y + 1) * full.height / (2 * height));
    for (uint64_t x = 0; x < width; ++x) {
      const uint64_t source_x = std::min<uint64_t>(full.width - 1, (2 * x + 1) * full.width / (2 * width));
      // Whole pixels are copied, never single samples, so no averaging or conversion can creep
      // into the reference. Each side steps by its own row_bytes, as the two row lengths differ.
      std::memcpy(small.pixels.data() + y * small.row_bytes + x * pixel,
                  full.pixels.data() + source_y * full.row_bytes + source_x * pixel, pixel);
    }
  }
  return small;
}

// Checks everything but the size and the sample values, which the callers compare themselves.
void expect_same_layout(const DecodedImage& reduced, const DecodedImage& full) {
  EXPECT_EQ(reduced.components, full.components);
  EXPECT_EQ(reduced.bits_per_component, full.bits_per_component);
  EXPECT_EQ(reduced.floating, full.floating);
  EXPECT_EQ(reduced.color_model, full.color_model);
  EXPECT_EQ(reduced.icc, full.icc);
  // Rows must be packed without padding, as nearest_pixels packs its own; otherwise the two pixel
  // buffers could not be compared byte for byte.
  EXPECT_EQ(reduced.row_bytes,
            uint64_t{reduced.width} * reduced.components * reduced.bits_per_component / 8);
  EXPECT_EQ(reduced.pixels.size(), reduced.row_bytes * reduced.height);
}

using Writer = std::function<void(const fs::path&, const SampleImage&)>;

// A test writer of the image with these options after it.
template <auto write, class... Options>
Writer written_by(Options... options) {
  // The options are captured by value, so the Writer stays usable after this call returns. A
  // function called through a template argument loses its default arguments, so the options given
  // must match its remaining parameters exactly.
  return [=](const fs::path& path, const SampleImage& image) { write(path, image, options...); };
}

// The same for the formats whose test writers give the file's bytes.
template <auto bytes, class Options>
Writer bytes_by(Options options) {
  return [=](const fs::path& path, const SampleImage& image) {
    test_support::write_file_bytes(path, bytes(image, options));
  };
}

// The defaults describe an uncompressed file in strips with unpacked samples; the cases name only
// what departs from that. Photometric and compression are the values of the TIFF tags, such as 2
// for RGB and 7 for JPEG.
Writer tiff(uint16_t photometric, bool tiled = false, uint16_t compression = 1,
            uint16_t packed_bits = 0) {
  test_support::TiffOptions options;
  options.photometric = photometric;
  options.tiled = tiled;
  options.compression = compression;
  options.packed_bits = packed_bits;
  // The 256 entries of one component come before those of the next, the order of a TIFF ColorMap.
  // The factor 257 spreads 8 bits over 16: in the first component index 255 becomes 65535.
  if (photometric == 3)  // a grey ramp of a palette
    for (int c = 0; c < 3; ++c)
      for (int i = 0; i < 256; ++i) options.colormap.push_back(static_cast<uint16_t>(i * 257 - c));
  return written_by<test_support::write_tiff>(options);
}

Writer png(bool interlaced = false, bool palette = false) {
  return written_by<test_support::write_png>(test_support::PngOptions{interlaced, palette});
}

// The name is both the file's name in the scratch directory and the label of a failure, so it must
// be unique within a table.
struct Case {
  std::string name;
  SampleImage image;
  Writer write;
};

// A picture of this size for writers that take its size alone.
SampleImage frame_size(uint32_t width, uint32_t height) {
  // No samples are filled in, so such an image suits only writers that read nothing but width and
  // height.
  SampleImage image;
  image.width = width;
  image.height = height;
  return image;
}

// A picture of few colours, for the palette formats.
SampleImage few_colours(uint32_t width, uint32_t height) {
  return test_support::make_sample_image(width, height, 3, 8, false,
                                         [](uint32_t x, uint32_t y, uint32_t c) {
                                           // The remainder has 11 values, so there are 11 colours,
                                           // from (0, 7, 14) to (200, 207, 214), few enough for a
                                           // 16-colour palette. Neighbouring pixels still differ,
                                           // since steps of 3 and 5 are not multiples of 11.
                                           return ((x * 3 + y * 5) % 11) * 20.0 + c * 7;
                                         });
}

std::vector<Case> streamed_cases() {
  const Writer gif = written_by<test_support::write_gif>(false, 1, std::vector<uint8_t>());
  const Writer interlaced_gif = written_by<test_support::write_gif>(true, 1, std::vector<uint8_t>());
  const auto bmp = [](uint16_t bits, bool rle = false, bool top_down = false) -> Writer {
    test_support::BmpOptions options;
    options.bits = bits;
    options.rle = rle;
    options.top_down = top_down;
    options.v5 = bits == 32;
    return bytes_by<test_support::bmp_bytes>(options);
  };
  const auto psd = [](uint16_t mode, bool packbits, uint32_t extra_channels = 0) -> Writer {
    // The modes are those the cases below name: 0 bitmap, 1 grey, 2 indexed, 3 RGB and 4 CMYK. The
    // indexed palette takes 768 bytes, three for each of 256 indexes. As 5 is odd, i * 5 cut to a
    // byte takes each value once in every run of 256; entry 52, for instance, wraps from 260 to 4.
    test_support::PsdOptions options;
    options.mode = mode;
    options.packbits = packbits;
    options.extra_channels = extra_channels;
    // An indexed document's palette, a colour for every index.
    if (mode == 2)
      for (int i = 0; i < 768; ++i) options.color_mode_data.push_back(uint8_t(i * 5));
    return bytes_by<test_support::psd_bytes>(options);
  };
  // Formats whose frame is not an image the test writers take: the size alone is given.
  const auto sized = [](auto write) -> Writer {
    return [=](const fs::path& path, const SampleImage& image) { write(path, image.width, image.height); };
  };
  // Only the pointer to layout is captured, which holds because the callers pass string literals,
  // and these live as long as the program.
  const auto radiance = [](const char* layout) -> Writer {
    return [=](const fs::path& path, const SampleImage& image) {
      test_support::RadianceOptions options;
      options.layout = layout;
      // The same pattern as busy, but computed on request instead of stored; it reaches 96 / 9 =
      // 10.67, well past 1.0.
      const auto value = [](int x, int y, int c) {
        return float((x * 7 + y * 13 + c * 29) % 97) / 9.0f;
      };
      test_support::write_file_bytes(
          path, test_support::radiance_bytes(static_cast<int>(image.width),
                                             static_cast<int>(image.height), value, options));
    };
  };
  const Writer jxl = written_by<test_support::write_jxl>();
  // Except for small.png, every long side exceeds kLongSide, so a reduction really takes place.
  // Interlaced, tiled, bottom-up and column-wise files are included because their pixels do not
  // arrive in plain top-to-bottom rows, yet the same source pixels must be picked.
  return {
      {"rgb8.png", busy(37, 23, 3, 8), png()},
      {"rgba16.png", busy(23, 41, 4, 16), png()},
      {"grey8.png", busy(45, 29, 1, 8), png()},
      {"greyalpha16.png", busy(33, 17, 2, 16), png()},
      {"palette.png", few_colours(35, 21), png(false, true)},
      {"interlaced_rgb8.png", busy(45, 31, 3, 8), png(true)},
      {"interlaced_greyalpha16.png", busy(19, 47, 2, 16), png(true)},
      {"interlaced_palette.png", few_colours(27, 26), png(true, true)},
      {"small.png", busy(9, 5, 3, 8), png()},  // below the limit: kept whole
      {"one_row.png", busy(53, 1, 3, 8), png()},
      {"rgb8.tif", busy(37, 23, 3, 8), tiff(2)},
      {"rgba16.tif", busy(23, 41, 4, 16), tiff(2)},
      {"float.tif", busy(31, 19, 3, 32, true), tiff(2)},
      {"tiled16.tif", busy(45, 37, 3, 16), tiff(2, true)},
      {"tiled_grey8.tif", busy(70, 21, 1, 8), tiff(1, true)},
      {"min_is_white.tif", busy(37, 23, 1, 16), tiff(0)},
      {"cmyk.tif", busy(29, 17, 4, 8), tiff(5)},
      {"lab.tif", busy(29, 17, 3, 8), tiff(8)},
      {"palette.tif", busy(29, 31, 1, 8), tiff(3)},
      {"grey4.tif", busy(37, 23, 1, 8), tiff(1, false, 1, 4)},
      {"ycbcr_jpeg.tif", smooth(37, 23, 3, 8), tiff(6, false, 7)},
      {"rgb8.gif", few_colours(37, 23), gif},
      {"interlaced.gif", few_colours(23, 37), interlaced_gif},
      {"flat_screen.gif", frame_size(300, 200),
       sized([](const fs::path& path, uint32_t width, uint32_t height) {
         test_support::write_large_flat_gif(path, width, height);
       })},
      {"rgb24.bmp", busy(37, 23, 3, 8), bmp(24)},
      {"top_down32.bmp", busy(23, 37, 3, 8), bmp(32, false, true)},
      {"rle8.bmp", few_colours(37, 23), bmp(8, true)},
      {"rle4.bmp", few_colours(29, 31), bmp(4, true)},
      {"flat_rle8.bmp", frame_size(301, 199),
       sized([](const fs::path& path, uint32_t width, uint32_t height) {
         test_support::write_file_bytes(path, test_support::large_flat_bmp(width, height));
       })},
      {"rgb8.psd", busy(37, 23, 3, 8), psd(3, true)},
      {"raw_rgb16.psd", busy(23, 37, 3, 16), psd(3, false)},
      {"cmyk8.psd", busy(37, 23, 4, 8), psd(4, true)},
      {"cmyk16.psd", busy(37, 23, 4, 16), psd(4, false)},
      {"greyalpha.psd", busy(37, 23, 1, 8), psd(1, true, 1)},
      {"indexed.psd", busy(37, 23, 1, 8), psd(2, true)},
      {"bitmap.psd", busy(23, 37, 1, 8), psd(0, false)},
      {"rle.hdr", frame_size(37, 23), radiance("-Y +X")},
      {"columns.hdr", frame_size(37, 23), radiance("-X +Y")},
      {"bottom_up.hdr", frame_size(23, 37), radiance("+Y -X")},
      {"rgb16.jxl", busy(37, 23, 3, 16), jxl},
      {"grey8.jxl", busy(23, 37, 1, 8), jxl},
      {"float.jxl", busy(37, 23, 3, 32, true), jxl},
      {"animation_canvas.webp", frame_size(301, 199),
       sized([](const fs::path& path, uint32_t width, uint32_t height) {
         test_support::write_file_bytes(path, test_support::large_flat_webp(width, height));
       })},
  };
}

TEST(ImageSourceThumbnail, StreamedFormatsPickTheFullDecodesPixels) {
  test_support::ScratchDir dir;
  for (const Case& c : streamed_cases()) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir / c.name;
    c.write(path, c.image);
    ImageSourceProperties seen;
    // The thumbnail is decoded on its own from the file, not derived from the full decode, so the
    // comparison below sets two separate decodes against each other.
    const auto reduced = decode_image_source_thumbnail(path, kLongSide, &seen);
    const auto full = decode_image_source(path);
    // Both results are dereferenced below, so a missing one has to stop the test here; the cases
    // after it are then not run.
    ASSERT_TRUE(full);
    ASSERT_TRUE(reduced);
    EXPECT_FALSE(image_source_refused(seen));
    // The size is worked out from the full decode and not from c.image, so the check compares the
    // pictures as decoded, whatever order the file stores them in.
    const ImageSize size = reduced_image_size(full->width, full->height, kLongSide);
    ASSERT_EQ(reduced->width, size.width);
    ASSERT_EQ(reduced->height, size.height);
    expect_same_layout(*reduced, *full);
    // Equality is exact, to the byte. Wrapping it in EXPECT_TRUE keeps a failure from printing two
    // whole pixel buffers.
    EXPECT_TRUE(reduced->pixels == nearest_pixels(*full, size.width, size.height).pixels);
  }
}

TEST(ImageSourceThumbnail, ReducedSizeKeepsTheAspectAndNeverEnlarges) {
  struct SizeCase {
    uint64_t width, height;
    uint32_t limit;
    uint32_t reduced_width, reduced_height;
  };
  // The short side is rounded to nearest: 800 * 448 / 1200 = 298.67 gives 299, and 300 * 448 / 900
  // = 149.33 gives 149. 200 x 120 is under the limit and stays as it is, while 3 * 448 / 100000
  // would round to 0 and is held at 1.
  const SizeCase cases[] = {{1200, 800, 448, 448, 299}, {300, 900, 448, 149, 448},
                            {200, 120, 448, 200, 120}, {37, 23, 16, 16, 10},
                            {100000, 3, 448, 448, 1},   {11547, 8660, 448, 448, 336}};
  for (const SizeCase& c : cases) {
    const ImageSize size = reduced_image_size(c.width, c.height, c.limit);
    EXPECT_EQ(size.width, c.reduced_width) << c.width;
    EXPECT_EQ(size.height, c.reduced_height) << c.width;
  }
}

// The mean difference of two pictures of one layout, in units of 8-bit samples.
double mean_difference(const DecodedImage& a, const DecodedImage& b) {
  // Both pictures must have the same layout and 8 or 16-bit integer samples, since b is indexed by
  // the size of a. Empty pictures would give 0 / 0.0, a NaN, which fails the callers' EXPECT_LT.
  const uint32_t sample_bytes = a.bits_per_component / 8;
  double sum = 0;
  for (uint64_t i = 0; i < a.pixels.size(); i += sample_bytes) {
    uint16_t va = a.pixels[i], vb = b.pixels[i];
    // A 16-bit sample is read in the machine's byte order and cut to its high byte, so 0x1234
    // counts as 0x12 and one limit serves both depths.
    if (sample_bytes == 2) {
      std::memcpy(&va, a.pixels.data() + i, 2);
      std::memcpy(&vb, b.pixels.data() + i, 2);
      va >>= 8;
      vb >>= 8;
    }
    sum += std::abs(int{va} - int{vb});
  }
  return sum / double(a.pixels.size() / sample_bytes);
}

TEST(ImageSourceThumbnail, LibraryReductionsAreCloseToThePickedPixels) {
  test_support::ScratchDir dir;
  test_support::JpegOptions progressive;
  progressive.progressive = true;
  const Writer jpeg = written_by<test_support::write_jpeg>(test_support::JpegOptions());
  const Writer progressive_jpeg = written_by<test_support::write_jpeg>(progressive);
  const Writer webp = written_by<test_support::write_webp>(-1.0f);
  const Writer jp2 = written_by<test_support::write_jpeg2000>();
  const Writer heif = [](const fs::path& path, const SampleImage& image) {
    test_support::write_heif(path, {image});
  };
  const Case cases[] = {
      {"rgb.jpg", smooth(203, 151, 3, 8), jpeg},
      {"grey.jpg", smooth(151, 203, 1, 8), jpeg},
      {"cmyk.jpg", smooth(203, 151, 4, 8), jpeg},
      {"progressive.jpg", smooth(203, 151, 3, 8), progressive_jpeg},
      {"lossless.webp", smooth(203, 151, 3, 8), webp},
      {"rgb8.jp2", smooth(203, 151, 3, 8), jp2},
      {"rgb16.jp2", smooth(151, 203, 3, 16), jp2},
      {"rgb.heic", smooth(203, 151, 3, 8), heif},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir / c.name;
    c.write(path, c.image);
    ImageSourceProperties seen;
    // The limit of 32 turns 203 x 151 into 32 x 24, a ratio of about 6.3. That is no whole number,
    // so a reduction by a whole factor alone does not reach the size asked for.
    const auto reduced = decode_image_source_thumbnail(path, kLongSide * 2, &seen);
    const auto full = decode_image_source(path);
    ASSERT_TRUE(full);
    ASSERT_TRUE(reduced);
    EXPECT_FALSE(image_source_refused(seen));
    const ImageSize size = reduced_image_size(full->width, full->height, kLongSide * 2);
    ASSERT_EQ(reduced->width, size.width);
    ASSERT_EQ(reduced->height, size.height);
    expect_same_layout(*reduced, *full);
    // One source column changes a sample by 0.5 * 255 / 203 = 0.63, so averaging instead of
    // picking stays well within 3.0. Components lie 0.03 * 255 = 7.65 apart, so swapping the first
    // and third would exceed it.
    EXPECT_LT(mean_difference(*reduced, nearest_pixels(*full, size.width, size.height)), 3.0);
  }
}

// A HEIF's stored thumbnail stands for its primary image when it holds the reduced size: a
// thumbnail stored from another picture shows that picture.
TEST(ImageSourceThumbnail, HeifStoredThumbnailIsTaken) {
  test_support::ScratchDir dir;
  const SampleImage primary = smooth(203, 151, 3, 8);
  SampleImage other = primary;
  // Inverting the samples makes the stored thumbnail tell itself apart from the primary: a sample
  // of 26 becomes 229. The size is unchanged, so both pictures reduce to the same dimensions.
  for (uint8_t& sample : other.bytes) sample = static_cast<uint8_t>(255 - sample);
  const fs::path thumbnailed = dir / "thumbnailed.heic", other_path = dir / "other.heic";
  test_support::write_heif(thumbnailed, {primary}, 0, test_support::HeifCoding::kHevc,
                           test_support::HeifThumbnail{other, 64});
  // The inverted picture is also written as a primary image of its own, so that its full decode
  // can serve as the reference when the thumbnail is taken.
  test_support::write_heif(other_path, {other});
  struct Limit {
    uint32_t long_side;
    fs::path shown;  // the file whose primary image the reduced picture shows
  };
  // A reduced size the stored thumbnail (64 x 47) does not hold decodes the primary image.
  const Limit limits[] = {{32, other_path}, {60, other_path}, {64, thumbnailed}, {100, thumbnailed}};
  // At 60 the reduced size is 60 x 45, which fits inside 64 x 47. At 64 it is 64 x 48, because 151
  // * 64 / 203 = 47.6 rounds up, so the thumbnail is one row short and the primary image must be
  // decoded.
  for (const Limit& limit : limits) {
    SCOPED_TRACE(limit.long_side);
    ImageSourceProperties seen;
    const auto reduced = decode_image_source_thumbnail(thumbnailed, limit.long_side, &seen);
    const auto full = decode_image_source(limit.shown);
    ASSERT_TRUE(reduced);
    ASSERT_TRUE(full);
    EXPECT_FALSE(image_source_refused(seen));
    const ImageSize size = reduced_image_size(primary.width, primary.height, limit.long_side);
    ASSERT_EQ(reduced->width, size.width);
    ASSERT_EQ(reduced->height, size.height);
    EXPECT_LT(mean_difference(*reduced, nearest_pixels(*full, size.width, size.height)), 3.0);
  }
}

// A file cut inside its coded rows is named cut by the reduced decode as by the full one.
TEST(ImageSourceThumbnail, FilesCutShortAreToldAsTheFullDecodeTellsThem) {
  test_support::ScratchDir dir;
  // Deriving from Case keeps it an aggregate, hence the inner braces around the name, image and
  // writer in the table.
  struct CutCase : Case {
    bool told_by_decoding;  // else by the properties alone, as for TIFF
  };
  const CutCase cases[] = {
      {{"cut.png", busy(64, 48, 3, 8), png()}, true},
      {{"cut_interlaced.png", busy(64, 48, 3, 8), png(true)}, true},
      {{"cut.tif", busy(64, 48, 3, 8), tiff(2)}, false},
      {{"cut.jpg", smooth(64, 48, 3, 8),
        written_by<test_support::write_jpeg>(test_support::JpegOptions())},
       true},
      {{"cut.gif", few_colours(64, 48),
        written_by<test_support::write_gif>(false, 1, std::vector<uint8_t>())},
       true},
  };
  for (const CutCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The whole file gets a name of its own, so it and the cut copy lie side by side in the
    // scratch directory.
    const fs::path whole = dir / ("whole_" + c.name);
    c.write(whole, c.image);
    const std::vector<uint8_t> bytes = test_support::read_file_bytes(whole);
    const fs::path path = dir / c.name;
    // Two thirds of the bytes, rounded down, keep the headers and lose the end of the picture
    // data. The reduced size is 16 x 12, whose last centre falls in source row 23 * 48 / 24 = 46
    // of 48, so a thumbnail needs rows from beyond the cut too.
    test_support::write_file_bytes(path, std::span(bytes.data(), bytes.size() * 2 / 3));
    ImageSourceProperties full_seen, reduced_seen;
    const bool full = decode_image_source(path, &full_seen).has_value();
    EXPECT_FALSE(full);
    EXPECT_FALSE(decode_image_source_thumbnail(path, kLongSide, &reduced_seen));
    // Both decodes fail for every case, but for TIFF the decode leaves truncated unset, so the
    // expected flag comes from the table.
    EXPECT_EQ(full_seen.truncated, c.told_by_decoding);
    // The reduced decode is held to what the full one reported, not to fixed values, so the two
    // must agree on the flag, the byte count and the defect.
    EXPECT_EQ(reduced_seen.truncated, full_seen.truncated);
    EXPECT_EQ(reduced_seen.needed_bytes, full_seen.needed_bytes);
    EXPECT_EQ(reduced_seen.defect, full_seen.defect);
  }
}

}  // namespace
