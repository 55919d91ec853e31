/*
 * Builds small DNG files in memory, runs each through the reader as far as the stage 1 image, and
 * compares the samples that come out with the ones packed, or the error code with the one
 * expected. A test fills in a RawIfd, cuts an image into strips or tiles, encodes the pieces in
 * order, and passes the bytes from make_dng to read_stage1 or read_error. Integer and float
 * samples are both compared as 32-bit words, so a match is exact; only comparisons of DCT-coded
 * tiles with their source image allow a tolerance.
 */
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/dng/dng_abort_sniffer.h"
#include "platform/dng/dng_errors.h"
#include "platform/dng/dng_host.h"
#include "platform/dng/dng_info.h"
#include "platform/dng/dng_negative.h"
#include "platform/dng/dng_stream.h"
#include "platform/dng/dng_tag_types.h"
#include "tests/platform/dng/dng_test_files.h"
#include "tests/support/bit_writer.h"
#include "tests/support/lossless_jpeg_encoder.h"

namespace {

using dng_test::ByteOrder;
using dng_test::Image;
using dng_test::RawIfd;

// Plain copy of what a test checks, taken before the host, stream and negative of read_stage1 are
// destroyed, so nothing here points into them.
struct Stage1 {
  uint32_t pixel_type = 0;
  uint32_t planes = 0;
  dng_rect bounds;
  std::vector<uint32_t> words;  // integer samples, or float bits
  double white = 0;
};

// A host whose tile reads may use `threads` threads, with an optional cancel check.
class ThreadedHost : public dng_host {
 public:
  explicit ThreadedHost(uint32_t threads, dng_abort_sniffer* sniffer = nullptr)
      : dng_host(nullptr, sniffer), fThreads(threads) {}
  uint32_t PerformAreaTaskThreads() override { return fThreads; }

 private:
  uint32_t fThreads;
};

// The order is fixed: the info must be parsed and post-parsed before its validity is asked, and
// the negative goes through the same two steps before it can read the image. A file that parses
// but is not a valid DNG throws std::runtime_error, which read_error does not catch, so a mistake
// in building the container fails the test instead of passing for a decoding error.
Stage1 read_stage1(const std::vector<uint8_t>& file, uint32_t threads = 1,
                   dng_abort_sniffer* sniffer = nullptr) {
  ThreadedHost host(threads, sniffer);
  dng_stream stream(file.data(), file.size());
  dng_info info;
  info.Parse(host, stream);
  info.PostParse(host);
  if (!info.IsValidDNG()) throw std::runtime_error("not a valid DNG");
  auto negative = dng_negative::Make(host);
  negative->Parse(host, stream, info);
  negative->PostParse(host, stream, info);
  negative->ReadStage1Image(host, stream, info);
  const dng_image& image = *negative->Stage1Image();
  Stage1 out{image.PixelType(),
             image.Planes(),
             image.Bounds(),
             {},
             negative->GetLinearizationInfo()->fWhiteLevel[0]};
  dng_const_tile_buffer pixels(image, image.Bounds());
  // The bottom and right bounds serve as row and column counts, which holds for an image whose
  // origin is 0, 0. Samples are appended by row, column, then plane, the order the tests expect in
  // Image::samples.
  for (int32_t r = 0; r < image.Bounds().b; ++r) {
    for (int32_t c = 0; c < image.Bounds().r; ++c) {
      for (uint32_t p = 0; p < image.Planes(); ++p) {
        const void* v = pixels.ConstPixel(r, c, p);
        uint32_t word = 0;
        // One-byte and two-byte samples are widened with zeros. Four-byte samples are copied bit
        // for bit, so 1.0f arrives as 0x3F800000 and one vector can hold both integers and floats.
        switch (image.PixelSize()) {
          case 1:
            word = *static_cast<const uint8_t*>(v);
            break;
          case 2:
            word = *static_cast<const uint16_t*>(v);
            break;
          default:
            std::memcpy(&word, v, 4);
        }
        out.words.push_back(word);
      }
    }
  }
  return out;
}

// Runs the same read and keeps only the outcome: dng_error_none if it finished, otherwise the code
// carried by the dng_exception. Other exception types pass through to the test framework.
dng_error_code read_error(const std::vector<uint8_t>& file, uint32_t threads = 1,
                          dng_abort_sniffer* sniffer = nullptr) {
  try {
    read_stage1(file, threads, sniffer);
  } catch (const dng_exception& e) {
    return e.ErrorCode();
  }
  return dng_error_none;
}

// Returns the bits of a float, so comparisons are exact and would even tell 0.0f from -0.0f.
uint32_t float_word(float v) {
  uint32_t w;
  std::memcpy(&w, &v, 4);
  return w;
}

// ---- Uncompressed --------------------------------------------------------------------------

struct UncompressedCase {
  std::string name;
  uint32_t bits;
  uint32_t planes;
  ByteOrder order;
  // A nonzero value gives square tiles of this side, and rows_per_strip is then not looked at.
  uint32_t tile;            // 0: strips
  uint32_t rows_per_strip;  // strips only; 0: one strip
  // Type of the decoded image, not of the stored samples: 12-bit data is expected as ttShort and
  // 20-bit data as ttLong.
  uint32_t expected_type;
};

class UncompressedTest : public testing::TestWithParam<UncompressedCase> {};

TEST_P(UncompressedTest, DecodesEverySampleAsStored) {
  const UncompressedCase& c = GetParam();
  // 21 rows by 37 columns divide evenly by neither the tile side nor a whole byte at most packed
  // depths: a 12-bit row takes 444 bits, or 55.5 bytes. With tiles of 16 the grid is 2 by 3 and
  // overhangs by 11 rows and 11 columns.
  const Image image = dng_test::pattern_image(21, 37, c.planes, c.bits, c.bits * 7 + c.planes);
  RawIfd raw = dng_test::raw_ifd_for(image, c.bits, 1);
  raw.order = c.order;
  std::vector<Image> pieces;
  if (c.tile) {
    raw.tile_width = c.tile;
    raw.tile_length = c.tile;
    // Overhang samples hold the largest value: a decoder that keeps them shows it.
    pieces = dng_test::cut_tiles(image, c.tile, c.tile, (uint32_t{1} << (c.bits - 1)) | 1);
  } else {
    // Zero is passed on as it is to mean a single strip, while the cutter needs a real height and
    // gets all 21 rows. With 5 rows per strip there are five strips, the last holding one row.
    raw.rows_per_strip = c.rows_per_strip;
    pieces = dng_test::cut_strips(image, c.rows_per_strip ? c.rows_per_strip : image.rows);
  }
  // Pieces are stored in the order they were cut, and each is packed on its own, so no bits run
  // from one strip or tile into the next.
  for (const Image& piece : pieces)
    raw.pieces.push_back(dng_test::pack_samples(piece, c.bits, c.order));
  const Stage1 stage1 = read_stage1(dng_test::make_dng(raw));
  EXPECT_EQ(stage1.pixel_type, c.expected_type);
  EXPECT_EQ(stage1.bounds, dng_rect(21u, 37u));
  EXPECT_EQ(stage1.words, image.samples);
}

// The lambda uses the case name as the test name suffix, so names must be unique and made only of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Layouts, UncompressedTest,
    testing::Values(UncompressedCase{"short_strip_ii", 16, 1, ByteOrder::little, 0, 0, ttShort},
                    UncompressedCase{"short_strips_mm", 16, 1, ByteOrder::big, 0, 5, ttShort},
                    UncompressedCase{"byte_rgb", 8, 3, ByteOrder::little, 0, 4, ttByte},
                    UncompressedCase{"packed12", 12, 1, ByteOrder::little, 0, 0, ttShort},
                    UncompressedCase{"packed14_tiles", 14, 1, ByteOrder::big, 16, 0, ttShort},
                    UncompressedCase{"packed10_rgb", 10, 3, ByteOrder::little, 0, 3, ttShort},
                    UncompressedCase{"long_mm", 32, 1, ByteOrder::big, 0, 0, ttLong},
                    UncompressedCase{"long_two_planes", 32, 2, ByteOrder::little, 16, 0, ttLong},
                    UncompressedCase{"short_rgb_tiles", 16, 3, ByteOrder::little, 16, 0, ttShort},
                    UncompressedCase{"packed20", 20, 1, ByteOrder::big, 0, 7, ttLong}),
    [](const auto& param_info) { return param_info.param.name; });

