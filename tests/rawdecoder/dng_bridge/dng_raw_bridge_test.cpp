/*
 * Builds small DNG files in memory, reads them through the CFA and RGB bridge entries and checks
 * the status, the two white levels and the 16-bit samples. The read helper picks the entry from
 * the number of outputs and fills everything with marker values first, so a test can tell what a
 * failed call left alone. The cases cover plane mapping, conversion of 8-bit, 14-bit, 32-bit and
 * float samples, refusals, and agreement between one and eight threads.
 */
#include <cstring>
#include <span>
#include <vector>

#include <gtest/gtest.h>

#include "platform/dispatch/cpu_count.h"
#include "rawdecoder/dng_bridge/dng_raw_bridge.h"
#include "tests/platform/dng/dng_test_files.h"

namespace {

using dng_test::ByteOrder;
using dng_test::Image;
using dng_test::RawIfd;

// The white levels start at 0xDEAD so that a level the bridge did not write can be told from one
// it did.
struct Read {
  int status = 0;
  uint32_t white = 0xDEAD;
  uint32_t sample_white = 0xDEAD;
  std::vector<uint16_t> out;
};

// Three outputs select the RGB entry and any other count the CFA entry, which the tests call with
// 1.
Read read(const std::vector<uint8_t>& file, uint32_t outputs, int32_t width, int32_t height) {
  Read r;
  r.out.assign(static_cast<size_t>(width) * height * outputs, 0xABCD);
  // Rows are packed without padding at two bytes a sample: 4 pixels of 3 outputs take 24 bytes.
  const int64_t row_bytes = int64_t{width} * outputs * 2;
  const std::span<const uint8_t> bytes(file);
  r.status = outputs == 3 ? dng_read_rgb_image(bytes, r.out.data(), width, height, row_bytes,
                                               &r.white, &r.sample_white)
                          : dng_read_cfa_image(bytes, r.out.data(), width, height, row_bytes,
                                               &r.white, &r.sample_white);
  return r;
}

RawIfd uncompressed(const Image& image, uint32_t bits) {
  RawIfd raw = dng_test::raw_ifd_for(image, bits, 1);
  // The whole image goes in as a single piece; the tiled test has to replace it.
  raw.pieces = {dng_test::pack_samples(image, bits, ByteOrder::little)};
  return raw;
}

// The conversion drops the upper 16 bits, so use it for images of at most 16 bits a sample.
std::vector<uint16_t> narrow(const std::vector<uint32_t>& v) { return {v.begin(), v.end()}; }

TEST(Bridge, CfaSamplesAndWhiteLevel) {
  const Image image = dng_test::pattern_image(6, 10, 1, 14, 1);
  RawIfd raw = uncompressed(image, 14);
  // Below the 14-bit maximum of 16383, so a reader that derived the level from the bit depth would
  // fail.
  raw.white_level = {15000};
  const Read r = read(dng_test::make_dng(raw), 1, 10, 6);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.white, 15000u);
  EXPECT_EQ(r.sample_white, 15000u);
  EXPECT_EQ(r.out, narrow(image.samples));
}

TEST(Bridge, GreySourceFillsRedGreenAndBlue) {
  const Image image = dng_test::pattern_image(3, 4, 1, 16, 2);
  RawIfd raw = uncompressed(image, 16);
  raw.photometric = 34892;
  const Read r = read(dng_test::make_dng(raw), 3, 4, 3);
  ASSERT_EQ(r.status, 0);
  for (size_t i = 0; i < image.samples.size(); ++i) {
    // Source sample i must appear in outputs 3i, 3i + 1 and 3i + 2.
    for (int k = 0; k < 3; ++k) EXPECT_EQ(r.out[i * 3 + k], image.samples[i]);
  }
}

TEST(Bridge, ThreePlanesReadAsCfaGivePlaneZero) {
  const Image image = dng_test::pattern_image(3, 4, 3, 16, 3);
  const Read r = read(dng_test::make_dng(uncompressed(image, 16)), 1, 4, 3);
  ASSERT_EQ(r.status, 0);
  // Source samples are interleaved, so plane 0 of pixel i is at i * 3; the other two planes are
  // dropped.
  for (size_t i = 0; i < r.out.size(); ++i) EXPECT_EQ(r.out[i], image.samples[i * 3]);
}

TEST(Bridge, TwoPlanesCannotFillRgb) {
  const Image image = dng_test::pattern_image(3, 4, 2, 16, 3);
  RawIfd raw = uncompressed(image, 16);
  raw.photometric = 34892;
  const Read r = read(dng_test::make_dng(raw), 3, 4, 3);
  EXPECT_EQ(r.status, kDngBridgeToolkitError);
  // All 36 outputs, 3 rows of 4 pixels by 3, keep their marker, so the refusal comes before any
  // sample is written.
  EXPECT_EQ(r.out, std::vector<uint16_t>(36, 0xABCD));
}

// A stored 200 must come back as 200 with a white level of 255, not spread over the 16-bit range.
TEST(Bridge, EightBitSamplesAreNotStretched) {
  const Image image = dng_test::pattern_image(3, 4, 3, 8, 4);
  const Read r = read(dng_test::make_dng(uncompressed(image, 8)), 3, 4, 3);
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.white, 255u);
  EXPECT_EQ(r.out, narrow(image.samples));
}

struct LongCase {
  uint32_t white;
  std::vector<uint32_t> samples;
  std::vector<uint16_t> expected;
  uint32_t sample_white;
};

class LongSamples : public testing::TestWithParam<LongCase> {};

