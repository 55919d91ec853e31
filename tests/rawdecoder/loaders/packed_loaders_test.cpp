#include "rawdecoder/loaders/packed_loaders.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <random>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rawdecoder/loaders/loader_frame.h"
#include "tests/rawdecoder/loaders/loader_test_record.h"
#include "tests/support/bit_writer.h"

namespace {

using loader_tests::kUntouchedSample;
using loader_tests::LoaderRecord;
using test_support::BitOrder;
using test_support::BitWriter;

constexpr int64_t kPackedDataOffset = 16;  // the pixel data follows 16 bytes of other content
constexpr int32_t kKeepLevel = -12345;     // black or maximum the loader must not change

struct Geometry {
  int32_t raw_width, raw_height, width, height, top_margin = 0, left_margin = 0;
};

struct LoaderCase {
  std::string name;
  LoadRawFn loader;
  Geometry frame;
  std::vector<uint8_t> data;
  std::vector<uint16_t> expected;  // cfa_pix from element 0
  int16_t order = kByteOrderIntel;
  uint32_t data_length = 0;
  uint16_t bits_per_sample = 0;
  int32_t black = kKeepLevel;  // expected afterwards
  int32_t maximum = kKeepLevel;
};

void PrintTo(const LoaderCase& c, std::ostream* os) { *os << c.name; }

std::vector<uint8_t> le_words(const std::vector<uint16_t>& words) {
  std::vector<uint8_t> bytes;
  for (uint16_t w : words) bytes.insert(bytes.end(), {uint8_t(w), uint8_t(w >> 8)});
  return bytes;
}

std::vector<uint8_t> be_words(const std::vector<uint16_t>& words) {
  std::vector<uint8_t> bytes;
  for (uint16_t w : words) bytes.insert(bytes.end(), {uint8_t(w >> 8), uint8_t(w)});
  return bytes;
}

// An MSB-first stream of `bits`-bit samples.
std::vector<uint8_t> msb_stream(const std::vector<uint16_t>& samples, int bits) {
  BitWriter writer(BitOrder::msb_first);
  for (uint16_t s : samples) writer.put(s, bits);
  return writer.take();
}

// The same stream stored as little-endian 32-bit words.
std::vector<uint8_t> le_dwords(std::vector<uint8_t> bytes) {
  bytes.resize((bytes.size() + 3) / 4 * 4);
  for (size_t i = 0; i < bytes.size(); i += 4)
    std::reverse(bytes.begin() + i, bytes.begin() + i + 4);
  return bytes;
}

// A 16-bit frame whose sample (r, c) is 0x1000 (r + 1) + 0x100 c + 1.
std::vector<uint16_t> numbered_frame(int rows, int columns) {
  std::vector<uint16_t> words;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) words.push_back(uint16_t(0x1000 * (r + 1) + 0x100 * c + 1));
  }
  return words;
}

// Masked-border rows: `image` samples, four unused words, 56 masked words of `masked`.
std::vector<uint16_t> masked_rows(const std::vector<std::vector<uint16_t>>& images,
                                  const std::vector<uint16_t>& masked) {
  std::vector<uint16_t> words;
  for (size_t r = 0; r < images.size(); ++r) {
    words.insert(words.end(), images[r].begin(), images[r].end());
    words.insert(words.end(), 4, 60000);
    words.insert(words.end(), 56, masked[r]);
  }
  return words;
}

std::vector<uint16_t> iota_samples(int count, uint16_t first) {
  std::vector<uint16_t> samples(count);
  for (int i = 0; i < count; ++i) samples[i] = uint16_t(first + i);
  return samples;
}