struct FloatCase {
  uint32_t bits;
  ByteOrder order;
};

class FloatTest : public testing::TestWithParam<FloatCase> {};

// Samples of 16, 24 and 32 bits must all come out as 32-bit floats with the same value, whichever
// byte order they were stored in.
TEST_P(FloatTest, FloatSamplesBecomeSinglePrecision) {
  const auto [bits, order] = GetParam();
  // Each value is exact in half precision, so widening to single precision has one right answer
  // and the bits can be compared. There are twelve of them for the 4 by 3 image.
  const std::vector<float> values = {0.0f, 0.5f,  1.0f,  0.25f,   3.0f, 0.125f,
                                     1.5f, 0.75f, -2.0f, 0.0625f, 1.0f, 0.375f};
  RawIfd raw = dng_test::float_raw_ifd(4, 3, bits);
  raw.order = order;
  raw.pieces = {dng_test::pack_floats(values, bits, order)};
  const Stage1 stage1 = read_stage1(dng_test::make_dng(raw));
  ASSERT_EQ(stage1.pixel_type, ttFloat);
  for (size_t i = 0; i < values.size(); ++i) EXPECT_EQ(stage1.words[i], float_word(values[i])) << i;
  EXPECT_EQ(stage1.white, 1.0);  // the DNG default for floating-point data
}

INSTANTIATE_TEST_SUITE_P(Depths, FloatTest,
                         testing::Values(FloatCase{16, ByteOrder::little},
                                         FloatCase{24, ByteOrder::big},
                                         FloatCase{32, ByteOrder::little}));

// Without a tag the white level is 2^12 - 1 = 4095 for 12-bit samples. The second read uses the
// same pixel data, so the change to 3000 can come only from the tag.
TEST(WhiteLevel, DefaultsToTheLargestStoredValueAndFollowsTheTag) {
  const Image image = dng_test::pattern_image(2, 2, 1, 12, 1);
  RawIfd raw = dng_test::raw_ifd_for(image, 12, 1);
  raw.pieces = {dng_test::pack_samples(image, 12, ByteOrder::little)};
  EXPECT_EQ(read_stage1(dng_test::make_dng(raw)).white, 4095.0);
  raw.white_level = {3000};
  EXPECT_EQ(read_stage1(dng_test::make_dng(raw)).white, 3000.0);
}

TEST(Uncompressed, ShortStripIsBadFormat) {
  const Image image = dng_test::pattern_image(8, 8, 1, 16, 3);
  RawIfd raw = dng_test::raw_ifd_for(image, 16, 1);
  std::vector<uint8_t> bytes = dng_test::pack_samples(image, 16, ByteOrder::little);
  // Drops the last sample: 8 x 8 samples of two bytes make 128 bytes, and 126 remain. The file
  // itself is complete, only the strip is too small for its image.
  bytes.resize(bytes.size() - 2);
  raw.pieces = {bytes};
  EXPECT_EQ(read_error(dng_test::make_dng(raw)), dng_error_bad_format);
}

// Here the strip is whole when the file is made and the file is cut afterwards, so the data runs
// past the end of the stream. Only failure is required, not a particular code.
TEST(Uncompressed, FileCutInsideTheDataFails) {
  const Image image = dng_test::pattern_image(8, 8, 1, 16, 3);
  RawIfd raw = dng_test::raw_ifd_for(image, 16, 1);
  raw.pieces = {dng_test::pack_samples(image, 16, ByteOrder::little)};
  std::vector<uint8_t> file = dng_test::make_dng(raw);
  file.resize(file.size() - 10);  // the strip is written last
  EXPECT_NE(read_error(file), dng_error_none);
}