// The white output reports the file's own level even when it exceeds 16 bits, while sample_white
// gives the level that fits the returned samples. With white 1048575 the samples come back on a
// scale of 65535, and an input of 16 scales to just under 1 and truncates to 0.
TEST_P(LongSamples, SaturateOrScale) {
  const LongCase& c = GetParam();
  Image image{1, static_cast<uint32_t>(c.samples.size()), 1, c.samples};
  RawIfd raw = uncompressed(image, 32);
  raw.white_level = {c.white};
  const Read r = read(dng_test::make_dng(raw), 1, image.cols, 1);
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.white, c.white);
  EXPECT_EQ(r.sample_white, c.sample_white);
  EXPECT_EQ(r.out, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    WhiteLevels, LongSamples,
    testing::Values(
        // Below 65536 the samples are kept, and those above 65535 saturate.
        LongCase{65535, {0, 1234, 65535, 65536, 70000}, {0, 1234, 65535, 65535, 65535}, 65535},
        // Above, they are scaled by 65535 / white and truncated (524288 gives 32767.97).
        LongCase{1048575, {0, 1048575, 524288, 16}, {0, 65535, 32767, 0}, 65535}));

struct FloatCase {
  std::vector<uint32_t> white;  // empty: the default of 1.0
  std::vector<float> samples;
  std::vector<uint16_t> expected;
  uint32_t white_out;
};

class FloatSamples : public testing::TestWithParam<FloatCase> {};

// With the default white, 0.5 * 65535 = 32767.5 truncates to 32767. With white 4095 the values
// keep their own scale, so 100000 saturates at 65535 and not at the white level.
TEST_P(FloatSamples, TruncateOrScale) {
  const FloatCase& c = GetParam();
  RawIfd raw = dng_test::float_raw_ifd(static_cast<uint32_t>(c.samples.size()), 1, 32);
  raw.white_level = c.white;
  raw.pieces = {dng_test::pack_floats(c.samples, 32, ByteOrder::little)};
  const Read r = read(dng_test::make_dng(raw), 1, raw.width, 1);
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.white, c.white_out);
  EXPECT_EQ(r.out, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    WhiteLevels, FloatSamples,
    testing::Values(
        // White 1: scaled by 65535; beyond the range and below 0 saturate.
        FloatCase{{}, {1.0f, 0.5f, 2.0f, -0.5f}, {65535, 32767, 65535, 0}, 1},
        // White 4095: truncated, not scaled.
        FloatCase{{4095}, {1.0f, 4095.75f, 100000.0f, -3.0f}, {1, 4095, 65535, 0}, 4095}));

// The file is 6 columns wide and the caller asks for 4. The white level has been delivered by the
// time the sizes are compared, but no samples have.
TEST(Bridge, SizeMismatchAfterTheWhiteLevel) {
  const Image image = dng_test::pattern_image(3, 6, 1, 16, 5);
  const Read r = read(dng_test::make_dng(uncompressed(image, 16)), 1, 4, 3);
  EXPECT_EQ(r.status, kDngBridgeSizeMismatch);
  EXPECT_EQ(r.white, 65535u);
  EXPECT_EQ(r.out, std::vector<uint16_t>(12, 0xABCD));
}

TEST(Bridge, FailuresBeforeTheRawImageLeaveTheWhiteLevel) {
  uint32_t white = 7;
  uint16_t out[4] = {};
  // The sample white argument can be left out. An empty file must fail without touching the
  // caller's 7.
  EXPECT_EQ(dng_read_cfa_image({}, out, 2, 2, 4, &white), kDngBridgeToolkitError);
  EXPECT_EQ(white, 7u);

  const Image image = dng_test::pattern_image(2, 2, 1, 16, 5);
  RawIfd raw = uncompressed(image, 16);
  raw.compression = 5;  // LZW is not DNG raw data
  Read r = read(dng_test::make_dng(raw), 1, 2, 2);
  EXPECT_EQ(r.status, kDngBridgeNotDng);
  EXPECT_EQ(r.white, 0xDEADu);

  // Bytes that do not form a TIFF header give the toolkit error, unlike the file above, which can
  // be parsed but is refused as not DNG.
  const std::vector<uint8_t> not_tiff(64, 0x20);
  r = read(not_tiff, 1, 2, 2);
  EXPECT_EQ(r.status, kDngBridgeToolkitError);
  EXPECT_EQ(r.white, 0xDEADu);
}

// Tiles of 64 by 48 over 520 by 300 pixels make 9 across and 7 down, 63 in all, with partly filled
// ones at the right and bottom edges.
TEST(Bridge, OneAndEightThreadsGiveTheSameSamples) {
  const Image image = dng_test::pattern_image(300, 520, 1, 16, 6);
  RawIfd raw = uncompressed(image, 16);
  raw.tile_width = 64;
  raw.tile_length = 48;
  // Removes the single piece added by uncompressed, which would otherwise stand in front of the
  // tiles.
  raw.pieces.clear();
  for (const Image& tile : dng_test::cut_tiles(image, 48, 64, 1)) {
    raw.pieces.push_back(
        dng_test::deflate_bytes(dng_test::pack_samples(tile, 16, ByteOrder::little)));
  }
  raw.compression = 8;
  const std::vector<uint8_t> file = dng_test::make_dng(raw);
  Read one, eight;
  {
    dispatch::ScopedCpuCount cpus(1);
    one = read(file, 3, 520, 300);
  }
  {
    dispatch::ScopedCpuCount cpus(8);
    eight = read(file, 3, 520, 300);
  }
  ASSERT_EQ(one.status, 0);
  EXPECT_EQ(one.out, eight.out);
  // Ties the result to the source, since two equal runs could both be wrong. The index is 3 *
  // 155999 + 2 = 467999, the last output of the last pixel, which comes from the partly filled
  // corner tile.
  EXPECT_EQ(one.out[3 * (299 * 520 + 519) + 2], image.samples.back());
}

}  // namespace
