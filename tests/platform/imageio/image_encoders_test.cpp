/*
 * Drives the HEIC and JPEG 2000 encoders with a computed picture and checks what they write. A
 * Pattern supplies both the input rows and the value to expect at each sample, so decoded files
 * are compared with a formula and not with stored pictures. Encoded bytes go through the fixture's
 * folder to the test decoder, while the JP2 tests also walk the raw box tree with big-endian
 * reads. The profile, Exif and XMP constants are shared and read-only, and are looked for byte for
 * byte in the output.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "platform/dispatch/cpu_count.h"
#include "platform/imageio/heic_encoder.h"
#include "platform/imageio/jp2_encoder.h"
#include "tests/platform/imageio/decoded_images.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/temp_file.h"

namespace {

// A smooth pattern: red follows x, green follows y, blue their sum; 32 or 48 bits a pixel with
// padded rows.
struct Pattern {
  std::vector<uint8_t> bytes;
  // Points into bytes, so the Pattern must outlive each use of the buffer, and a copied Pattern
  // would still point at the original's samples.
  ImageBuffer buffer;
  int bits_per_pixel = 32;

  // Multiplying by 257 repeats an 8-bit level in both bytes, so the high byte is the level itself:
  // at x = 10 red is 50, stored as 0x3232. Levels above 255 wrap in the cast: red reaches 254 at x
  // = 78 and falls to 2 at x = 79. The 64 x 40 and 37 x 23 pictures stay below that, with a
  // highest level of 209.
  static uint16_t value16(int64_t x, int64_t y, int c) {
    const int64_t v = c == 0 ? 20 + x * 3 : c == 1 ? 30 + y * 4 : 10 + x + y * 2;
    return static_cast<uint16_t>(v * 257);
  }
  Pattern(int64_t width, int64_t height, int bits) : bits_per_pixel(bits) {
    const int64_t pixel = bits / 8;
    const int64_t row_bytes = width * pixel + 10;
    // The fill stays in the ten padding bytes of each row and, at 32 bits, in each pixel's first
    // byte. An encoder that took either for colour would show a stray 0xEE.
    bytes.assign(static_cast<size_t>(row_bytes * height), 0xEE);
    buffer = {bytes.data(), height, width, row_bytes};
    for (int64_t y = 0; y < height; ++y) {
      uint8_t* row = bytes.data() + y * row_bytes;
      for (int64_t x = 0; x < width; ++x) {
        for (int c = 0; c < 3; ++c) {
          const uint16_t v = value16(x, y, c);
          if (bits == 32) {
            // At 32 bits the colour samples are bytes 1 to 3 of the pixel; byte 0 is not a colour.
            row[x * 4 + 1 + c] = static_cast<uint8_t>(v >> 8);
          } else {
            // At 48 bits a pixel is three 16-bit samples in host byte order. They are copied
            // bytewise because the row is a plain byte array.
            std::memcpy(row + (x * 3 + c) * 2, &v, 2);
          }
        }
      }
    }
  }
  // The value as the file holds it at `file_bits`.
  static uint16_t expected(int64_t x, int64_t y, int c, int file_bits) {
    const uint16_t v = value16(x, y, c);
    return file_bits == 16 ? v : static_cast<uint16_t>(v >> 8);
  }
};

// Not a real ICC profile, only 300 recognisable bytes: the tests ask that a profile be carried
// through unchanged.
const std::vector<uint8_t> kProfile = [] {
  std::vector<uint8_t> bytes(300);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
  return bytes;
}();

// A minimal big-endian TIFF header with an empty directory.
const std::vector<uint8_t> kExif = {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0};
const std::string kXmpText = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"></x:xmpmeta>";
// A view of kXmpText, which must stay defined above it, since globals of one source file are
// initialised in order.
const std::span<const uint8_t> kXmp(reinterpret_cast<const uint8_t*>(kXmpText.data()),
                                    kXmpText.size());

// Reads size bytes, at most 8, as a big-endian number. The checked at() throws past the end, so a
// file that is too short fails the test instead of reading stray memory.
uint64_t be(const std::vector<uint8_t>& bytes, size_t at, int size) {
  uint64_t v = 0;
  for (int i = 0; i < size; ++i) v = v << 8 | bytes.at(at + static_cast<size_t>(i));
  return v;
}

// The payload offset counts from the start of the file, not of the parent, so payload and payload
// + size can be handed straight back to boxes_in to list a box's children.
struct Box {
  std::string type;
  size_t payload = 0;  // offset of the contents
  size_t size = 0;     // contents' length
};

// Lists the sibling boxes between two offsets without descending into them. It reads 32-bit
// lengths, which include the 8 header bytes: a length of 22 means 14 bytes of contents.
std::vector<Box> boxes_in(const std::vector<uint8_t>& bytes, size_t begin, size_t end) {
  std::vector<Box> boxes;
  for (size_t at = begin; at + 8 <= end;) {
    const size_t length = be(bytes, at, 4);
    boxes.push_back({std::string(bytes.begin() + static_cast<int64_t>(at + 4),
                                 bytes.begin() + static_cast<int64_t>(at + 8)),
                     at + 8, length - 8});
    // A length below 8 cannot cover its own header, and 0 would never advance the walk, so such a
    // box is the last one listed.
    if (length < 8) break;
    at += length;
  }
  return boxes;
}

std::vector<std::string> types_of(const std::vector<Box>& boxes) {
  std::vector<std::string> types;
  for (const Box& box : boxes) types.push_back(box.type);
  return types;
}

// GoogleTest builds a new fixture for each test, so each has its own folder object.
class ImageEncoders : public ::testing::Test {
 protected:
  std::filesystem::path save(const std::vector<uint8_t>& bytes, const std::string& name) {
    const std::filesystem::path path = folder / name;
    test_support::write_file_bytes(path, bytes);
    return path;
  }
  test_support::ScratchDir folder;
};

// The pair 0.996 and 0.994 pins rounding to nearest, as truncation would give 99 for both. Values
// outside 0 to 1 are clamped, and NaN becomes 0.
TEST_F(ImageEncoders, HeicQualityIsTheCompressionQualityInHundredths) {
  const std::pair<float, int> cases[] = {{0.0f, 0},    {0.5f, 50}, {1.0f, 100}, {0.996f, 100},
                                         {0.994f, 99}, {-1.0f, 0}, {2.0f, 100}, {NAN, 0}};
  for (const auto& [quality, expected] : cases) {
    EXPECT_EQ(heic_encoder_quality(quality), expected) << quality;
  }
}

TEST_F(ImageEncoders, HeicKeepsPixelsProfileAndMetadataAtEitherDepth) {
  for (int bits : {32, 48}) {
    const Pattern image(64, 40, bits);
    std::vector<uint8_t> encoded;
    ASSERT_EQ(encode_heic(image.buffer, bits, 0.95f, kProfile, kExif, kXmp, &encoded), kEncodeOk);
    const std::filesystem::path path = save(encoded, "image.heic");
    std::string error;
    const auto decoded = test_support::decode_image_file(path, &error);
    ASSERT_TRUE(decoded) << error;
    ASSERT_EQ(decoded->width, 64);
    ASSERT_EQ(decoded->height, 40);
    EXPECT_EQ(decoded->icc, kProfile);
    // The largest error of any sample, in 8-bit levels. Both input depths are compared at 8 bits,
    // so 48-bit input is judged by its high bytes. The coding is lossy, hence a bound and not
    // equality.
    int worst = 0;
    for (int64_t y = 0; y < 40; ++y) {
      for (int64_t x = 0; x < 64; ++x) {
        for (int c = 0; c < 3; ++c) {
          worst =
              std::max(worst, std::abs(decoded->sample(x, y, c) - Pattern::expected(x, y, c, 8)));
        }
      }
    }
    EXPECT_LE(worst, 8) << bits;
    const auto exif = test_support::heic_metadata(path, "Exif");
    ASSERT_EQ(exif.size(), 1u);
    // The item begins with the offset of the TIFF header behind it.
    ASSERT_EQ(exif[0].size(), kExif.size() + 4);
    EXPECT_TRUE(std::equal(kExif.begin(), kExif.end(), exif[0].begin() + 4));
    const auto xmp = test_support::heic_metadata(path, "mime");
    ASSERT_EQ(xmp.size(), 1u);
    // The XMP item has no prefix, unlike the Exif one. Passing both ends also compares the
    // lengths.
    EXPECT_TRUE(std::equal(kXmp.begin(), kXmp.end(), xmp[0].begin(), xmp[0].end()));
  }
}

TEST_F(ImageEncoders, HeicWithoutProfileOrMetadataHasNone) {
  const Pattern image(16, 16, 32);
  std::vector<uint8_t> encoded;
  ASSERT_EQ(encode_heic(image.buffer, 32, 0.5f, {}, {}, {}, &encoded), kEncodeOk);
  const std::filesystem::path path = save(encoded, "plain.heic");
  const auto decoded = test_support::decode_image_file(path);
  ASSERT_TRUE(decoded);
  EXPECT_TRUE(decoded->icc.empty());
  EXPECT_TRUE(test_support::heic_metadata(path, "Exif").empty());
}

TEST_F(ImageEncoders, HeicRefusesABrokenExifBlock) {
  const Pattern image(16, 16, 32);
  // Starts with one byte so that the check for emptiness proves a refusal clears the output.
  std::vector<uint8_t> encoded{1};
  // A TIFF header opens with II or MM as its byte order; twenty bytes of 0x55 have neither.
  const std::vector<uint8_t> no_tiff(20, 0x55);
  EXPECT_EQ(encode_heic(image.buffer, 32, 0.5f, {}, no_tiff, {}, &encoded), kEncodeBadImage);
  EXPECT_TRUE(encoded.empty());
}

TEST_F(ImageEncoders, UnusableImagesAreRefused) {
  const Pattern image(16, 16, 32);
  ImageBuffer no_data = image.buffer;
  no_data.data = nullptr;
  ImageBuffer short_rows = image.buffer;
  // One byte less than the 64 that sixteen 32-bit pixels take.
  short_rows.row_bytes = 16 * 4 - 1;
  ImageBuffer too_wide = image.buffer;
  // The claimed rows run far beyond the 16 x 16 samples behind the pointer, so the refusal has to
  // come from the dimensions, before pixels are read.
  too_wide.width = 20000;
  too_wide.row_bytes = 20000 * 4;
  struct Case {
    ImageBuffer buffer;
    int bits;
  };
  for (const Case& c : {Case{no_data, 32}, Case{short_rows, 32}, Case{image.buffer, 24}}) {
    std::vector<uint8_t> out;
    EXPECT_EQ(encode_heic(c.buffer, c.bits, 0.5f, {}, {}, {}, &out), kEncodeBadImage);
    EXPECT_EQ(encode_jpeg2000(c.buffer, c.bits, 1.0f, {}, 0, {}, &out), kEncodeBadImage);
  }
  std::vector<uint8_t> out;
  EXPECT_EQ(encode_heic(too_wide, 32, 0.5f, {}, {}, {}, &out), kEncodeBadImage);
}

TEST_F(ImageEncoders, Jpeg2000LosslessIsExactAtBothDepths) {
  for (int bits : {32, 48}) {
    const Pattern image(37, 23, bits);
    std::vector<uint8_t> encoded;
    ASSERT_EQ(encode_jpeg2000(image.buffer, bits, 1.0f, kProfile, 0, {}, &encoded), kEncodeOk);
    std::string error;
    const auto decoded = test_support::decode_image_file(save(encoded, "image.jp2"), &error);
    ASSERT_TRUE(decoded) << error;
    // JPEG 2000 keeps the input's depth, so 48-bit input is compared at all 16 bits and 32-bit
    // input at 8.
    const int file_bits = bits == 48 ? 16 : 8;
    ASSERT_EQ(decoded->bits, file_bits);
    ASSERT_EQ(decoded->width, 37);
    ASSERT_EQ(decoded->height, 23);
    EXPECT_EQ(decoded->icc, kProfile);
    for (int64_t y = 0; y < 23; ++y) {
      for (int64_t x = 0; x < 37; ++x) {
        for (int c = 0; c < 3; ++c) {
          ASSERT_EQ(decoded->sample(x, y, c), Pattern::expected(x, y, c, file_bits))
              << x << "," << y << " bits " << bits;
        }
      }
    }
  }
}

TEST_F(ImageEncoders, Jpeg2000BoxesInTheirOrder) {
  const Pattern image(32, 32, 32);
  std::vector<uint8_t> encoded;
  ASSERT_EQ(encode_jpeg2000(image.buffer, 32, 1.0f, kProfile, 300, kXmp, &encoded), kEncodeOk);
  const std::vector<Box> top = boxes_in(encoded, 0, encoded.size());
  ASSERT_EQ(types_of(top), (std::vector<std::string>{"jP  ", "ftyp", "jp2h", "uuid", "jp2c"}));
  EXPECT_EQ(be(encoded, top[0].payload, 4), 0x0D0A870Au);
  // The signature box takes 12 bytes and the header of ftyp 8, which puts the brand at offset 20.
  EXPECT_EQ(std::string(encoded.begin() + 20, encoded.begin() + 24), "jp2 ");
  // The last box must end exactly where the file does, so its length is written out and nothing
  // trails it.
  EXPECT_EQ(top.back().payload + top.back().size, encoded.size());
  // The codestream begins with its start-of-codestream and size markers.
  EXPECT_EQ(be(encoded, top[4].payload, 4), 0xFF4FFF51u);

  const std::vector<Box> header = boxes_in(encoded, top[2].payload, top[2].payload + top[2].size);
  ASSERT_EQ(types_of(header), (std::vector<std::string>{"ihdr", "colr", "res "}));
  const size_t ihdr = header[0].payload;
  EXPECT_EQ(be(encoded, ihdr, 4), 32u);              // height
  EXPECT_EQ(be(encoded, ihdr + 8, 2), 3u);           // components
  // The field holds the depth less one, with the top bit clear for unsigned samples.
  EXPECT_EQ(be(encoded, ihdr + 10, 1), 7u);          // 8 bits, unsigned
  EXPECT_EQ(be(encoded, header[1].payload, 1), 2u);  // restricted ICC
  // The profile follows three single bytes: method, precedence and approximation.
  EXPECT_TRUE(std::equal(kProfile.begin(), kProfile.end(),
                         encoded.begin() + static_cast<int64_t>(header[1].payload + 3)));
  const std::vector<Box> resolution =
      boxes_in(encoded, header[2].payload, header[2].payload + header[2].size);
  ASSERT_EQ(types_of(resolution), std::vector<std::string>{"resd"});
  const size_t resd = resolution[0].payload;
  // The vertical resolution is numerator over denominator times a power of ten, in points per
  // metre. Its signed exponent lies at byte 8, behind the horizontal pair. 300 per inch is about
  // 11811 per metre, and multiplying by 0.0254 leads back to 300.
  const double per_metre = static_cast<double>(be(encoded, resd, 2)) /
                           static_cast<double>(be(encoded, resd + 2, 2)) *
                           std::pow(10.0, static_cast<int8_t>(encoded[resd + 8]));
  EXPECT_NEAR(per_metre * 0.0254, 300.0, 0.01);

  EXPECT_TRUE(std::equal(std::begin(kJp2XmpUuid), std::end(kJp2XmpUuid),
                         encoded.begin() + static_cast<int64_t>(top[3].payload)));
  // The XMP packet starts after the 16 bytes of the box's UUID.
  EXPECT_TRUE(std::equal(kXmp.begin(), kXmp.end(),
                         encoded.begin() + static_cast<int64_t>(top[3].payload + 16)));
}

TEST_F(ImageEncoders, Jpeg2000WithoutProfileDeclaresSRGB) {
  const Pattern image(8, 8, 48);
  std::vector<uint8_t> encoded;
  ASSERT_EQ(encode_jpeg2000(image.buffer, 48, 1.0f, {}, 0, {}, &encoded), kEncodeOk);
  const std::vector<Box> top = boxes_in(encoded, 0, encoded.size());
  // With a resolution of 0 and no XMP, the res and uuid boxes are left out entirely.
  ASSERT_EQ(types_of(top), (std::vector<std::string>{"jP  ", "ftyp", "jp2h", "jp2c"}));
  const std::vector<Box> header = boxes_in(encoded, top[2].payload, top[2].payload + top[2].size);
  ASSERT_EQ(types_of(header), (std::vector<std::string>{"ihdr", "colr"}));
  EXPECT_EQ(be(encoded, header[0].payload + 10, 1), 15u);
  EXPECT_EQ(be(encoded, header[1].payload, 1), 1u);
  // Method 1 names an enumerated colour space in the four bytes after the same three-byte prefix,
  // and 16 is sRGB.
  EXPECT_EQ(be(encoded, header[1].payload + 3, 4), 16u);
  EXPECT_TRUE(test_support::decode_image_file(save(encoded, "srgb.jp2")));
}

TEST_F(ImageEncoders, Jpeg2000LossyFollowsTheRatio) {
  // The three points lie on 256 to the power of 1 - quality: 0.5 gives 16 and 0.875 gives 2.
  EXPECT_FLOAT_EQ(jp2_compression_ratio(0.5f), 16.0f);
  EXPECT_FLOAT_EQ(jp2_compression_ratio(0.0f), 256.0f);
  EXPECT_FLOAT_EQ(jp2_compression_ratio(0.875f), 2.0f);
  const Pattern image(128, 96, 32);
  std::vector<uint8_t> lossless, lossy;
  ASSERT_EQ(encode_jpeg2000(image.buffer, 32, 1.0f, {}, 0, {}, &lossless), kEncodeOk);
  ASSERT_EQ(encode_jpeg2000(image.buffer, 32, 0.5f, {}, 0, {}, &lossy), kEncodeOk);
  // 16:1 of the 36 KiB of samples, give or take the headers.
  EXPECT_LT(lossy.size(), 128u * 96 * 3 / 16 + 400);
  const auto decoded = test_support::decode_image_file(save(lossy, "lossy.jp2"));
  ASSERT_TRUE(decoded);
  double error = 0;
  for (int64_t y = 0; y < 96; ++y) {
    for (int64_t x = 0; x < 128; ++x) {
      error += std::abs(decoded->sample(x, y, 0) - Pattern::expected(x, y, 0, 8));
    }
  }
  // The mean error of the red samples alone, in 8-bit levels.
  EXPECT_LT(error / (128 * 96), 3.0);
}

TEST_F(ImageEncoders, Jpeg2000BytesDoNotDependOnTheThreadCount) {
  const Pattern image(300, 200, 48);
  std::vector<uint8_t> one, eight;
  {
    // The count applies only within its block, so each encoding runs under its own setting.
    dispatch::ScopedCpuCount cpus(1);
    ASSERT_EQ(encode_jpeg2000(image.buffer, 48, 0.7f, {}, 0, {}, &one), kEncodeOk);
  }
  {
    dispatch::ScopedCpuCount cpus(8);
    ASSERT_EQ(encode_jpeg2000(image.buffer, 48, 0.7f, {}, 0, {}, &eight), kEncodeOk);
  }
  EXPECT_EQ(one, eight);
}

}  // namespace