// Rows of 12-bit sample pairs in little-endian 24-bit groups (first sample in the high bits),
// with a pad byte after every ten samples of a row.
std::vector<uint8_t> padded_groups(const std::vector<std::vector<uint16_t>>& rows) {
  std::vector<uint8_t> bytes;
  for (const auto& row : rows) {
    for (size_t c = 0; c < row.size(); c += 2) {
      const uint32_t group = uint32_t(row[c]) << 12 | row[c + 1];
      bytes.insert(bytes.end(), {uint8_t(group), uint8_t(group >> 8), uint8_t(group >> 16)});
      if (c % 10 == 8) bytes.push_back(0xEE);
    }
  }
  return bytes;
}

// Output of a swapped-pair loader: column c of each row at c ^ 1.
std::vector<uint16_t> swapped_pairs(const std::vector<std::vector<uint16_t>>& rows) {
  std::vector<uint16_t> out;
  for (const auto& row : rows) {
    for (size_t c = 0; c < row.size(); ++c) out.push_back(row[c ^ 1]);
  }
  return out;
}

std::vector<LoaderCase> loader_cases() {
  const std::vector<uint16_t> frame_4x3 = numbered_frame(3, 4);
  const std::vector<uint16_t> twelve_bit = {0x123, 0x456, 0x789, 0xABC, 0xDEF, 0x012, 0x345, 0x678};
  const std::vector<uint8_t> twelve_bit_msb = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC,
                                               0xDE, 0xF0, 0x12, 0x34, 0x56, 0x78};
  std::vector<uint16_t> mask_100 = iota_samples(40, 0);
  mask_100.insert(mask_100.end(), 4, 60000);
  mask_100.insert(mask_100.end(), 56, 500);
  const std::vector<uint16_t> skip_row0 = iota_samples(10, 0x100),
                              skip_row1 = iota_samples(10, 0x200);
  // Two rows of 4 samples at 14 bits in one MSB-first stream: 112 bits, four little-endian words.
  const std::vector<uint16_t> fourteen_bit = {0x1234, 0x2345, 0x3456, 0x0567,
                                              0x3FFF, 0x0001, 0x2AAA, 0x1555};
  return {
      // Output row r starts at stored sample (r + top_margin) x raw_width + left_margin; the
      // data ends at the last kept sample (the last row's tail is read past the end).
      {"Unpacked16Cropped",
       load_unpacked_16bit_raw,
       {4, 3, 2, 2, 1, 1},
       le_words(std::vector<uint16_t>(frame_4x3.begin(), frame_4x3.begin() + 11)),
       {0x2101, 0x2201, 0x3101, 0x3201}},
      {"Unpacked16CroppedMM",
       load_unpacked_16bit_raw,
       {4, 3, 2, 2, 1, 1},
       be_words(frame_4x3),
       {0x2101, 0x2201, 0x3101, 0x3201},
       kByteOrderMotorola},
      {"Unpacked16WholeRows",
       load_unpacked_16bit_raw,
       {4, 3, 4, 3},
       le_words(frame_4x3),
       frame_4x3},
      {"Unpacked16BigEndianWhateverTheOrder",
       load_unpacked_16bit_be_raw,
       {4, 3, 2, 2, 1, 1},
       be_words(frame_4x3),
       {0x2101, 0x2201, 0x3101, 0x3201}},
      // Zeros two columns apart: the right one uses the already mended left one.
      {"Unpacked16ZeroFill",
       load_unpacked_16bit_zero_fill_raw,
       {7, 1, 7, 1},
       le_words({10, 20, 0, 40, 0, 60, 70}),
       {10, 20, 5, 40, 37, 60, 70}},
      {"Unpacked16ZeroFillOnlyColumnTwoAtWidthFive",
       load_unpacked_16bit_zero_fill_raw,
       {5, 1, 5, 1},
       le_words({0, 8, 0, 0, 4}),
       {0, 8, 2, 0, 4}},
      {"Unpacked16ZeroFillNothingAtWidthFour",
       load_unpacked_16bit_zero_fill_raw,
       {4, 1, 4, 1},
       le_words({0, 5, 0, 7}),
       {0, 5, 0, 7}},
      {"Unpacked16FullFrame",
       load_unpacked_16bit_full_raw,
       {4, 3, 2, 2, 1, 1},
       be_words(frame_4x3),
       frame_4x3,
       kByteOrderMotorola},
      {"Unpacked16MaskBlack",
       load_unpacked_16bit_mask_black_raw,
       {62, 2, 2, 2},
       le_words(masked_rows({{100, 101}, {200, 201}}, {64, 66})),
       {100, 101, 200, 201},
       kByteOrderIntel,
       0,
       0,
       65},
      {"Unpacked16MaskBlackWidth100",
       load_unpacked_16bit_mask_black_raw,
       {100, 1, 40, 1},
       le_words(mask_100),
       iota_samples(40, 0),
       kByteOrderIntel,
       0,
       0,
       500},
      // Rows of fewer than 61 words: nothing copied, words 4 to the end summed (26 x 112 / 56).
      {"Unpacked16MaskBlackShortRows",
       load_unpacked_16bit_mask_black_raw,
       {30, 1, 30, 1},
       le_words([] {
         std::vector<uint16_t> w(4, 60000);
         w.insert(w.end(), 26, 112);
         return w;
       }()),
       {kUntouchedSample},
       kByteOrderIntel,
       0,
       0,
       52},
      {"EightBit",
       load_eight_bit_raw,
       {4, 2, 3, 2},
       {1, 2, 3, 4, 5, 6, 7, 8},
       {1, 2, 3, 5, 6, 7},
       kByteOrderIntel,
       0,
       0,
       kKeepLevel,
       255},
      {"Packed12Rows",
       load_packed_12bit_rows_raw,
       {7, 2, 4, 2},
       {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xFF, 0xDE, 0xF0, 0x12, 0x34, 0x56, 0x78},
       twelve_bit},
      // An odd width: 36 sample bits and one dropped byte per row, no realignment.
      {"Packed12RowsOddWidth",
       load_packed_12bit_rows_raw,
       {5, 2, 3, 2},
       [] {
         BitWriter w(BitOrder::msb_first);
         for (uint32_t s : {0xABCu, 0xDEFu, 0x123u}) w.put(s, 12);
         w.put(0x5A, 8);
         for (uint32_t s : {0x456u, 0x789u, 0xFEDu}) w.put(s, 12);
         return w.take();
       }(),
       {0xABC, 0xDEF, 0x123, 0x456, 0x789, 0xFED}},
      // Stride 16 / 2 = 8 bytes: two bytes skipped after each 6-byte row.
      {"Packed12LeStride",
       load_packed_12bit_le_stride_raw,
       {4, 2, 4, 2},
       {0x21, 0x43, 0x65, 0x87, 0xA9, 0xCB, 0xEE, 0xEE, 0xFF, 0x00, 0x10, 0xFF, 0x0F, 0x00},
       {0x321, 0x654, 0x987, 0xCBA, 0x0FF, 0x100, 0xFFF, 0x000},
       kByteOrderIntel,
       16},
      {"Packed12LeStrideNoSkip",
       load_packed_12bit_le_stride_raw,
       {4, 1, 4, 1},
       {0x21, 0x43, 0x65, 0x87, 0xA9, 0xCB},
       {0x321, 0x654, 0x987, 0xCBA},
       kByteOrderIntel,
       6},
      {"Packed14LeStride",
       load_packed_14bit_le_stride_raw,
       {4, 1, 4, 1},
       {0x34, 0x52, 0xD1, 0x68, 0x45, 0x9F, 0x15},
       {0x1234, 0x2345, 0x3456, 0x0567},
       kByteOrderIntel,
       7},
      // An odd raw width: the last column of each row is not written.
      {"Packed12Le",
       load_packed_12bit_le_raw,
       {3, 2, 3, 2},
       {0x21, 0x43, 0x65, 0x99, 0xBC, 0xEA, 0x0D, 0x77},
       {0x321, 0x654, kUntouchedSample, 0xABC, 0x0DE, kUntouchedSample}},
      // A row boundary in the middle of a word: the stream runs on.
      {"Packed12DwordLe",
       load_packed_12bit_dword_le_raw,
       {4, 2, 4, 2},
       le_dwords(twelve_bit_msb),
       twelve_bit},
      {"Packed12DwordLeStoredFrameAtImageStride",
       load_packed_12bit_dword_le_raw_raw,
       {4, 2, 3, 2},
       le_dwords(twelve_bit_msb),
       {0x123, 0x456, 0x789, 0xDEF, 0x012, 0x345, 0x678}},
      {"Packed12DwordBe", load_packed_12bit_dword_be_raw, {4, 2, 4, 2}, twelve_bit_msb, twelve_bit},
      {"Packed14DwordLe",
       load_packed_14bit_dword_le_raw,
       {4, 2, 4, 2},
       le_dwords(msb_stream(fourteen_bit, 14)),
       fourteen_bit},
      {"Packed12Groups24Swapped",
       load_packed_12bit_24le_swapped_raw,
       {4, 1, 4, 1},
       {0x56, 0x34, 0x12, 0xBC, 0x9A, 0x78},
       {0x456, 0x123, 0xABC, 0x789}},
      // An odd width: a row's last sample has no partner column and is dropped.
      {"Packed12Groups24SwappedOddWidth",
       load_packed_12bit_24le_swapped_raw,
       {3, 2, 3, 2},
       {0x22, 0x12, 0x11, 0x44, 0x34, 0x33, 0x66, 0x56, 0x55},
       {0x222, 0x111, kUntouchedSample, 0x555, 0x444, kUntouchedSample}},
      {"Packed12Groups24SwappedByteReads",
       load_packed_12bit_24le_swapped_fgetc_raw,
       {4, 1, 4, 1},
       {0x56, 0x34, 0x12, 0xBC, 0x9A, 0x78},
       {0x456, 0x123, 0xABC, 0x789}},
      {"Packed24SwappedSkipPadEveryTen",
       load_packed_24le_swapped_skip_raw,
       {10, 2, 10, 2},
       padded_groups({skip_row0, skip_row1}),
       swapped_pairs({skip_row0, skip_row1}),
       kByteOrderIntel,
       0,
       12},
      // 10-bit rows of 20 bits: each row end hands the row's 4 odd bits back to the stream.
      {"Packed24SwappedSkipRowRealign",
       load_packed_24le_swapped_skip_raw,
       {2, 2, 2, 2},
       {0xEF, 0xCD, 0xAB, 0x56, 0x34, 0x12},
       {0x0DE, 0x2AF, 0x123, 0x3BC},
       kByteOrderIntel,
       0,
       10},
      // Ten samples in 16 bytes: five 3-byte pairs and a pad byte.
      {"OlympusE300",
       load_olympus_e300_raw,
       {12, 1, 12, 1},
       {0x21, 0x43, 0x65, 0x21, 0x43, 0x65, 0x21, 0x43, 0x65, 0x21, 0x43, 0x65, 0x21, 0x43, 0x65,
        0xEE, 0xBC, 0xEA, 0x0D},
       {0x321, 0x654, 0x321, 0x654, 0x321, 0x654, 0x321, 0x654, 0x321, 0x654, 0xABC, 0x0DE}},
      // Zeros: column 1 from column 3, inner columns from both neighbours, the last ones from
      // the left neighbour; neighbours are the unmended values, and a value whose 16 bits are
      // not all zero is kept even when its low 12 bits are.
      {"OlympusE300ZeroFill",
       load_olympus_e300_zero_fill_raw,
       {8, 1, 8, 1},
       {0x64, 0x00, 0x00, 0x00, 0x50, 0x01, 0x00, 0x00, 0x07, 0x20, 0x00, 0x00},
       {0x064, 0x015, 0x000, 0x015, 0x010, 0x070, 0x020, 0x070}},
  };
}