// ---- Deflate and its predictors --------------------------------------------------------------

std::vector<uint32_t> difference_rows(const Image& piece, uint32_t stride_pixels, uint32_t bits) {
  // Differences wrap at the sample width. In 16 bits, 990 - 1010 is stored as 0xFFEC, and adding
  // it back to 1010 modulo 65536 gives 990.
  const uint64_t mask = bits == 32 ? 0xFFFFFFFFull : (uint64_t{1} << bits) - 1;
  const uint64_t row_samples = uint64_t{piece.cols} * piece.planes;
  // The distance counts samples, so a sample is paired with one of its own plane. Two pixels of
  // three planes are 6 samples apart, and the first 6 samples of each row stay as they are.
  const uint64_t stride = uint64_t{stride_pixels} * piece.planes;
  std::vector<uint32_t> out = piece.samples;
  for (uint32_t r = 0; r < piece.rows; ++r) {
    // Both operands come from the untouched piece, not from out. Reading back values already
    // differenced would give something a decoder's running sum could not undo.
    for (uint64_t i = stride; i < row_samples; ++i) {
      const uint64_t at = r * row_samples + i;
      out[at] =
          static_cast<uint32_t>((uint64_t{piece.samples[at]} - piece.samples[at - stride]) & mask);
    }
  }
  return out;
}

struct DeflateCase {
  std::string name;
  uint32_t bits;
  uint32_t planes;
  uint32_t predictor;
  ByteOrder order;
};

class DeflateTest : public testing::TestWithParam<DeflateCase> {};

// The encoder works in the order difference, pack, deflate, so the reader has to inflate, unpack
// in the file's byte order, and only then add up. Differencing acts on sample values and not on
// their bytes, which the big-endian cases depend on.
TEST_P(DeflateTest, IntegerPredictorsAreUndone) {
  const DeflateCase& c = GetParam();
  const Image image = dng_test::pattern_image(19, 35, c.planes, c.bits, c.predictor + c.bits);
  RawIfd raw = dng_test::raw_ifd_for(image, c.bits, 8);
  raw.predictor = c.predictor;
  raw.order = c.order;
  raw.tile_width = 16;
  raw.tile_length = 16;
  // Distance in pixels between a sample and the one it is predicted from: 2 for predictor 34892, 4
  // for 34893, otherwise 1. Predictor 1 also yields 1 here, but its tiles skip the differencing
  // below.
  const uint32_t stride = c.predictor == 34892 ? 2 : c.predictor == 34893 ? 4 : 1;
  // The tile is taken by value because its samples may be replaced. Overhang samples, filled with
  // 7, are differenced along with the rest, so a tile row is always a full 16 pixels.
  for (Image tile : dng_test::cut_tiles(image, 16, 16, 7)) {
    if (c.predictor != 1) tile.samples = difference_rows(tile, stride, c.bits);
    raw.pieces.push_back(dng_test::deflate_bytes(dng_test::pack_samples(tile, c.bits, c.order)));
  }
  EXPECT_EQ(read_stage1(dng_test::make_dng(raw)).words, image.samples);
}

INSTANTIATE_TEST_SUITE_P(Predictors, DeflateTest,
                         testing::Values(DeflateCase{"none16", 16, 1, 1, ByteOrder::little},
                                         DeflateCase{"horizontal16_mm", 16, 1, 2, ByteOrder::big},
                                         DeflateCase{"horizontal8_rgb", 8, 3, 2, ByteOrder::little},
                                         DeflateCase{"horizontal32", 32, 1, 2, ByteOrder::little},
                                         DeflateCase{"x2_16", 16, 1, 34892, ByteOrder::little},
                                         DeflateCase{"x4_16_mm", 16, 1, 34893, ByteOrder::big},
                                         DeflateCase{"x2_rgb", 16, 3, 34892, ByteOrder::little},
                                         DeflateCase{"none12_packed", 12, 1, 1, ByteOrder::big}),
                         [](const auto& param_info) { return param_info.param.name; });

TEST(Deflate, HorizontalPredictorPinnedBytes) {
  // 1000, 1010, 990 stored as 1000, +10, -20 in little-endian words.
  RawIfd raw;
  // Only the fields that matter are set; the six bytes below for three samples rely on the default
  // depth of 16 bits.
  raw.width = 3;
  raw.height = 1;
  raw.compression = 8;
  raw.predictor = 2;
  // The bytes are written out by hand instead of coming from difference_rows, so an error shared
  // by that helper and the reader cannot go unnoticed. 0x03E8 is 1000, 0x000A is 10 and 0xFFEC is
  // -20.
  raw.pieces = {dng_test::deflate_bytes(std::vector<uint8_t>{0xE8, 0x03, 0x0A, 0x00, 0xEC, 0xFF})};
  EXPECT_EQ(read_stage1(dng_test::make_dng(raw)).words, (std::vector<uint32_t>{1000, 1010, 990}));
}

TEST(Deflate, FloatingPointPredictorPinnedBytes) {
  // 1.0f, 2.0f (3F800000, 40000000): byte planes 3F 40 | 80 00 | 00 00 | 00 00, differenced.
  RawIfd raw = dng_test::float_raw_ifd(2, 1, 32);
  raw.compression = 8;
  raw.predictor = 3;
  // Differencing runs straight across the plane boundaries: 0x40 - 0x3F = 0x01, then 0x80 - 0x40 =
  // 0x40, then 0x00 - 0x80 = 0x80 modulo 256.
  raw.pieces = {dng_test::deflate_bytes(
      std::vector<uint8_t>{0x3F, 0x01, 0x40, 0x80, 0x00, 0x00, 0x00, 0x00})};
  EXPECT_EQ(read_stage1(dng_test::make_dng(raw)).words,
            (std::vector<uint32_t>{float_word(1.0f), float_word(2.0f)}));
}

