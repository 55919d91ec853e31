/*
 * Exercises the small parsers that identification relies on, with input built in memory byte by
 * byte. The curve tests lend bytes to a record, set the offset, length and byte order, and then
 * check both the table and the maximum level that the reader leaves behind. The difference block
 * tests check the decoded values, the result code and where the reader stops. The head tests look
 * for four-byte markers and check which container is chosen when several signatures could match.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "platform/codec/byte_reader.h"
#include "rawdecoder/identify/container_detection.h"
#include "rawdecoder/record/curve_table.h"
#include "rawdecoder/record/image_info.h"
#include "rawdecoder/record/kodak_difference_block.h"
#include "tests/rawdecoder/record_fixture.h"

namespace {

// A new fixture object is made for each test, so levels and offsets set by one test never reach
// another.
class SmallReaders : public ::testing::Test {
 protected:
  DefaultedRecord record_;
  // Refers into record_, so it has to stay declared after it: members are initialised in order of
  // declaration.
  _QVImageInfo& info_ = record_.info;
};

// Little-endian 16-bit values after `lead` filler bytes.
std::vector<uint8_t> le_words(size_t lead, const std::vector<uint16_t>& words) {
  // The filler is not zero, so a read from the wrong offset gives 0xEEEE and not a plausible 0.
  std::vector<uint8_t> bytes(lead, 0xEE);
  for (uint16_t w : words) {
    bytes.push_back(static_cast<uint8_t>(w));
    bytes.push_back(static_cast<uint8_t>(w >> 8));
  }
  return bytes;
}

TEST_F(SmallReaders, CurveWithoutStoredCurveIsIdentity) {
  const std::vector<uint8_t> file = {1, 2, 3};
  lend_file_bytes(&info_, file);
  // A value that the reader must replace: with the identity curve the maximum becomes 4095, the
  // last entry.
  info_.levels.maximum = 77;
  // Left uninitialised, so the check below also relies on the reader filling the whole table.
  uint16_t curve[kCurveTableSize];
  read_curve_table(curve, &info_);
  for (int i = 0; i < kCurveTableSize; ++i) ASSERT_EQ(curve[i], i);
  EXPECT_EQ(info_.levels.maximum, 4095);
}

// A stored curve shorter than the table repeats its last value, which becomes the maximum; a
// curve reaching past the end of the file reads zeroes there.
TEST_F(SmallReaders, ShortCurveRepeatsItsLastValueAsMaximum) {
  std::vector<uint16_t> ramp(1000);
  // Runs from 0 to 999 * 3800 / 999 = 3800, short of 4095, so a maximum taken from the curve
  // differs from the identity's. Entry 500 is 1900000 / 999, cut to 1901.
  for (int i = 0; i < 1000; ++i) ramp[i] = static_cast<uint16_t>(i * 3800 / 999);
  const struct {
    const char* name;
    std::vector<uint16_t> stored;
    uint32_t length;
    std::vector<std::pair<int, uint16_t>> expected;
    int32_t maximum;
  } cases[] = {
      {"ramp",
       ramp,
       1000,
       {{0, 0}, {500, ramp[500]}, {999, 3800}, {1000, 3800}, {4095, 3800}},
       3800},
      {"past_the_end", {100, 200}, 3, {{0, 100}, {1, 200}, {2, 0}, {4095, 0}}, 0},
  };
  // The cases share one record, so each sets the order, offset and length again. The maximum of
  // 3800 left by the ramp must fall to 0 in the second case, where the third value lies past the
  // file and is the one repeated.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> file = le_words(10, c.stored);
    lend_file_bytes(&info_, file);
    info_.order = kByteOrderIntel;
    // Equal to the filler length given to le_words above; the two must change together.
    info_.curve_offset = 10;
    info_.curve_length = c.length;
    uint16_t curve[kCurveTableSize];
    read_curve_table(curve, &info_);
    for (const auto& [index, value] : c.expected) EXPECT_EQ(curve[index], value) << index;
    EXPECT_EQ(info_.levels.maximum, c.maximum);
  }
}

TEST_F(SmallReaders, FullCurveKeepsMaximumAndHonoursByteOrder) {
  std::vector<uint8_t> bytes;
  for (int i = 0; i < 5000; ++i) {  // more values than the table holds: only 4096 are read
    bytes.push_back(static_cast<uint8_t>(i >> 8));
    bytes.push_back(static_cast<uint8_t>(i));
  }
  lend_file_bytes(&info_, bytes);
  info_.order = kByteOrderMotorola;
  // Skips the first value, so entry i holds i + 1: entry 0 is 1 and entry 4095 is 4096. Read in
  // the wrong byte order, entry 0 would be 256. As the stored values fill the table, nothing is
  // repeated and the maximum stays 1234.
  info_.curve_offset = 2;
  info_.curve_length = 5000;
  info_.levels.maximum = 1234;
  uint16_t curve[kCurveTableSize];
  read_curve_table(curve, &info_);
  EXPECT_EQ(curve[0], 1);
  EXPECT_EQ(curve[4095], 4096);
  EXPECT_EQ(info_.levels.maximum, 1234);
}

// One block and its outcome. The result is 0 for difference coding and 1 for packed data; values
// holds the count after rounding up, and end_position is the reader's offset after the block.
struct DifferenceCase {
  const char* name;
  int count;
  std::vector<uint8_t> bytes;
  int result;
  std::vector<int16_t> values;
  long end_position;
};

// Uses WithParamInterface because SmallReaders already derives from testing::Test; TestWithParam
// would bring in a second copy of that base.
class KodakDifferenceBlock : public SmallReaders,
                             public ::testing::WithParamInterface<DifferenceCase> {};

TEST_P(KodakDifferenceBlock, DecodesValuesAndLeavesReaderAfterBlock) {
  const DifferenceCase& c = GetParam();
  std::vector<uint8_t> bytes = c.bytes;
  // Non-zero data after the block, so that reading too far shows in the values or in the final
  // position.
  bytes.resize(bytes.size() + 16, 0x77);  // data after the block
  ByteReader in(bytes.data(), bytes.size(), kByteOrderIntel);
  int16_t out[kKodakBlockMaxValues];
  // Marks untouched entries, so that a write past the rounded count can be seen.
  std::fill(out, out + kKodakBlockMaxValues, 999);
  EXPECT_EQ(decode_kodak_difference_block(out, c.count, in), c.result);
  for (size_t i = 0; i < c.values.size(); ++i) EXPECT_EQ(out[i], c.values[i]) << "value " << i;
  EXPECT_EQ(out[c.values.size()], 999) << "nothing is written past the rounded count";
  EXPECT_EQ(in.position(), uint64_t(c.end_position));
}

// In "signs", 0x15 is 00010101 and bits are taken from the low end: 101, then 010. A clear top bit
// means negative, so 2 becomes 2 - 7 = -5. The values are plain differences, not running sums. In
// "packed", the little-endian words are 0xA0D1, 0xB002, 0xC003, 0xD004, 0xE005 and 0xF006: the top
// digits of alternate words form 0xACE and 0xBDF, and the low 12 bits give the other six values.
INSTANTIATE_TEST_SUITE_P(
    Blocks, KodakDifferenceBlock,
    ::testing::Values(
        // Count 6 rounds to 8 values: 4 length bytes, no leading word.
        DifferenceCase{"count_six", 6, {0, 0, 0, 0}, 0, {0, 0, 0, 0, 0, 0, 0, 0}, 4},
        // Count 4: 2 length bytes, then one 16-bit word starts the bit buffer.
        DifferenceCase{"count_four", 4, {0, 0, 0, 0}, 0, {0, 0, 0, 0}, 4},
        // Lengths 3 and 3; bits 101 give 5, bits 010 give 2 - 7.
        DifferenceCase{"signs", 4, {0x33, 0x00, 0x00, 0x15}, 0, {5, -5, 0, 0}, 4},
        // A 12-bit length (byte 0x0C) is still difference coded; the refill takes two
        // big-endian words.
        DifferenceCase{"refill",
                       8,
                       {0x0C, 0, 0, 0, 0x8A, 0xBC, 0x00, 0x00},
                       0,
                       {0xABC, 0, 0, 0, 0, 0, 0, 0},
                       8},
        // A length of 13 (byte 0xD1) means packed 12-bit data read from the block's start.
        DifferenceCase{"packed",
                       8,
                       {0xD1, 0xA0, 0x02, 0xB0, 0x03, 0xC0, 0x04, 0xD0, 0x05, 0xE0, 0x06, 0xF0},
                       1,
                       {0xACE, 0xBDF, 0x0D1, 0x002, 0x003, 0x004, 0x005, 0x006},
                       12}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(SmallReaders, DifferenceBlockPastEndOfFileReadsZeroes) {
  const uint8_t file[] = {0x0C};
  ByteReader in(file, sizeof file, kByteOrderIntel);
  int16_t out[kKodakBlockMaxValues];
  // The output holds kKodakBlockMaxValues entries, so without the clamp a count of 5000 would
  // write far beyond it.
  EXPECT_EQ(decode_kodak_difference_block(out, 5000, in), 0) << "count is clamped to 768";
  EXPECT_EQ(out[0], -4095);  // length 12 over zero bits: a negative value
  EXPECT_EQ(out[767], 0);
}

TEST(HeadMarker, FindsFirstOccurrenceWithinTheHead) {
  uint8_t head[kHeadSize] = {};
  std::memcpy(head + 8, "IIII", 4);
  EXPECT_EQ(find_head_marker(head, "IIII"), 8);
  EXPECT_EQ(find_head_marker(head, "MMMM"), -1);
  std::memcpy(head + 28, "MMMM", 4);
  EXPECT_EQ(find_head_marker(head, "MMMM"), 28);
  // Four bytes longer than the head, so the marker at 29 to 32 lies inside the array and the
  // search limit alone decides. The marker at 28 above is the last that fits.
  uint8_t late[kHeadSize + 4] = {};
  std::memcpy(late + 29, "IIII", 4);
  EXPECT_EQ(find_head_marker(late, "IIII"), -1) << "a marker starting at 29 is outside the head";
}

struct ContainerCase {
  const char* name;
  std::vector<std::pair<int, std::string>> bytes;  // (offset, text)
  RawContainer container;
  int marker_offset;
};

class ContainerDetection : public ::testing::TestWithParam<ContainerCase> {};

// Text is laid over a zeroed head, and the order is built from the first two bytes, high byte
// first, so "II" gives 0x4949.
TEST_P(ContainerDetection, ChoosesTheReaderByTheHead) {
  uint8_t head[kHeadSize] = {};
  for (const auto& [offset, text] : GetParam().bytes) {
    std::memcpy(head + offset, text.data(), text.size());
  }
  const int16_t order = static_cast<int16_t>(head[0] << 8 | head[1]);
  const ContainerMatch match = detect_container(head, order);
  EXPECT_EQ(match.container, GetParam().container);
  EXPECT_EQ(match.marker_offset, GetParam().marker_offset);
}

using namespace std::string_literals;
// The s suffix keeps embedded zero bytes: without it "MM\0*" would shrink to "MM". Several heads
// match more than one signature and fix the precedence: Phase One markers and the CR3 brand win
// over a TIFF byte order, and MMMM wins over an IIII that stands earlier.
INSTANTIATE_TEST_SUITE_P(
    Heads, ContainerDetection,
    ::testing::Values(
        ContainerCase{"tiff_ii", {{0, "II*\0"s}}, RawContainer::kTiff, 0},
        ContainerCase{"tiff_mm", {{0, "MM\0*"s}}, RawContainer::kTiff, 0},
        ContainerCase{
            "phase_one_after_tiff", {{0, "II*\0"s}, {8, "IIII"}}, RawContainer::kPhaseOne, 8},
        ContainerCase{
            "mmmm_beats_earlier_iiii", {{4, "IIII"}, {20, "MMMM"}}, RawContainer::kPhaseOne, 20},
        ContainerCase{
            "cr3_even_with_tiff_order", {{0, "II"}, {4, "ftypcrx "}}, RawContainer::kCanonCr3, 0},
        ContainerCase{"ciff", {{0, "II"}, {6, "HEAPCCDR"}}, RawContainer::kCanonCiff, 0},
        ContainerCase{
            "exif_jpeg", {{0, "\xFF\xD8\xFF\xE1"}, {6, "Exif"}}, RawContainer::kExifJpeg, 0},
        ContainerCase{"bmq", {{0, "BM"}, {26, "\x01"}, {28, "\x10"}}, RawContainer::kBmq, 0},
        ContainerCase{"bm_without_signature_is_by_size", {{0, "BM"}}, RawContainer::kBySize, 0},
        ContainerCase{"nucore", {{0, "BR"}}, RawContainer::kNucore, 0},
        ContainerCase{"contax", {{25, "ARECOYK"}}, RawContainer::kContax, 0},
        ContainerCase{"logitech", {{0, "PXN\0"s}}, RawContainer::kLogitech, 0},
        ContainerCase{"raf", {{0, "FUJIFILM"}}, RawContainer::kFujiRaf, 0},
        ContainerCase{"text_header", {{0, "DSC-Image"}}, RawContainer::kTextHeader, 0},
        ContainerCase{"sinar_ia", {{0, "PWAD"}}, RawContainer::kSinarIa, 0},
        ContainerCase{"mrw", {{0, "\0MRM"s}}, RawContainer::kMinoltaMrw, 0},
        ContainerCase{"x3f", {{0, "FOVb"}}, RawContainer::kSigmaX3f, 0},
        ContainerCase{"anything_else", {{0, "garbage"}}, RawContainer::kBySize, 0}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