// A record reading `data` at kPackedDataOffset, with a CFA buffer of `capacity` samples.
struct CaseRecord {
  CaseRecord(const LoaderCase& c, std::vector<uint8_t> data, int64_t capacity = -1)
      : record([&] {
          std::vector<uint8_t> bytes(kPackedDataOffset, 0xA5);
          bytes.insert(bytes.end(), data.begin(), data.end());
          return bytes;
        }()) {
    const Geometry& g = c.frame;
    const int64_t room = int64_t(std::max(g.width, g.raw_width)) * std::max(g.height, g.raw_height);
    record.set_frame(g.width, g.height, capacity >= 0 ? capacity : room, kUntouchedSample);
    _QVImageInfo* info = record.get();
    info->geometry.raw_width = g.raw_width;
    info->geometry.raw_height = g.raw_height;
    info->geometry.top_margin = g.top_margin;
    info->geometry.left_margin = g.left_margin;
    info->order = c.order;
    info->data_offset = kPackedDataOffset;
    info->data_length = c.data_length;
    info->bits_per_sample = c.bits_per_sample;
    info->levels.black = kKeepLevel;
    info->levels.maximum = kKeepLevel;
  }
  bool untouched() const {
    return std::all_of(record.cfa().begin(), record.cfa().end(),
                       [](uint16_t s) { return s == kUntouchedSample; });
  }
  LoaderRecord record;
};

