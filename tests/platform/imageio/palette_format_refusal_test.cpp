// BMP, GIF, PNG and WebP files the readers refuse, each for its true reason: a form of the format
// no reader here decodes, a header of values the format does not have, run-length codes that
// leave the frame, pixels that name colours past the palette, coded data the format's library
// rejects. The valid neighbours of each still decode.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/imageio/image_source.h"
#include "tests/platform/imageio/other_format_files.h"
#include "tests/platform/imageio/standard_image_files.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/temp_file.h"

namespace palette_format_refusal {
namespace {

namespace fs = std::filesystem;
using test_support::BmpOptions;
using test_support::SampleImage;
using D = ImageSourceDefect;

constexpr uint32_t kColourBlock = 8;

// Blocks of eight colours, `kColourBlock` pixels a side.
SampleImage colour_blocks(uint32_t width, uint32_t height) {
  static constexpr uint8_t kColours[8][3] = {{200, 30, 40},   {20, 180, 60}, {30, 50, 220},
                                             {240, 240, 240}, {10, 10, 10},  {128, 128, 128},
                                             {250, 200, 20},  {90, 20, 160}};
  return test_support::make_sample_image(
      width, height, 3, 8, false, [](uint32_t x, uint32_t y, uint32_t c) {
        return kColours[(x / kColourBlock + y / kColourBlock * 3) % 8][c];
      });
}

// Two colours, left half dark, right half light.
SampleImage halves(uint32_t width, uint32_t height) {
  return test_support::make_sample_image(
      width, height, 3, 8, false,
      [=](uint32_t x, uint32_t, uint32_t) { return x < width / 2 ? 20.0 : 230.0; });
}

std::vector<uint8_t> bmp(const SampleImage& image, BmpOptions options) {
  return test_support::bmp_bytes(image, options);
}

BmpOptions depth(uint16_t bits, bool rle = false) {
  BmpOptions options;
  options.bits = bits;
  options.rle = rle;
  return options;
}

std::vector<uint8_t> with_field(std::vector<uint8_t> bytes, size_t at, uint32_t value,
                                size_t size = 4) {
  test_support::put_little_endian(bytes, at, value, size);
  return bytes;
}

// What reading found, whole and reduced, and what the refusal says.
void expect_refused(const fs::path& path, D defect, const char* form = nullptr) {
  ImageSourceProperties seen;
  EXPECT_FALSE(decode_image_source(path, &seen));
  EXPECT_FALSE(seen.truncated);
  EXPECT_EQ(seen.defect, defect);
  ImageSourceProperties reduced;
  EXPECT_FALSE(decode_image_source_thumbnail(path, 1, &reduced));
  EXPECT_EQ(reduced.defect, defect);
  const auto refusal = image_source_refusal(path);
  ASSERT_TRUE(refusal);
  EXPECT_EQ(refusal->defect, defect);
  EXPECT_EQ(refusal->undecoded_form ? std::string(refusal->undecoded_form) : "",
            form ? std::string(form) : "");
}

// A file written as `name` that is refused for `defect` (and `form`, for a form not decoded).
struct RefusedFile {
  const char* name;
  std::vector<uint8_t> bytes;
  D defect;
  const char* form = nullptr;
};

void expect_all_refused(std::span<const RefusedFile> files) {
  test_support::ScratchDir dir;
  for (const RefusedFile& file : files) {
    SCOPED_TRACE(file.name);
    const fs::path path = dir / file.name;
    test_support::write_file_bytes(path, file.bytes);
    expect_refused(path, file.defect, file.form);
  }
}

// The format's other codings and depths are named; values the format does not have are damage.
// OS/2's 64-byte header gives codes 3 and 4 the meanings Huffman 1D and RLE24.
TEST(PaletteFormatRefusal, BmpFormsAreNamedAndImpossibleHeadersAreDamaged) {
  const SampleImage image = halves(16, 8);
  BmpOptions os2_one = depth(1), os2_rgb = depth(24), v5 = depth(32);
  os2_one.header_bytes = os2_rgb.header_bytes = 64;
  v5.v5 = true;
  using test_support::kBmpBitsAt, test_support::kBmpCompressionAt, test_support::kBmpHeightAt,
      test_support::kBmpWidthAt;
  constexpr size_t kRedMaskAt = 14 + 40;
  const RefusedFile cases[] = {
      {"huffman.bmp", with_field(bmp(image, os2_one), kBmpCompressionAt, 3), D::kFormNotDecoded,
       "a BMP file of Huffman-coded 1-bit pixels"},
      {"rle24.bmp", with_field(bmp(image, os2_rgb), kBmpCompressionAt, 4), D::kFormNotDecoded,
       "a BMP file of run-length coded 24-bit pixels"},
      {"jpeg.bmp", with_field(bmp(image, depth(24)), kBmpCompressionAt, 4), D::kFormNotDecoded,
       "a BMP file holding JPEG data"},
      {"png.bmp", with_field(bmp(image, depth(24)), kBmpCompressionAt, 5), D::kFormNotDecoded,
       "a BMP file holding PNG data"},
      {"rgba64.bmp", with_field(bmp(image, depth(32)), kBmpBitsAt, 64, 2), D::kFormNotDecoded,
       "a BMP file of 64-bit RGBA pixels"},
      {"cmyk.bmp", with_field(bmp(image, depth(32)), kBmpCompressionAt, 11), D::kFormNotDecoded,
       "a BMP file of CMYK pixels"},
      {"30000_bits.bmp", with_field(bmp(image, depth(24)), kBmpBitsAt, 30000, 2),
       D::kHeaderOutOfRange},
      {"top-down_rle8.bmp", with_field(bmp(image, depth(8, true)), kBmpHeightAt, uint32_t(-8)),
       D::kHeaderOutOfRange},
      {"1-bit_fields.bmp", with_field(bmp(image, depth(1)), kBmpCompressionAt, 3),
       D::kHeaderOutOfRange},
      {"coding_9.bmp", with_field(bmp(image, depth(24)), kBmpCompressionAt, 9),
       D::kHeaderOutOfRange},
      {"no_width.bmp", with_field(bmp(image, depth(24)), kBmpWidthAt, 0), D::kHeaderOutOfRange},
      {"broken_mask.bmp", with_field(bmp(image, v5), kRedMaskAt, 0x00F0F000), D::kHeaderOutOfRange},
  };
  expect_all_refused(cases);
}

// Run-length codes may skip pixels with moves and ends of rows, stop early, and fill a row up to
// its stored size (4-bit rows of 4 pixels are stored in 8); a run, a literal stretch, a move or
// an end of row that takes them off the frame is damage.
TEST(PaletteFormatRefusal, BmpRunLengthCodesThatLeaveTheFrameAreDamaged) {
  constexpr uint32_t kCodedWidth = 4, kCodedHeight = 2;
  const SampleImage image = halves(kCodedWidth, kCodedHeight);
  const auto rle = [&](uint16_t bits, std::vector<uint8_t> codes) {
    BmpOptions options = depth(bits, true);
    options.colours = 2;
    options.rle_codes = std::move(codes);
    return bmp(image, options);
  };
  // Rows from the bottom; 0 stands for a pixel of entry 0 (dark), 1 of entry 1 (light).
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    D defect;
    std::vector<uint8_t> entries;  // of the rows from the top, when decoded
  } cases[] = {
      {"rows, an end of row after the last",
       rle(8, {4, 1, 0, 0, 2, 0, 2, 1, 0, 0, 0, 1}),
       D::kNone,
       {0, 0, 1, 1, 1, 1, 1, 1}},
      {"a move to the row's end",
       rle(8, {2, 1, 0, 2, 2, 0, 0, 0, 4, 1, 0, 1}),
       D::kNone,
       {1, 1, 1, 1, 1, 1, 0, 0}},
      {"an early end", rle(4, {3, 0x11, 0, 1}), D::kNone, {0, 0, 0, 0, 1, 1, 1, 0}},
      {"a run past the row's end", rle(8, {5, 1, 0, 1}), D::kDataPastFrame, {}},
      {"a literal past the row's end",
       rle(8, {0, 6, 1, 1, 1, 1, 1, 1, 0, 1}),
       D::kDataPastFrame,
       {}},
      {"a move past the right edge", rle(8, {0, 2, 5, 0, 0, 1}), D::kDataPastFrame, {}},
      {"a move past the top", rle(8, {0, 2, 1, 2, 0, 1}), D::kDataPastFrame, {}},
      {"ends of rows past the top", rle(8, {0, 0, 0, 0, 0, 0, 0, 1}), D::kDataPastFrame, {}},
      {"a run above the last row",
       rle(8, {4, 1, 0, 0, 4, 1, 0, 0, 1, 1, 0, 1}),
       D::kDataPastFrame,
       {}},
      {"an rle4 run into the row's padding",
       rle(4, {5, 0x11, 0, 1}),
       D::kNone,
       {0, 0, 0, 0, 1, 1, 1, 1}},
      {"an rle4 run past the row's padding", rle(4, {9, 0x11, 0, 1}), D::kDataPastFrame, {}},
  };
  test_support::ScratchDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir / "codes.bmp";
    test_support::write_file_bytes(path, c.bytes);
    if (c.defect != D::kNone) {
      expect_refused(path, c.defect);
      continue;
    }
    const auto decoded = decode_image_source(path);
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->width * decoded->height, c.entries.size());
    for (size_t i = 0; i < c.entries.size(); ++i) {
      const uint8_t* pixel = decoded->pixels.data() + (i / kCodedWidth) * decoded->row_bytes +
                             (i % kCodedWidth) * decoded->components;
      EXPECT_EQ(pixel[0], c.entries[i] == 0 ? 20 : 230) << i;
    }
  }
}