// The floating-point predictors: each row split into byte planes, most significant first,
// then the bytes differenced `stride_pixels` pixels apart.
std::vector<uint8_t> float_predicted_rows(const std::vector<float>& values, uint32_t cols,
                                          uint32_t planes, uint32_t bits, uint32_t stride_pixels) {
  // Packing in big-endian order puts the most significant byte of each sample first, so byte b of
  // a sample belongs to plane b whatever the machine's own order.
  const std::vector<uint8_t> big = dng_test::pack_floats(values, bits, ByteOrder::big);
  const uint32_t bytes = bits / 8;
  const uint64_t samples = uint64_t{cols} * planes;
  const uint64_t row_bytes = samples * bytes;
  // In a byte plane each sample takes one byte, so this distance is the same number in bytes as in
  // samples: 6 for two pixels of three planes, at any depth.
  const uint64_t stride = uint64_t{stride_pixels} * planes;
  std::vector<uint8_t> out(big.size());
  // The row count follows from the size of the data, so the same code serves a full strip and a
  // shorter last one. The prediction starts afresh in each row.
  for (uint64_t r = 0; r * row_bytes < big.size(); ++r) {
    std::vector<uint8_t> planes_row(row_bytes);
    // Byte b of sample s moves to b * samples + s. With two samples, byte 1 of sample 1 goes from
    // offset 5 of a 32-bit row to offset 3.
    for (uint64_t s = 0; s < samples; ++s) {
      for (uint32_t b = 0; b < bytes; ++b)
        planes_row[b * samples + s] = big[r * row_bytes + s * bytes + b];
    }
    // Subtracts undifferenced bytes and wraps modulo 256; the first stride bytes of the row are
    // stored unchanged.
    for (uint64_t i = 0; i < row_bytes; ++i) {
      out[r * row_bytes + i] =
          static_cast<uint8_t>(planes_row[i] - (i >= stride ? planes_row[i - stride] : 0));
    }
  }
  return out;
}

struct FloatPredictorCase {
  uint32_t bits;
  uint32_t planes;
  uint32_t predictor;
};

class FloatPredictorTest : public testing::TestWithParam<FloatPredictorCase> {};

TEST_P(FloatPredictorTest, DecodesExactly) {
  const auto [bits, planes, predictor] = GetParam();
  const uint32_t rows = 5, cols = 9;
  std::vector<float> values;
  // Values run from -1.0 to 4.5 in steps of 0.25 and are exact even in 16 bits. The cycle of 23
  // does not line up with the 9 columns, so neighbouring rows differ.
  for (uint32_t i = 0; i < rows * cols * planes; ++i)
    values.push_back(static_cast<float>(i % 23) * 0.25f - 1.0f);
  RawIfd raw = dng_test::float_raw_ifd(cols, rows, bits);
  raw.planes = planes;
  // The photometric value has to fit the plane count: 32803 is a colour filter array with one
  // sample per pixel, 34892 is linear raw data. The same 34892 stands for a predictor or a
  // compression in other tests; the field it is put in decides.
  raw.photometric = planes == 1 ? 32803 : 34892;
  raw.compression = 8;
  raw.predictor = predictor;
  raw.rows_per_strip = 2;  // strips of 2, 2 and 1 rows
  // Must agree with the predictor written to the file: 34894 looks back 2 pixels, 34895 looks back
  // 4, and 3 looks back one.
  const uint32_t stride = predictor == 34894 ? 2 : predictor == 34895 ? 4 : 1;
  for (uint32_t top = 0; top < rows; top += 2) {
    // The last strip starts at row 4 and has min(2, 5 - 4) = 1 row, so it holds 9 * planes values.
    const uint32_t n = std::min(2u, rows - top) * cols * planes;
    const std::vector<float> strip(values.begin() + top * cols * planes,
                                   values.begin() + top * cols * planes + n);
    raw.pieces.push_back(
        dng_test::deflate_bytes(float_predicted_rows(strip, cols, planes, bits, stride)));
  }
  const Stage1 stage1 = read_stage1(dng_test::make_dng(raw));
  // Stops on a wrong count, since the loop indexes words by the length of values.
  ASSERT_EQ(stage1.words.size(), values.size());
  for (size_t i = 0; i < values.size(); ++i) EXPECT_EQ(stage1.words[i], float_word(values[i])) << i;
}

INSTANTIATE_TEST_SUITE_P(Predictors, FloatPredictorTest,
                         testing::Values(FloatPredictorCase{32, 1, 3}, FloatPredictorCase{16, 1, 3},
                                         FloatPredictorCase{24, 3, 34894},
                                         FloatPredictorCase{32, 3, 34895},
                                         FloatPredictorCase{16, 1, 34895}));

// Covers two failures with one expected code: a sound deflate stream that yields 64 of the 128
// bytes the strip needs, and bytes that are no such stream at all.
TEST(Deflate, DamagedOrShortDataIsBadFormat) {
  const Image image = dng_test::pattern_image(8, 8, 1, 16, 3);
  RawIfd raw = dng_test::raw_ifd_for(image, 16, 8);
  std::vector<uint8_t> packed = dng_test::pack_samples(image, 16, ByteOrder::little);
  packed.resize(packed.size() / 2);  // inflates to half the strip
  raw.pieces = {dng_test::deflate_bytes(packed)};
  EXPECT_EQ(read_error(dng_test::make_dng(raw)), dng_error_bad_format);
  // The low four bits of a zlib stream's first byte name the method and must be 8; in 0x5A they
  // are 10.
  raw.pieces = {std::vector<uint8_t>(40, 0x5A)};
  EXPECT_EQ(read_error(dng_test::make_dng(raw)), dng_error_bad_format);
}

// ---- Lossless JPEG -----------------------------------------------------------------------------

