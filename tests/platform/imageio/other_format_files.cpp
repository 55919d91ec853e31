/*
 * Writes GIF, WebP, BMP, PNG and JPEG 2000 test pictures, some through their libraries and some
 * byte by byte where a test needs control over the coding. The GIF and BMP writers share
 * index_colours, which turns RGB pixels into a palette and indices, and the hand-built formats
 * share small little-endian helpers. bmp_bytes gathers pixels, palette and profile first, since
 * the header states their offsets. webp_in_canvas and put_little_endian instead work on bytes that
 * are already coded.
 */
#include "tests/platform/imageio/other_format_files.h"

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <png.h>
#include <webp/encode.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdio>
#include <map>
#include <string>

#include "platform/imageio/jp2_encoder.h"
#include "tests/support/temp_file.h"

namespace test_support {
namespace {

using Colour = std::array<uint8_t, 3>;

// The index counts pixels of three 8-bit components; callers check the component count beforehand.
Colour pixel(const SampleImage& image, size_t index) {
  const uint8_t* at = image.bytes.data() + index * 3;
  return {at[0], at[1], at[2]};
}

// The image's colours in order of first use, and each pixel's index among them.
struct Indexed {
  std::vector<Colour> palette;
  std::vector<uint8_t> indices;
};

// Colours are numbered as they first appear: pixels A, B, A give the palette A, B and the indices
// 0, 1, 0. A colour beyond the limit fails the test but does not stop the loop.
Indexed index_colours(const SampleImage& image, size_t largest) {
  Indexed indexed;
  std::map<Colour, uint8_t> seen;
  for (size_t i = 0; i < size_t{image.width} * image.height; ++i) {
    const Colour colour = pixel(image, i);
    auto found = seen.find(colour);
    if (found == seen.end()) {
      EXPECT_LT(indexed.palette.size(), largest) << "too many colours for a palette";
      found = seen.emplace(colour, static_cast<uint8_t>(indexed.palette.size())).first;
      indexed.palette.push_back(colour);
    }
    indexed.indices.push_back(found->second);
  }
  return indexed;
}

// Writes the low 16 bits, lowest byte first, and drops the rest, which lets put32 build on it.
void put16(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t value) {
  put16(out, value & 0xFFFF);
  put16(out, value >> 16);
}

// Rows of palette indices coded as runs (RLE8, or RLE4 with both nibbles one index).
std::vector<uint8_t> rle_rows(const Indexed& indexed, uint32_t width, uint32_t height, bool four) {
  std::vector<uint8_t> out;
  for (uint32_t row = 0; row < height; ++row) {
    // BMP keeps its bottom row first, so coded row 0 is the picture's last line.
    const uint8_t* line = indexed.indices.data() + size_t{height - 1 - row} * width;
    // Runs stop at the row's end, at a new index or at 255, the most one byte can count. Indices 5
    // 5 5 7 become 3, 5, 1, 7.
    for (uint32_t x = 0; x < width;) {
      uint32_t run = 1;
      while (x + run < width && run < 255 && line[x + run] == line[x]) ++run;
      out.push_back(static_cast<uint8_t>(run));
      // RLE4 alternates between the two nibbles along a run, so repeating the index gives a
      // uniform one: index 3 becomes 0x33. Indices have to stay below 16.
      out.push_back(four ? static_cast<uint8_t>(line[x] << 4 | line[x]) : line[x]);
      x += run;
    }
    // Each row closes with the pair 0, 0, and after the last one 0, 1 ends the bitmap.
    out.push_back(0);
    out.push_back(0);
  }
  out.push_back(0);
  out.push_back(1);
  return out;
}

}  // namespace

// Every frame repeats the same picture under the global colour map; a non-empty profile goes in
// once, ahead of the frames.
void write_gif(const std::filesystem::path& path, const SampleImage& image, bool interlaced,
               int frames, const std::vector<uint8_t>& icc) {
  ASSERT_EQ(image.components, 3u);
  const Indexed indexed = index_colours(image, 256);
  // The map has 256 entries however few colours are used, which satisfies giflib's need for a
  // power of two; the spare ones stay black.
  std::vector<GifColorType> colours(256);
  for (size_t i = 0; i < indexed.palette.size(); ++i)
    colours[i] = {indexed.palette[i][0], indexed.palette[i][1], indexed.palette[i][2]};
  int error = 0;
  GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
  ASSERT_NE(gif, nullptr);
  ColorMapObject* map = GifMakeMapObject(256, colours.data());
  // Application extensions belong to GIF89a. The version has to be chosen before the screen
  // descriptor, because giflib writes the file's signature along with it.
  EGifSetGifVersion(gif, true);
  EXPECT_EQ(EGifPutScreenDesc(gif, static_cast<int>(image.width), static_cast<int>(image.height), 8,
                              0, map),
            GIF_OK);
  if (!icc.empty()) {
    constexpr size_t kLargestBlock = 255;
    EXPECT_EQ(EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE), GIF_OK);
    EXPECT_EQ(EGifPutExtensionBlock(gif, 11, "ICCRGBG1012"), GIF_OK);
    // A sub-block's length is a single byte, so the profile is cut into pieces: 600 bytes go out
    // as 255, 255 and 90.
    for (size_t at = 0; at < icc.size(); at += kLargestBlock)
      EXPECT_EQ(
          EGifPutExtensionBlock(gif, static_cast<int>(std::min(kLargestBlock, icc.size() - at)),
                                icc.data() + at),
          GIF_OK);
    EXPECT_EQ(EGifPutExtensionTrailer(gif), GIF_OK);
  }
  const int width = static_cast<int>(image.width), height = static_cast<int>(image.height);
  for (int frame = 0; frame < frames; ++frame) {
    EXPECT_EQ(EGifPutImageDesc(gif, 0, 0, width, height, interlaced, nullptr), GIF_OK);
    std::vector<int> order;
    if (interlaced) {
      // giflib writes lines in the order it is given them, so the caller arranges the four passes.
      // For a height of 10 they are 0, 8; then 4; then 2, 6; then 1, 3, 5, 7, 9.
      for (int pass = 0; pass < 4; ++pass)
        for (int y = std::array{0, 4, 2, 1}[pass]; y < height; y += std::array{8, 8, 4, 2}[pass])
          order.push_back(y);
    } else {
      for (int y = 0; y < height; ++y) order.push_back(y);
    }
    for (int y : order) {
      std::vector<GifPixelType> line(indexed.indices.begin() + y * width,
                                     indexed.indices.begin() + (y + 1) * width);
      EXPECT_EQ(EGifPutLine(gif, line.data(), width), GIF_OK);
    }
  }
  EXPECT_EQ(EGifCloseFile(gif, &error), GIF_OK);
  GifFreeMapObject(map);
}