class PackedLoader : public testing::TestWithParam<LoaderCase> {};

TEST_P(PackedLoader, DecodesTheFrame) {
  const LoaderCase& c = GetParam();
  CaseRecord r(c, c.data);
  c.loader(r.record.get());
  EXPECT_EQ(r.record->error_code, 0);
  const std::vector<uint16_t>& cfa = r.record.cfa();
  ASSERT_GE(cfa.size(), c.expected.size());
  EXPECT_EQ(std::vector<uint16_t>(cfa.begin(), cfa.begin() + c.expected.size()), c.expected);
  EXPECT_EQ(r.record->levels.black, c.black);
  EXPECT_EQ(r.record->levels.maximum, c.maximum);
}

TEST_P(PackedLoader, RefusesAFileThatEndsBeforeItsData) {
  const LoaderCase& c = GetParam();
  CaseRecord r(c, std::vector<uint8_t>(c.data.begin(), c.data.begin() + c.data.size() / 2));
  c.loader(r.record.get());
  EXPECT_EQ(r.record->error_code, kLoaderDataError);
  EXPECT_TRUE(r.untouched());
  EXPECT_EQ(r.record->levels.black, kKeepLevel);
  EXPECT_EQ(r.record->levels.maximum, kKeepLevel);
}

TEST_P(PackedLoader, RefusesAnOutputBufferTooSmall) {
  const LoaderCase& c = GetParam();
  const auto last_written = std::find_if(c.expected.rbegin(), c.expected.rend(),
                                         [](uint16_t s) { return s != kUntouchedSample; });
  if (last_written == c.expected.rend()) GTEST_SKIP() << "writes no samples";
  // Room for every sample but the last one written.
  CaseRecord r(c, c.data, c.expected.rend() - last_written - 1);
  c.loader(r.record.get());
  EXPECT_EQ(r.record->error_code, kLoaderOutputTooSmall);
  EXPECT_TRUE(r.untouched());
}