std::vector<uint8_t> ljpeg_tile(const Image& tile, uint32_t bits, uint32_t components,
                                bool extra_bits = false) {
  test_support::LosslessJpegOptions options;
  options.precision = static_cast<int>(bits);
  // Starts from an empty list, so the frame has exactly the components added below, with
  // identifiers counting from 1.
  options.components.clear();
  for (uint32_t k = 0; k < components; ++k) {
    options.components.push_back({static_cast<uint8_t>(k + 1), 1, 1, 0});
  }
  // One MCU takes one sample of each component, so a line of 16 single-plane samples is 8 MCUs of
  // two components, and 13 pixels of three planes are 13 MCUs of three. The samples in a line must
  // divide evenly by the components, as the division drops any remainder.
  options.mcus_per_line = static_cast<int>(tile.cols * tile.planes / components);
  options.lines = static_cast<int>(tile.rows);
  options.category16_extra_bits = extra_bits;
  std::vector<uint16_t> samples(tile.samples.begin(), tile.samples.end());
  return test_support::encode_lossless_jpeg(options, samples);
}

// A 16-bit image cut into square lossless-JPEG tiles of `side`, overhangs filled with `fill`.
RawIfd ljpeg_tiled(const Image& image, uint32_t side, uint32_t components, uint32_t fill = 0) {
  // The depth is fixed at 16 bits for both the tags and the frames. Tiles are added row by row as
  // cut_tiles returns them, which lets a test damage a chosen tile by its index.
  RawIfd raw = dng_test::raw_ifd_for(image, 16, 7);
  raw.tile_width = side;
  raw.tile_length = side;
  for (const Image& tile : dng_test::cut_tiles(image, side, side, fill)) {
    raw.pieces.push_back(ljpeg_tile(tile, 16, components));
  }
  return raw;
}

TEST(LosslessJpeg, CfaTilesWithTwoComponentFramesAndOverhang) {
  // 40 by 45 samples need 3 by 3 tiles, with 8 rows and 3 columns of overhang. The image has one
  // plane but each frame has two components, so the reader must lay the pairs out as neighbouring
  // columns.
  const Image image = dng_test::pattern_image(40, 45, 1, 16, 11);
  // 8 MCUs of two samples per line
  EXPECT_EQ(read_stage1(dng_test::make_dng(ljpeg_tiled(image, 16, 2, 0xFFFF))).words,
            image.samples);
}

TEST(LosslessJpeg, LinearRawStripsOfTwelveBits) {
  const Image image = dng_test::pattern_image(11, 13, 3, 12, 5);
  RawIfd raw = dng_test::raw_ifd_for(image, 12, 7);
  // Strips of 4, 4 and 3 rows; the frame of the last one is shorter as well, because its line
  // count comes from the strip.
  raw.rows_per_strip = 4;
  for (const Image& strip : dng_test::cut_strips(image, 4))
    raw.pieces.push_back(ljpeg_tile(strip, 12, 3));
  EXPECT_EQ(read_stage1(dng_test::make_dng(raw)).words, image.samples);
}

TEST(LosslessJpeg, OldDngVersionsCarryExtraBitsAfterCategorySixteen) {
  // 0 then 32768: a difference of category 16, which DNG 1.0 writers follow with 16 bits.
  Image image{1, 2, 1, {0, 32768}};
  RawIfd raw = dng_test::raw_ifd_for(image, 16, 7);
  // The JPEG stream is written with the extra bits, so the file has to carry the old version too.
  // Changing one without the other would leave the reader out of step after the first such
  // difference.
  raw.version = {1, 0, 0, 0};
  raw.pieces = {ljpeg_tile(image, 16, 1, true)};
  EXPECT_EQ(read_stage1(dng_test::make_dng(raw)).words, image.samples);
}

// Makes a smooth ramp that DCT coding reproduces closely. Values wrap at 256: a 24 x 40 grey image
// peaks at 147, while a 40 x 50 image of three planes reaches 295 in its last corner, stored as
// 39.
Image gradient(uint32_t rows, uint32_t cols, uint32_t planes) {
  Image image{rows, cols, planes, {}};
  for (uint32_t r = 0; r < rows; ++r) {
    for (uint32_t c = 0; c < cols; ++c) {
      for (uint32_t p = 0; p < planes; ++p) image.samples.push_back((r * 3 + c * 2 + p * 40) % 256);
    }
  }
  return image;
}