// A negative quality selects lossless coding; any other value goes to the lossy encoder.
void write_webp(const std::filesystem::path& path, const SampleImage& image, float quality) {
  ASSERT_EQ(image.components, 3u);
  uint8_t* out = nullptr;
  const int stride = static_cast<int>(image.width * 3);
  const size_t size = quality < 0
                          ? WebPEncodeLosslessRGB(image.bytes.data(), static_cast<int>(image.width),
                                                  static_cast<int>(image.height), stride, &out)
                          : WebPEncodeRGB(image.bytes.data(), static_cast<int>(image.width),
                                          static_cast<int>(image.height), stride, quality, &out);
  // libwebp reports failure as a size of 0, and then there is no output to copy.
  ASSERT_GT(size, 0u);
  write_file_bytes(path, std::vector<uint8_t>(out, out + size));
  // The output is libwebp's own allocation, so it goes back through WebPFree once the bytes are
  // copied.
  WebPFree(out);
}

// Lays the file out as headers, palette, pixels and then the profile. The options can also make
// the header differ from what the pixels would suggest, through its size, its palette count or
// ready-made run codes.
std::vector<uint8_t> bmp_bytes(const SampleImage& image, const BmpOptions& options) {
  EXPECT_EQ(image.components, 3u);
  const uint32_t width = image.width, height = image.height;
  const bool palette = options.bits <= 8;
  const Indexed indexed = palette ? index_colours(image, size_t{1} << options.bits) : Indexed{};
  // Rows are padded to whole 32-bit words: 21 pixels of 4 bits are 84 bits, which take 3 words or
  // 12 bytes.
  const uint32_t stride = (width * options.bits + 31) / 32 * 4;
  std::vector<uint8_t> pixels;
  // Codes handed in by the caller take precedence and go in as they are, whatever the image holds.
  if (!options.rle_codes.empty()) {
    pixels = options.rle_codes;
  } else if (options.rle) {
    pixels = rle_rows(indexed, width, height, options.bits == 4);
  } else {
    // Zero filling provides the row padding and is also needed by the palette branch, which ORs
    // its indices into the bytes.
    pixels.assign(size_t{stride} * height, 0);
    for (uint32_t y = 0; y < height; ++y) {
      uint8_t* row = pixels.data() + size_t{options.top_down ? y : height - 1 - y} * stride;
      for (uint32_t x = 0; x < width; ++x) {
        const size_t i = size_t{y} * width + x;
        const Colour c = pixel(image, i);
        if (palette) {
          const size_t bit = size_t{x} * options.bits;
          // The leftmost pixel takes the highest bits of a byte. At 4 bits, pixel 2 starts at bit
          // 8 and is shifted by 4 in byte 1, and pixel 3 goes in the same byte with a shift of 0.
          row[bit / 8] |= static_cast<uint8_t>(indexed.indices[i] << (8 - options.bits - bit % 8));
        } else if (options.bits == 16) {
          // Five bits a colour, with red highest: (255, 128, 0) becomes 31 << 10 | 16 << 5 | 0 =
          // 0x7E00.
          const uint32_t v = (uint32_t{c[0]} >> 3) << 10 | (uint32_t{c[1]} >> 3) << 5 | c[2] >> 3;
          row[x * 2] = static_cast<uint8_t>(v);
          row[x * 2 + 1] = static_cast<uint8_t>(v >> 8);
        } else {
          const uint32_t bytes = options.bits / 8;
          row[x * bytes] = c[2];
          row[x * bytes + 1] = c[1];
          row[x * bytes + 2] = c[0];
          if (bytes == 4) row[x * bytes + 3] = 0xFF;
        }
      }
    }
  }
  const uint32_t header = options.header_bytes != 0 ? options.header_bytes : options.v5 ? 124 : 40;
  // Without an override the palette is written at its full 2^bits entries, even if the picture
  // uses fewer.
  const uint32_t colours = !palette               ? 0
                           : options.colours != 0 ? options.colours
                                                  : 1u << options.bits;
  // An 8-bit image with a 40-byte header has its pixels at 14 + 40 + 256 * 4 = 1078.
  const uint32_t pixel_offset = 14 + header + colours * 4;
  const uint32_t profile_offset = pixel_offset + static_cast<uint32_t>(pixels.size());
  std::vector<uint8_t> out = {'B', 'M'};
  put32(out, profile_offset + static_cast<uint32_t>(options.icc.size()));
  put32(out, 0);
  put32(out, pixel_offset);
  put32(out, header);
  put32(out, width);
  // A negative height marks rows stored from the top. A height of 13 is written as 0xFFFFFFF3, its
  // two's complement.
  put32(out, options.top_down ? static_cast<uint32_t>(-static_cast<int32_t>(height)) : height);
  put16(out, 1);
  put16(out, options.bits);
  // 1 is RLE8, 2 is RLE4, 3 says that colour masks describe the pixels, and 0 is plain. Masks
  // apply only to 16 and 32 bits, so 24-bit pixels stay plain under a version 5 header too.
  const uint32_t compression = options.rle ? (options.bits == 8 ? 1 : 2)
                               : options.v5 && !palette && options.bits != 24 ? 3
                                                                              : 0;
  put32(out, compression);
  put32(out, static_cast<uint32_t>(pixels.size()));
  put32(out, 2835);  // 72 dots an inch
  put32(out, 2835);
  put32(out, colours);
  put32(out, 0);
  if (options.header_bytes > 40) out.resize(out.size() + options.header_bytes - 40, 0);
  if (options.v5) {
    const bool sixteen = options.bits == 16;
    // The masks must match the packing above: 5-5-5 for 16 bits, and blue in the lowest byte
    // otherwise.
    put32(out, sixteen ? 0x7C00 : 0x00FF0000);
    put32(out, sixteen ? 0x03E0 : 0x0000FF00);
    put32(out, sixteen ? 0x001F : 0x000000FF);
    put32(out, options.bits == 32 ? 0xFF000000 : 0);
    put32(out, options.icc.empty() ? 0x73524742 : 0x4D424544);  // 'sRGB' or 'MBED'
    out.resize(out.size() + 36 + 12, 0);                        // end points and gamma
    put32(out, 4);                                              // intent
    // The profile's offset counts from the start of the information header, which lies 14 bytes
    // into the file.
    put32(out, options.icc.empty() ? 0 : profile_offset - 14);
    put32(out, static_cast<uint32_t>(options.icc.size()));
    put32(out, 0);
  }
  // Entries are blue, green, red and 0. Those beyond the colours in use are black, so the table
  // always has the length the header states.
  for (uint32_t i = 0; i < colours; ++i) {
    const Colour c = i < indexed.palette.size() ? indexed.palette[i] : Colour{};
    out.insert(out.end(), {c[2], c[1], c[0], 0});
  }
  out.insert(out.end(), pixels.begin(), pixels.end());
  out.insert(out.end(), options.icc.begin(), options.icc.end());
  return out;
}