TEST_P(PackedLoader, StopsBeforeTheFirstRowWhenCancelled) {
  const LoaderCase& c = GetParam();
  CaseRecord r(c, c.data);
  request_cancel_loading(r.record.get());
  c.loader(r.record.get());
  EXPECT_EQ(r.record->error_code, kLoaderCancelled);
  EXPECT_TRUE(r.untouched());
}

INSTANTIATE_TEST_SUITE_P(Table, PackedLoader, testing::ValuesIn(loader_cases()),
                         [](const auto& param_info) { return param_info.param.name; });

// Hostile geometry and levels are refused before anything is read or written.
struct PackedRefusedCase {
  std::string name;
  LoadRawFn loader;
  Geometry frame;
  uint32_t data_length = 0;
  uint16_t bits_per_sample = 12;
};

void PrintTo(const PackedRefusedCase& c, std::ostream* os) { *os << c.name; }

class PackedLoaderRefuses : public testing::TestWithParam<PackedRefusedCase> {};

TEST_P(PackedLoaderRefuses, WithADataError) {
  const PackedRefusedCase& c = GetParam();
  LoaderCase frame{c.name, c.loader, c.frame, {}, {}};
  frame.data_length = c.data_length;
  frame.bits_per_sample = c.bits_per_sample;
  CaseRecord r(frame, std::vector<uint8_t>(4096, 0x5A), 64);
  c.loader(r.record.get());
  EXPECT_EQ(r.record->error_code, kLoaderDataError);
  EXPECT_TRUE(r.untouched());
}