// A 12-bit sequential-DCT JPEG (SOF1) of one component whose 8 x 8 blocks are flat: each
// block is its DC coefficient alone (quantisation 1), its AC coefficients ended at once.
std::vector<uint8_t> flat_block_jpeg(const std::vector<uint16_t>& blocks, uint32_t across,
                                     uint32_t down, uint16_t restart_interval) {
  // Gives every DC size from 0 to 15 a code. The widest step between two 12-bit blocks is 4095 * 8
  // = 32760, which needs 15 bits.
  std::array<uint64_t, 17> frequencies{};
  for (int s = 0; s <= 15; ++s) frequencies[s] = 1;
  const test_support::HuffmanTable dc = test_support::HuffmanTable::optimal(frequencies);
  test_support::HuffmanTable ac;
  ac.counts[0] = 1;  // end of block, coded "0"
  ac.symbols = {0x00};
  const auto dc_codes = test_support::huffman_codes(dc);
  std::vector<uint8_t> out = {0xFF, 0xD8};
  // A segment's length field counts its own two bytes but not the marker, hence body size plus 2:
  // the 65-byte quantisation body is written with length 67.
  auto segment = [&](uint8_t marker, std::vector<uint8_t> body) {
    out.insert(out.end(),
               {0xFF, marker, uint8_t((body.size() + 2) >> 8), uint8_t(body.size() + 2)});
    out.insert(out.end(), body.begin(), body.end());
  };
  // One byte for precision and table number, set to zero below, then 64 divisors of 1, so
  // coefficients are stored without loss.
  std::vector<uint8_t> dqt(65, 1);
  dqt[0] = 0x00;
  segment(0xDB, dqt);
  // The high half of the identifier is the table class, 0 for DC and 1 for AC; both are table
  // number 0, which the scan header refers to.
  const std::pair<uint8_t, const test_support::HuffmanTable*> tables[] = {{0x00, &dc}, {0x10, &ac}};
  for (const auto& [id, table] : tables) {
    std::vector<uint8_t> body{id};
    body.insert(body.end(), table->counts.begin(), table->counts.end());
    body.insert(body.end(), table->symbols.begin(), table->symbols.end());
    segment(0xC4, body);
  }
  const uint16_t height = static_cast<uint16_t>(down * 8),
                 width = static_cast<uint16_t>(across * 8);
  segment(0xC1, {12, uint8_t(height >> 8), uint8_t(height), uint8_t(width >> 8), uint8_t(width), 1,
                 1, 0x11, 0});
  if (restart_interval) segment(0xDD, {uint8_t(restart_interval >> 8), uint8_t(restart_interval)});
  segment(0xDA, {1, 1, 0x00, 0, 63, 0});
  test_support::BitWriter bits(test_support::BitOrder::msb_first, true);
  int32_t predictor = 0;
  int restarts = 0;
  for (size_t i = 0; i < blocks.size(); ++i) {
    // The interval counts blocks, since a one-component MCU is one block. No marker is written
    // before the first block or after the last.
    if (restart_interval && i > 0 && i % restart_interval == 0) {
      // Pending bits are flushed first because a marker has to start on a byte boundary. The
      // marker number runs from 0 to 7 and starts over.
      const std::vector<uint8_t> data = bits.take(true);
      out.insert(out.end(), data.begin(), data.end());
      out.insert(out.end(), {0xFF, uint8_t(0xD0 + (restarts++ & 7))});
      // A decoder forgets its DC prediction at a restart marker, so the encoder must too, or later
      // blocks would be off by the old value.
      predictor = 0;
    }
    // Samples are shifted down by 2048, and the DC term of a flat 8 x 8 block is 8 times its
    // value. A block of 611 gives (611 - 2048) * 8 = -11496.
    const int32_t coefficient = (int32_t(blocks[i]) - 2048) * 8;
    const int32_t diff = coefficient - predictor;
    predictor = coefficient;
    // Finds the number of bits in the size of the difference: 11496 lies between 2^13 and 2^14, so
    // size is 14. A zero difference has size 0 and no bits after its code.
    int size = 0;
    while ((std::abs(diff) >> size) != 0) ++size;
    bits.put(dc_codes[size].bits, dc_codes[size].length);
    // Negative differences are stored offset by 2^size - 1, so they begin with a zero bit: -11496
    // becomes -11496 + 16383 = 4887 in 14 bits.
    if (size) bits.put(static_cast<uint32_t>(diff >= 0 ? diff : diff + (1 << size) - 1), size);
    bits.put(0, 1);  // end of block
  }
  const std::vector<uint8_t> data = bits.take(true);
  out.insert(out.end(), data.begin(), data.end());
  out.insert(out.end(), {0xFF, 0xD9});
  return out;
}

TEST(SequentialDct, TwelveBitFlatBlocksUnderTheLosslessCode) {
  // Each 16 x 8 tile is one row of two blocks; odd tiles put a restart marker between them.
  const uint32_t tiles_across = 3, tiles_down = 2;
  RawIfd raw;
  raw.width = 16 * tiles_across - 5;  // the right tiles overhang
  raw.height = 8 * tiles_down;
  raw.bits = 12;
  raw.compression = 7;
  raw.tile_width = 16;
  raw.tile_length = 8;
  std::vector<uint32_t> expected(raw.width * raw.height);
  for (uint32_t t = 0; t < tiles_across * tiles_down; ++t) {
    const std::vector<uint16_t> blocks = {uint16_t(t * 611 % 4096), uint16_t((t * 977 + 3) % 4096)};
    raw.pieces.push_back(flat_block_jpeg(blocks, 2, 1, t % 2 ? 1 : 0));
    for (uint32_t r = 0; r < 8; ++r) {
      for (uint32_t c = 0; c < 16; ++c) {
        // Tile 4 of the 3 by 2 grid starts at row 4 / 3 * 8 = 8 and column 4 % 3 * 16 = 16.
        // Columns from 43 on are left out of the expected image, though the tile still codes them.
        const uint32_t row = t / tiles_across * 8 + r, col = t % tiles_across * 16 + c;
        if (col < raw.width) expected[row * raw.width + col] = blocks[c / 8];
      }
    }
  }
  EXPECT_EQ(read_stage1(dng_test::make_dng(raw)).words, expected);
  // The four bytes are the end-of-image marker and the last two bytes of coded data.
  raw.pieces[4].resize(raw.pieces[4].size() - 4);  // its last block is gone
  EXPECT_EQ(read_error(dng_test::make_dng(raw)), dng_error_bad_format);
}

// Compression 7 covers DCT frames as well as lossless ones, so the frame itself has to decide how
// the tile is decoded. Rounding in the transform is allowed for with a difference of up to 2.
TEST(SequentialDct, EightBitBaselineUnderTheLosslessCodeMatchesItsSource) {
  const Image image = gradient(24, 40, 1);
  RawIfd raw = dng_test::raw_ifd_for(image, 8, 7);
  raw.pieces = {dng_test::encode_jpeg(image)};
  const Stage1 stage1 = read_stage1(dng_test::make_dng(raw));
  ASSERT_EQ(stage1.words.size(), image.samples.size());
  for (size_t i = 0; i < image.samples.size(); ++i) {
    ASSERT_NEAR(static_cast<int>(stage1.words[i]), static_cast<int>(image.samples[i]), 2) << i;
  }
}

TEST(LosslessJpeg, FrameOfAnotherSizeOrCutFileFails) {
  const Image image = dng_test::pattern_image(16, 16, 1, 16, 2);
  RawIfd raw = dng_test::raw_ifd_for(image, 16, 7);
  // The frame is a valid JPEG of 15 lines, while the tags still promise 16. The samples are cut to
  // match the new row count, so only the size is at odds.
  Image smaller = image;
  smaller.rows = 15;
  smaller.samples.resize(15 * 16);
  raw.pieces = {ljpeg_tile(smaller, 16, 1)};
  EXPECT_EQ(read_error(dng_test::make_dng(raw)), dng_error_bad_format);

  raw.pieces = {ljpeg_tile(image, 16, 1)};
  std::vector<uint8_t> file = dng_test::make_dng(raw);
  file.resize(file.size() - 40);  // the tile is the last thing written
  EXPECT_EQ(read_error(file), dng_error_bad_format);
}