// Overwrites a field in place and never grows the vector: at() throws when the field would pass
// the end. A size above 4 would shift the 32-bit value too far.
void put_little_endian(std::vector<uint8_t>& bytes, size_t at, uint32_t value, size_t size) {
  for (size_t b = 0; b < size; ++b) bytes.at(at + b) = static_cast<uint8_t>(value >> (8 * b));
}

// Builds a GIF whose LZW data are not compressed: each index is sent as a code of its own, so a
// test can name indices that the colour table lacks.
std::vector<uint8_t> coded_gif_bytes(uint16_t width, uint16_t height, uint32_t entries,
                                     const std::vector<uint8_t>& indices,
                                     std::optional<uint8_t> transparent) {
  constexpr uint32_t kCodeSize = 8, kCodeBits = 9, kClear = 256, kEnd = 257;
  // A decoder adds a table entry for each code after the first, beginning at 258. This many
  // indices keep the table short of 512, the point where codes widen to 10 bits.
  EXPECT_LE(indices.size(), 250u) << "the codes would outgrow 9 bits";
  std::vector<uint8_t> out = {'G', 'I', 'F', '8', '9', 'a'};
  put16(out, width);
  put16(out, height);
  // Table sizes are powers of two from 2 up: 5 entries need 3 bits and are written as 8. With 0
  // entries no table is written at all.
  uint32_t table_bits = 1;
  while ((1u << table_bits) < entries) ++table_bits;
  out.push_back(entries == 0 ? 0 : static_cast<uint8_t>(0x80 | (table_bits - 1)));
  out.insert(out.end(), {0, 0});  // background, aspect
  // Spreads the greys evenly over the table: four entries give 0, 85, 170 and 255.
  for (uint32_t i = 0; i < (entries == 0 ? 0 : 1u << table_bits); ++i)
    out.insert(out.end(), 3, static_cast<uint8_t>(i * 255 / ((1u << table_bits) - 1)));
  // The control block that names the transparent index applies to the image after it, so it has to
  // come first.
  if (transparent) out.insert(out.end(), {0x21, 0xF9, 4, 1, 0, 0, *transparent, 0});
  if (!indices.empty()) {
    out.push_back(0x2C);
    put16(out, 0);
    put16(out, 0);
    put16(out, width);
    put16(out, height);
    out.push_back(0);  // no local table, not interlaced
    out.push_back(kCodeSize);
    std::vector<uint32_t> codes = {kClear};
    codes.insert(codes.end(), indices.begin(), indices.end());
    codes.push_back(kEnd);
    // Codes are packed from the lowest bit up. The leading clear code, 256, has only bit 8 set,
    // which lands in bit 0 of the second byte. A single index makes three codes, 27 bits, and so 4
    // bytes.
    std::vector<uint8_t> data((codes.size() * kCodeBits + 7) / 8, 0);
    for (size_t c = 0; c < codes.size(); ++c)
      for (uint32_t bit = 0; bit < kCodeBits; ++bit)
        if ((codes[c] >> bit) & 1) {
          const size_t at = c * kCodeBits + bit;
          data[at / 8] |= static_cast<uint8_t>(1u << (at % 8));
        }
    out.push_back(static_cast<uint8_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    out.push_back(0);
  }
  out.push_back(0x3B);
  return out;
}

// The height follows from the number of indices, and a remainder that does not fill a row is left
// out. The width must not be 0.
void write_palette_png(const std::filesystem::path& path, uint32_t width, uint32_t entries,
                       const std::vector<uint8_t>& indices) {
  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by jumping back here, so failures in the calls below end in this branch.
  if (setjmp(png_jmpbuf(png))) {
    ADD_FAILURE() << "libpng refused the palette image";
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return;
  }
  png_init_io(png, file);
  // Turns off libpng's check of indices against the palette, so that a picture may refer to
  // entries that do not exist.
  png_set_check_for_invalid_index(png, 0);
  // libpng's default limit is a million pixels a side; this raises it to the largest size the
  // format can state.
  png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  const auto height = static_cast<uint32_t>(indices.size() / width);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> palette(entries);
  for (uint32_t i = 0; i < entries; ++i) {
    // The maximum keeps a palette of one entry from dividing by 0. Three entries give the greys 0,
    // 127 and 255.
    const auto grey = static_cast<png_byte>(i * 255 / std::max(entries - 1, 1u));
    palette[i] = {grey, grey, grey};
  }
  png_set_PLTE(png, info, palette.data(), static_cast<int>(entries));
  png_write_info(png, info);
  for (uint32_t y = 0; y < height; ++y) png_write_row(png, indices.data() + size_t{y} * width);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
}

void write_jpeg2000(const std::filesystem::path& path, const SampleImage& image) {
  ASSERT_EQ(image.components, 3u);
  // The encoder takes 8-bit samples as xRGB, 16-bit ones as RGB.
  const bool eight = image.bits == 8;
  std::vector<uint8_t> bytes = image.bytes;
  if (eight) {
    // The unused first byte of each pixel stays 0 and the three colours go in after it.
    bytes.assign(size_t{image.width} * image.height * 4, 0);
    for (size_t i = 0; i < size_t{image.width} * image.height; ++i)
      std::copy_n(image.bytes.data() + i * 3, 3, bytes.data() + i * 4 + 1);
  }
  ImageBuffer pixels;
  // The buffer only points into the local vector, which therefore has to live until the encoder
  // returns.
  pixels.data = bytes.data();
  pixels.width = image.width;
  pixels.height = image.height;
  // A pixel takes 4 bytes as xRGB or 6 as 16-bit RGB, in step with the 32 or 48 bits passed to the
  // encoder.
  pixels.row_bytes = static_cast<int64_t>(image.width) * (eight ? 4 : 6);
  std::vector<uint8_t> out;
  ASSERT_EQ(encode_jpeg2000(pixels, eight ? 32 : 48, 1.0f, {}, 0, {}, &out), kEncodeOk);
  write_file_bytes(path, out);
}

// Turns a simple WebP file into an extended one by putting a canvas chunk, and a profile if there
// is one, between the RIFF header and the image chunk. The stated canvas may differ from the
// picture's own size.
std::vector<uint8_t> webp_in_canvas(const std::vector<uint8_t>& webp, uint32_t width,
                                    uint32_t height, const std::vector<uint8_t>& icc) {
  constexpr size_t kRiffHeader = 12, kRiffSizeAt = 4, kRiffSizeEnd = 8;
  constexpr size_t kCanvasFlagsAt = 8, kCanvasWidthAt = 12, kCanvasHeightAt = 15;
  constexpr uint8_t kProfileFlag = 0x20;
  // Three characters are compared so that both the lossy 'VP8 ' and the lossless 'VP8L' chunk
  // pass. The input must hold at least these 15 bytes.
  EXPECT_EQ(std::string(webp.begin() + kRiffHeader, webp.begin() + kRiffHeader + 3), "VP8");
  std::vector<uint8_t> canvas = {'V', 'P', '8', 'X', 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  // Sides are stored less one in 24 bits, so a width of 1 is written as 0 and a width of 0 would
  // wrap.
  for (size_t b = 0; b < 3; ++b) {
    canvas[kCanvasWidthAt + b] = static_cast<uint8_t>((width - 1) >> (8 * b));
    canvas[kCanvasHeightAt + b] = static_cast<uint8_t>((height - 1) >> (8 * b));
  }
  if (!icc.empty()) {
    canvas[kCanvasFlagsAt] = kProfileFlag;
    const std::vector<uint8_t> head = {'I', 'C', 'C', 'P'};
    canvas.insert(canvas.end(), head.begin(), head.end());
    // The chunk states the profile's true length; the padding byte added below is not counted.
    for (size_t b = 0; b < 4; ++b) canvas.push_back(static_cast<uint8_t>(icc.size() >> (8 * b)));
    canvas.insert(canvas.end(), icc.begin(), icc.end());
    if (icc.size() % 2 != 0) canvas.push_back(0);  // chunks keep to even sizes
  }
  std::vector<uint8_t> bytes(webp.begin(), webp.begin() + kRiffHeader);
  bytes.insert(bytes.end(), canvas.begin(), canvas.end());
  // The profile has to come before the image data in an extended file, which is why the image
  // chunk goes last.
  bytes.insert(bytes.end(), webp.begin() + kRiffHeader, webp.end());
  // The copied header still states the old length, so it is replaced. The RIFF size leaves out the
  // first 8 bytes: without a profile it grows by the 18 bytes of the canvas chunk.
  const uint64_t riff_size = bytes.size() - kRiffSizeEnd;
  for (size_t b = 0; b < 4; ++b)
    bytes[kRiffSizeAt + b] = static_cast<uint8_t>(riff_size >> (8 * b));
  return bytes;
}

}  // namespace test_support