INSTANTIATE_TEST_SUITE_P(
    Table, PackedLoaderRefuses,
    testing::ValuesIn(std::vector<PackedRefusedCase>{
        {"NegativeWidth", load_unpacked_16bit_raw, {4, 2, -4, 2}},
        {"NegativeMargin", load_unpacked_16bit_raw, {4, 2, 2, 2, -1, 0}},
        {"HugeRawHeight", load_unpacked_16bit_full_raw, {4, 0x7FFFFFFF, 4, 2}},
        // Copying `width` words out of a row buffer of raw_width words would over-read it.
        {"ImageWiderThanStoredRows16", load_unpacked_16bit_raw, {4, 2, 6, 2}},
        {"ImageWiderThanStoredRows8", load_eight_bit_raw, {4, 2, 6, 2}},
        {"ImageWiderThanStoredRowsE300", load_olympus_e300_raw, {4, 2, 6, 2}},
        // A stride shorter than a packed row would step back and decode rows again.
        {"StrideShorterThanRow", load_packed_12bit_le_stride_raw, {8, 2, 8, 2}, 2 * 11},
        {"NoDataLengthForStride", load_packed_14bit_le_stride_raw, {8, 2, 8, 2}, 0},
        {"ZeroBitSamples", load_packed_24le_swapped_skip_raw, {4, 2, 4, 2}, 0, 0},
        {"SamplesWiderThanSixteenBits", load_packed_24le_swapped_skip_raw, {4, 2, 4, 2}, 0, 17},
    }),
    [](const auto& param_info) { return param_info.param.name; });