// ---- Tiles on several threads -------------------------------------------------------------------

TEST(TileThreads, EveryThreadCountReadsTheSameImage) {
  const Image image = dng_test::pattern_image(75, 107, 1, 16, 3);
  // 7 x 5 tiles, the last column and row overhanging the image.
  const std::vector<uint8_t> file = dng_test::make_dng(ljpeg_tiled(image, 16, 1));
  // There are 35 tiles, so 64 threads also covers having more threads than work.
  for (const uint32_t threads : {1u, 2u, 8u, 64u}) {
    EXPECT_EQ(read_stage1(file, threads).words, image.samples) << threads << " threads";
  }
}

// A tile that fails late (its data cut short, found after decoding every row) and a later one
// that fails at once (no JPEG at all): the earlier tile's error is the one reported.
TEST(TileThreads, TheFirstFailingTileInTileOrderIsReported) {
  const Image image = dng_test::pattern_image(256, 256, 1, 16, 9);
  RawIfd raw = ljpeg_tiled(image, 64, 1);
  std::vector<uint8_t>& late = raw.pieces[2];
  // Removes the second half of the tile except for its last two bytes, so the stream still ends in
  // its end-of-image marker and only the coded data is short.
  late.erase(late.begin() + static_cast<std::ptrdiff_t>(late.size() / 2), late.end() - 2);
  raw.pieces[5] = std::vector<uint8_t>(64, 0x55);
  const std::vector<uint8_t> file = dng_test::make_dng(raw);
  for (const uint32_t threads : {1u, 8u}) {
    // Repeated because the order in which threads finish varies from run to run. The message is
    // compared as well as the code, since a code alone does not say which tile failed.
    for (int run = 0; run < 10; ++run) {
      try {
        read_stage1(file, threads);
        ADD_FAILURE() << "a damaged file was read";
      } catch (const dng_exception& e) {
        EXPECT_EQ(e.ErrorCode(), dng_error_bad_format);
        EXPECT_STREQ(e.what(), "Lossless JPEG data") << threads << " threads";
      }
    }
  }
}

// Cancels from its `allowed`-th check on.
class CancelAfterSniffer : public dng_abort_sniffer {
 public:
  explicit CancelAfterSniffer(int allowed) : fAllowed(allowed) {}
  void Sniff() override {
    // The count goes up before the comparison and includes checks that throw: with 4 allowed,
    // calls 1 to 4 return and the fifth and later ones cancel.
    if (++fCalls > fAllowed) ThrowUserCanceled();
  }
  int Calls() const { return fCalls; }

 private:
  int fAllowed;
  int fCalls = 0;
};

TEST(TileThreads, CancelStopsTheRead) {
  const Image image = dng_test::pattern_image(75, 107, 1, 16, 3);
  const std::vector<uint8_t> file = dng_test::make_dng(ljpeg_tiled(image, 16, 1));
  for (const uint32_t threads : {1u, 8u}) {
    // A new sniffer for each thread count, since its counter must start at zero. The limit below
    // is 5 calls for one thread and 12 for eight, well under the 35 tiles of the file.
    CancelAfterSniffer sniffer(4);
    EXPECT_EQ(read_error(file, threads, &sniffer), dng_error_user_canceled) << threads;
    // Once cancelled, no thread starts more than the tile it was about to read.
    EXPECT_LE(sniffer.Calls(), 4 + static_cast<int>(threads)) << threads;
  }
}

// ---- Lossy JPEG and JPEG XL ---------------------------------------------------------------------

TEST(LossyJpeg, RgbTilesDecodeWithinJpegRounding) {
  const Image image = gradient(40, 50, 3);
  RawIfd raw = dng_test::raw_ifd_for(image, 8, 34892);
  raw.tile_width = 32;
  raw.tile_length = 32;
  // 40 by 50 pixels make 2 by 2 tiles. The overhang is filled with mid grey, which does not reach
  // the result but does share DCT blocks with real pixels at the edge.
  for (const Image& tile : dng_test::cut_tiles(image, 32, 32, 128)) {
    raw.pieces.push_back(dng_test::encode_jpeg(tile));
  }
  const Stage1 stage1 = read_stage1(dng_test::make_dng(raw));
  EXPECT_EQ(stage1.pixel_type, ttByte);
  EXPECT_EQ(stage1.white, 255.0);
  ASSERT_EQ(stage1.words.size(), image.samples.size());
  for (size_t i = 0; i < image.samples.size(); ++i) {
    ASSERT_NEAR(static_cast<int>(stage1.words[i]), static_cast<int>(image.samples[i]), 3) << i;
  }
}

// The lossy road's tiles go to libjpeg-turbo on several threads: every count reads the same bytes.
TEST(LossyJpeg, EveryThreadCountReadsTheSameImage) {
  const Image image = gradient(75, 107, 3);
  RawIfd raw = dng_test::raw_ifd_for(image, 8, 34892);
  raw.tile_width = 16;
  raw.tile_length = 16;
  for (const Image& tile : dng_test::cut_tiles(image, 16, 16, 128)) {
    raw.pieces.push_back(dng_test::encode_jpeg(tile));
  }
  const std::vector<uint8_t> file = dng_test::make_dng(raw);
  // The one-thread result is the reference, because lossy data does not return the source exactly.
  // Checking its size first keeps empty results from agreeing with each other.
  const std::vector<uint32_t> one = read_stage1(file, 1).words;
  ASSERT_EQ(one.size(), image.samples.size());
  for (const uint32_t threads : {2u, 8u}) {
    EXPECT_EQ(read_stage1(file, threads).words, one) << threads << " threads";
  }
}