// A pixel that names a colour past the palette's end is damage in every palette format,
// wherever it lies (a reduced decode reads every row too); a short palette whose pixels stay
// inside it decodes, and so does a GIF whose transparent index lies past its table.
TEST(PaletteFormatRefusal, PixelsPastThePaletteAreDamaged) {
  const SampleImage eight_colours = colour_blocks(40, 24);
  const auto short_palette = [&](uint16_t bits, bool rle, uint32_t colours) {
    BmpOptions options = depth(bits, rle);
    options.colours = colours;
    return [=](const fs::path& path) {
      test_support::write_file_bytes(path, bmp(eight_colours, options));
    };
  };
  const auto gif = [](std::vector<uint8_t> indices, std::optional<uint8_t> transparent = {}) {
    return [=](const fs::path& path) {
      test_support::write_file_bytes(path,
                                     test_support::coded_gif_bytes(4, 2, 2, indices, transparent));
    };
  };
  const auto png = [](std::vector<uint8_t> indices) {
    return [=](const fs::path& path) { test_support::write_palette_png(path, 4, 2, indices); };
  };
  const struct {
    const char* name;
    std::function<void(const fs::path&)> write;
    D defect;
  } cases[] = {
      {"bmp8.bmp", short_palette(8, false, 4), D::kIndexPastPalette},
      {"bmp4.bmp", short_palette(4, false, 6), D::kIndexPastPalette},
      {"rle8.bmp", short_palette(8, true, 7), D::kIndexPastPalette},
      {"rle4.bmp", short_palette(4, true, 2), D::kIndexPastPalette},
      {"whole.bmp", short_palette(8, false, 8), D::kNone},
      {"past.gif", gif({0, 1, 1, 0, 1, 0, 5, 1}), D::kIndexPastPalette},
      {"whole.gif", gif({0, 1, 1, 0, 1, 0, 0, 1}), D::kNone},
      // The transparent index shows no colour, also past the table.
      {"transparent.gif", gif({0, 1, 1, 0, 1, 0, 5, 1}, 5), D::kNone},
      {"past.png", png({0, 1, 1, 0, 1, 0, 5, 1}), D::kIndexPastPalette},
      {"whole.png", png({0, 1, 1, 0, 1, 0, 0, 1}), D::kNone},
  };
  test_support::ScratchDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir / c.name;
    c.write(path);
    if (c.defect != D::kNone)
      expect_refused(path, c.defect);
    else
      EXPECT_TRUE(decode_image_source(path));
  }
}

