/*
 * Tests the reading of RGB test charts from PPM and PNG data. PPM bytes are built in memory and
 * parsed directly, while PNG rows are encoded with libpng into a temporary file and read back
 * through the general chart reader. Both paths must give interleaved RGB samples with their
 * maxval, and must throw a runtime_error that tells the reason or the file.
 */
#include "tests/support/test_chart.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <stdexcept>
#include <string>

#include "tests/support/temp_file.h"

namespace test_support {
namespace {

std::vector<uint8_t> bytes_of(const std::string& text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

TEST(TestChart, ReadsEightAndSixteenBitPpm) {
  const RgbImage eight = parse_ppm(bytes_of("P6\n# a comment\n2 1\n255\nABCDEF"));
  EXPECT_EQ(eight.width, 2);
  EXPECT_EQ(eight.height, 1);
  EXPECT_EQ(eight.max_value, 255);
  EXPECT_EQ(eight.samples, (std::vector<uint16_t>{'A', 'B', 'C', 'D', 'E', 'F'}));

  // A maxval above 255 means two bytes a sample, high byte first: 0x03 0xE8 is 1000, which equals
  // the maxval and is still accepted.
  std::vector<uint8_t> sixteen = bytes_of("P6 1 1 1000\n");
  for (uint8_t b : {0x03, 0xE8, 0x00, 0x01, 0x01, 0x00}) sixteen.push_back(b);
  const RgbImage deep = parse_ppm(sixteen);
  EXPECT_EQ(deep.max_value, 1000);
  EXPECT_EQ(deep.samples, (std::vector<uint16_t>{1000, 1, 256}));
}

TEST(TestChart, RejectsBrokenPpmWithAReason) {
  // Each input breaks one rule. In the maxval 100 case, for example, A and B are 65 and 66, but
  // 0xC8 is 200.
  const struct {
    std::string bytes;
    std::string reason;
  } cases[] = {
      {"P3\n1 1\n255\n000", "not a binary PPM"},
      {"P6\n1 1\n255\nAB", "cut short"},
      {"P6\n0 1\n255\n", "outside 1 to"},
      {"P6\n1 1\n0\nABC", "maxval 0"},
      {"P6\n1 1\n70000\nABCDEF", "maxval 70000"},
      {"P6\n1 1\n100\nAB\xC8", "exceeds maxval"},
      {"P6\n1 1\n", "no maxval"},
      {"P6\n99999999999 1 255\n", "too large"},
      {"P6\n1 1\n255", "whitespace"},
  };
  for (const auto& c : cases) {
    try {
      parse_ppm(bytes_of(c.bytes));
      // Without this, an input that parses would pass the test unnoticed.
      ADD_FAILURE() << "accepted " << c.bytes;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
    }
  }
}

// Writes a one-row PNG, replacing what the path held. The row must hold width x channels x depth /
// 8 bytes, with 16-bit samples high byte first as PNG stores them.
void write_png(const std::filesystem::path& path, int color_type, int depth,
               const std::vector<uint8_t>& row, int width) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, f);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), 1, depth, color_type, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_row(png, row.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
}

TEST(TestChart, ReadsPngAsRgbKeepingSixteenBits) {
  TempFile file(std::vector<uint8_t>{}, ".png");
  write_png(file.path(), PNG_COLOR_TYPE_RGB, 16, {0x12, 0x34, 0, 1, 0xFF, 0xFF}, 1);
  const RgbImage deep = read_test_chart(file.path());
  EXPECT_EQ(deep.max_value, 65535);
  EXPECT_EQ(deep.samples, (std::vector<uint16_t>{0x1234, 1, 0xFFFF}));

  // Grey is copied to all three channels and alpha is dropped without blending: the second pixel
  // keeps its 9 although its alpha is 0.
  write_png(file.path(), PNG_COLOR_TYPE_GRAY_ALPHA, 8, {7, 255, 9, 0}, 2);
  const RgbImage grey = read_test_chart(file.path());
  EXPECT_EQ(grey.max_value, 255);
  EXPECT_EQ(grey.samples, (std::vector<uint16_t>{7, 7, 7, 9, 9, 9}));
}

TEST(TestChart, RejectsFilesThatAreNoChart) {
  TempFile text(bytes_of("hello"), ".txt");
  EXPECT_THROW(read_test_chart(text.path()), std::runtime_error);
  TempFile png(std::vector<uint8_t>{}, ".png");
  write_png(png.path(), PNG_COLOR_TYPE_RGB, 8, {1, 2, 3, 4, 5, 6}, 2);
  auto bytes = read_file_bytes(png.path());
  // Keeps the unsigned subtraction below from wrapping.
  ASSERT_GT(bytes.size(), 20u);
  // The closing IEND chunk takes 12 bytes and the checksum before it 4, so 20 reaches 4 bytes into
  // the compressed data.
  bytes.resize(bytes.size() - 20);  // cut into the image data
  write_file_bytes(png.path(), bytes);
  try {
    read_test_chart(png.path());
    ADD_FAILURE() << "accepted a cut PNG";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find(png.path().string()), std::string::npos);
  }
  EXPECT_THROW(read_test_chart("/nonexistent/chart.ppm"), std::runtime_error);
}

}  // namespace
}  // namespace test_support