// Exactly the words the samples come from are enough; one byte fewer is a data error.
TEST(PackedLoader, NeedsEveryWordItsSamplesComeFrom) {
  const LoaderCase c{"",
                     load_packed_12bit_dword_le_raw,
                     {3, 1, 3, 1},
                     {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
                     {}};
  CaseRecord whole(c, c.data);
  c.loader(whole.record.get());
  EXPECT_EQ(whole.record->error_code, 0);
  CaseRecord short_by_one(c, std::vector<uint8_t>(7, 0));
  c.loader(short_by_one.record.get());
  EXPECT_EQ(short_by_one.record->error_code, kLoaderDataError);
}

// Frames larger than the record reader's 128 KiB block decode seamlessly across blocks.
TEST(PackedLoader, StreamsRunAcrossReaderBlocks) {
  constexpr int kWidth = 1000, kHeight = 200;  // 300000 bytes of 12-bit samples
  std::mt19937 random(7);
  std::vector<uint16_t> samples(kWidth * kHeight);
  for (uint16_t& s : samples) s = uint16_t(random() & 0xFFF);
  const std::vector<uint8_t> stream = msb_stream(samples, 12);
  for (const LoaderCase& c :
       {LoaderCase{
            "", load_packed_12bit_rows_raw, {1500, kHeight, kWidth, kHeight}, stream, samples},
        LoaderCase{"",
                   load_packed_12bit_dword_le_raw,
                   {kWidth, kHeight, kWidth, kHeight},
                   le_dwords(stream),
                   samples},
        LoaderCase{"",
                   load_packed_12bit_dword_be_raw,
                   {kWidth, kHeight, kWidth, kHeight},
                   stream,
                   samples}}) {
    CaseRecord r(c, c.data);
    c.loader(r.record.get());
    EXPECT_EQ(r.record->error_code, 0);
    EXPECT_TRUE(std::equal(samples.begin(), samples.end(), r.record.cfa().begin()));
  }
}

// Bytes whose second page cannot be read until the first read of it, which requests a stop:
// the request arrives while a loader is inside the row that starts on that page.
class CancellingBytes {
 public:
  // `head` ends the first page; `tail` starts the second.
  CancellingBytes(const std::vector<uint8_t>& head, const std::vector<uint8_t>& tail,
                  _QVImageInfo* info)
      : page_(static_cast<size_t>(sysconf(_SC_PAGESIZE))) {
    void* pages =
        mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED) return;
    pages_ = static_cast<uint8_t*>(pages);
    std::copy(head.begin(), head.end(), pages_ + page_ - head.size());
    std::copy(tail.begin(), tail.end(), pages_ + page_);
    bytes_ = {pages_ + page_ - head.size(), head.size() + tail.size()};
    active_ = this;
    info_ = info;
    struct sigaction trap {};
    trap.sa_sigaction = on_fault;
    trap.sa_flags = SA_SIGINFO;
    sigemptyset(&trap.sa_mask);
    sigaction(SIGSEGV, &trap, &previous_);
    mprotect(pages_ + page_, page_, PROT_NONE);
  }
  ~CancellingBytes() {
    if (!pages_) return;
    sigaction(SIGSEGV, &previous_, nullptr);
    active_ = nullptr;
    munmap(pages_, 2 * page_);
  }
  CancellingBytes(const CancellingBytes&) = delete;
  CancellingBytes& operator=(const CancellingBytes&) = delete;

  std::span<const uint8_t> bytes() const { return bytes_; }
  bool trapped() const { return trapped_; }

 private:
  static void on_fault(int, siginfo_t* fault, void*) {
    CancellingBytes* self = active_;
    const auto* at = static_cast<const uint8_t*>(fault->si_addr);
    if (!self || at < self->pages_ + self->page_ || at >= self->pages_ + 2 * self->page_) {
      std::abort();  // a fault of anything else
    }
    request_cancel_loading(self->info_);
    self->trapped_ = true;
    mprotect(self->pages_ + self->page_, self->page_, PROT_READ);
  }

  static inline CancellingBytes* active_ = nullptr;
  size_t page_;
  uint8_t* pages_ = nullptr;
  std::span<const uint8_t> bytes_;
  _QVImageInfo* info_ = nullptr;
  struct sigaction previous_ {};
  volatile bool trapped_ = false;
};

TEST(PackedLoader, CancelInsideARowKeepsThatRowAndStopsBeforeTheNext) {
  const LoaderCase c{"", load_unpacked_16bit_full_raw, {2, 3, 2, 3}, {}, {}};
  CaseRecord r(c, {});
  CancellingBytes bytes(le_words({1, 2}), le_words({3, 4, 5, 6}), r.record.get());
  ASSERT_FALSE(bytes.bytes().empty());
  r.record->data_offset = 0;
  r.record->file_bytes = bytes.bytes().data();
  r.record->file_bytes_size = bytes.bytes().size();
  c.loader(r.record.get());
  EXPECT_TRUE(bytes.trapped());
  EXPECT_EQ(r.record->error_code, kLoaderCancelled);
  EXPECT_EQ(std::vector<uint16_t>(r.record.cfa().begin(), r.record.cfa().begin() + 6),
            (std::vector<uint16_t>{1, 2, 3, 4, kUntouchedSample, kUntouchedSample}));
}

}  // namespace