// Tiles reaching past the image are decoded straight into it, cut to it: each keeps, to the
// sample, what it decodes to as an image of its own, in colour and in grey, on any thread count.
TEST(LossyJpeg, OverhangingTilesKeepWhatEachTileDecodesTo) {
  constexpr uint32_t kTile = 32;
  for (const uint32_t planes : {3u, 1u}) {
    const Image image = gradient(75, 107, planes);
    RawIfd raw = dng_test::raw_ifd_for(image, 8, 34892);
    raw.tile_width = kTile;
    raw.tile_length = kTile;
    const std::vector<Image> tiles = dng_test::cut_tiles(image, kTile, kTile, 128);
    // Rounds up: 107 columns need (107 + 31) / 32 = 4 tiles across, and 75 rows make 3 down.
    const uint32_t across = (image.cols + kTile - 1) / kTile;
    std::vector<uint32_t> expected(image.samples.size());
    for (size_t t = 0; t < tiles.size(); ++t) {
      raw.pieces.push_back(dng_test::encode_jpeg(tiles[t]));
      // Wraps the same JPEG bytes in a file whose image is exactly one tile, so nothing overhangs
      // and the whole tile can be read back as the reference.
      RawIfd alone = dng_test::raw_ifd_for(tiles[t], 8, 34892);
      alone.tile_width = kTile;
      alone.tile_length = kTile;
      alone.pieces = {raw.pieces.back()};
      const std::vector<uint32_t> decoded = read_stage1(dng_test::make_dng(alone)).words;
      ASSERT_EQ(decoded.size(), size_t{kTile} * kTile * planes);
      const uint32_t top = static_cast<uint32_t>(t / across) * kTile;
      const uint32_t left = static_cast<uint32_t>(t % across) * kTile;
      // The limits clip the tile to the image: the bottom tiles keep rows 64 to 74 and the right
      // ones columns 96 to 106, 11 of 32 each way.
      for (uint32_t r = top; r < std::min(top + kTile, image.rows); ++r) {
        for (uint32_t c = left; c < std::min(left + kTile, image.cols); ++c) {
          for (uint32_t p = 0; p < planes; ++p) {
            // The two indexes differ in row length: the full image steps by its 107 columns, the
            // lone tile by 32 from its own corner.
            expected[(size_t{r} * image.cols + c) * planes + p] =
                decoded[(size_t{r - top} * kTile + (c - left)) * planes + p];
          }
        }
      }
    }
    const std::vector<uint8_t> file = dng_test::make_dng(raw);
    for (const uint32_t threads : {1u, 4u}) {
      EXPECT_EQ(read_stage1(file, threads).words, expected) << planes << " planes, " << threads;
    }
  }
}

// By default libjpeg only warns about image data that ends early and fills in the rest, so this
// holds the reader to reporting an error instead of returning a partly invented tile.
TEST(LossyJpeg, TruncatedTileIsBadFormat) {
  const Image image = gradient(16, 16, 1);
  RawIfd raw = dng_test::raw_ifd_for(image, 8, 34892);
  std::vector<uint8_t> jpeg = dng_test::encode_jpeg(image);
  jpeg.resize(jpeg.size() / 2);
  raw.pieces = {jpeg};
  EXPECT_EQ(read_error(dng_test::make_dng(raw)), dng_error_bad_format);
}

struct JxlCase {
  std::string name;
  uint32_t bits;
  uint32_t planes;
};

class JpegXLTest : public testing::TestWithParam<JxlCase> {};

// The comparison is exact, so the tiles have to be encoded without loss, and 12-bit samples must
// come back on their own scale, not stretched to 16 bits.
TEST_P(JpegXLTest, LosslessTilesDecodeExactly) {
  const JxlCase& c = GetParam();
  const Image image = dng_test::pattern_image(20, 30, c.planes, c.bits, c.bits);
  RawIfd raw = dng_test::raw_ifd_for(image, c.bits, 52546);
  raw.tile_width = 16;
  raw.tile_length = 16;
  for (const Image& tile : dng_test::cut_tiles(image, 16, 16, 0)) {
    raw.pieces.push_back(dng_test::encode_jxl(tile, c.bits));
  }
  EXPECT_EQ(read_stage1(dng_test::make_dng(raw)).words, image.samples);
}

INSTANTIATE_TEST_SUITE_P(Depths, JpegXLTest,
                         testing::Values(JxlCase{"grey16", 16, 1}, JxlCase{"rgb12", 12, 3},
                                         JxlCase{"grey8", 8, 1}),
                         [](const auto& param_info) { return param_info.param.name; });

TEST(JpegXL, FloatSamples) {
  const std::vector<float> values = {0.0f, 0.5f, 1.0f, 0.25f, 3.0f, 0.125f};
  RawIfd raw = dng_test::float_raw_ifd(3, 2, 32);
  raw.compression = 52546;
  // The encoder takes rows before columns, while float_raw_ifd takes columns first; both describe
  // 3 columns by 2 rows. The value 3.0 shows that samples above 1 are not clipped.
  raw.pieces = {dng_test::encode_jxl_floats(values, 2, 3, 1)};
  const Stage1 stage1 = read_stage1(dng_test::make_dng(raw));
  for (size_t i = 0; i < values.size(); ++i) EXPECT_EQ(stage1.words[i], float_word(values[i])) << i;
}

TEST(JpegXL, FrameOfAnotherWidthIsBadFormat) {
  const Image image = dng_test::pattern_image(8, 8, 1, 16, 4);
  RawIfd raw = dng_test::raw_ifd_for(image, 16, 52546);
  Image wider = dng_test::pattern_image(8, 9, 1, 16, 4);
  // The tags are made from the 8 by 8 image and only the coded frame is 9 columns wide.
  raw.pieces = {dng_test::encode_jxl(wider, 16)};
  EXPECT_EQ(read_error(dng_test::make_dng(raw)), dng_error_bad_format);
}

}  // namespace