// A GIF without a frame holds no image; one without a colour table leaves its colours to the
// decoder, a form not decoded here; a record the format does not have, or LZW codes that
// name no string, are damage. libpng's check sums and libwebp's bitstream errors are damage.
TEST(PaletteFormatRefusal, GifPngAndWebpFailuresAreNamedForWhatTheyFind) {
  const std::vector<uint8_t> pixels = {0, 1, 1, 0};
  const std::vector<uint8_t> gif = test_support::coded_gif_bytes(4, 1, 2, pixels);
  constexpr size_t kFrameAt = 6 + 7 + 2 * 3;  // signature, screen and a table of two colours
  constexpr size_t kCodesAt = kFrameAt + 10 + 2;
  std::vector<uint8_t> wrong_record = gif, undefined_codes = gif;
  wrong_record[kFrameAt] = 0x99;
  std::fill(undefined_codes.begin() + kCodesAt, undefined_codes.begin() + kCodesAt + 5, 0xFF);

  test_support::ScratchDir dir;
  test_support::write_palette_png(dir / "whole.png", 4, 2, {0, 1, 1, 0, 1, 0, 0, 1});
  std::vector<uint8_t> bad_sum = test_support::read_file_bytes(dir / "whole.png");
  bad_sum[bad_sum.size() - 12 - 1] ^= 0xFF;  // the check sum of the last image data chunk
  test_support::write_webp(dir / "whole.webp", colour_blocks(64, 48));
  std::vector<uint8_t> bad_bitstream = test_support::read_file_bytes(dir / "whole.webp");
  std::fill(bad_bitstream.begin() + 40, bad_bitstream.end() - 8, 0xFF);

  const RefusedFile cases[] = {
      {"no_frame.gif", test_support::coded_gif_bytes(4, 1, 2, {}), D::kNoFrame},
      {"no_table.gif", test_support::coded_gif_bytes(4, 1, 0, pixels), D::kFormNotDecoded,
       "a GIF file without a colour table"},
      {"wrong_record.gif", wrong_record, D::kUnreadableData},
      {"undefined_codes.gif", undefined_codes, D::kUnreadableData},
      {"bad_sum.png", bad_sum, D::kUnreadableData},
      {"bad_bitstream.webp", bad_bitstream, D::kUnreadableData},
  };
  expect_all_refused(cases);
  // Wider than libpng's default limit of a million pixels, and valid.
  constexpr uint32_t kWide = 1'000'001;
  test_support::write_palette_png(dir / "wide.png", kWide, 2, std::vector<uint8_t>(kWide, 1));
  const auto wide = decode_image_source(dir / "wide.png");
  ASSERT_TRUE(wide);
  EXPECT_EQ(wide->width, kWide);
}

}  // namespace
}  // namespace palette_format_refusal
