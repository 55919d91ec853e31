// The CRW loader's choices and refusals on small made-up files: the low-bit test, frames it
// cannot decode, and the black level measured on the masked columns.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "rawdecoder/loaders/canon_crw_loaders.h"
#include "rawdecoder/loaders/loader_frame.h"
#include "tests/rawdecoder/loaders/loader_test_record.h"
#include "tests/support/bit_writer.h"

namespace {

using loader_tests::LoaderRecord;

constexpr size_t kCodedDataStart = 540;
constexpr size_t kLowBitsStart = 26;

// `tail` repeated after the container's 540 bytes.
std::vector<uint8_t> file_with(std::vector<uint8_t> tail, size_t repeats) {
  std::vector<uint8_t> bytes(kCodedDataStart, 0x11);
  for (size_t i = 0; i < repeats; ++i) bytes.insert(bytes.end(), tail.begin(), tail.end());
  return bytes;
}

struct CrwLoaderCase {
  const char* name;
  std::vector<uint8_t> bytes;
  int32_t raw_width;
  int32_t table;
  int32_t error_code;
  int32_t maximum;
};

TEST(CanonCrwLoader, LowBitTestAndRefusals) {
  const std::vector<uint8_t> stuffed = file_with({0xFF, 0x00}, 4096);
  const std::vector<uint8_t> plain = file_with({0x00}, 8192);
  for (const CrwLoaderCase& c : {
           // Stuffed data from byte 540 have no low bits: ten-bit samples.
           CrwLoaderCase{"stuffed", stuffed, 16, 0, 0, 1023},
           // Without any 0xFF the file has low bits and keeps its white level.
           CrwLoaderCase{"no 0xFF", plain, 16, 1, 0, 4095},
           CrwLoaderCase{"width not a multiple of 8", plain, 12, 0, status_code(kLoaderDataError),
                         4095},
           CrwLoaderCase{"no table set", plain, 16, -1, status_code(kLoaderDataError), 4095},
       }) {
    LoaderRecord record(c.bytes);
    record.set_frame(c.raw_width, 8);
    record->canon.canon_crw_table = c.table;
    record->levels.maximum = 4095;
    load_canon_crw_raw(record.get());
    EXPECT_EQ(record->error_code, c.error_code) << c.name;
    EXPECT_EQ(record->levels.maximum, c.maximum) << c.name;
  }
}

// A frame of 16 x 8 samples whose columns 0 to 9 are masked. Each 64-sample block codes a
// zero DC (table set 0's first-tree code 11110) and ends (other-tree code 111111011), so every
// high part stays at the row start level 512 and a sample is 2048 plus its two low bits. The
// masked samples' low bits are 1 in columns 0 to 8 and 0 in column 9: a mean of 2048.9.
TEST(CanonCrwLoader, BlackIsTheMaskedMeanRounded) {
  constexpr int32_t kFrameWidth = 16, kFrameHeight = 8, kMaskedColumns = 10;
  // Low bits, four samples a byte from bit 0: columns 0-7 at 1, column 8 at 1, the rest 0.
  constexpr uint8_t kRowLowBits[] = {0x55, 0x55, 0x01, 0x00};
  std::vector<uint8_t> bytes(kLowBitsStart, 0);
  for (int row = 0; row < kFrameHeight; ++row)
    bytes.insert(bytes.end(), std::begin(kRowLowBits), std::end(kRowLowBits));
  bytes.resize(kCodedDataStart + size_t(kFrameWidth * kFrameHeight / 4), 0);
  test_support::BitWriter bits;
  for (int block = 0; block < kFrameWidth * kFrameHeight / 64; ++block) {
    bits.put(0b11110, 5);
    bits.put(0b111111011, 9);
  }
  const std::vector<uint8_t> coded = bits.take();
  bytes.insert(bytes.end(), coded.begin(), coded.end());
  bytes.resize(bytes.size() + 16, 0);  // the bit reader looks ahead

  LoaderRecord record(bytes);
  record.set_frame(kFrameWidth - kMaskedColumns, kFrameHeight);
  record->geometry.raw_width = kFrameWidth;
  record->geometry.left_margin = kMaskedColumns;
  record->canon.canon_crw_table = 0;
  record->levels.maximum = 4095;
  load_canon_crw_raw(record.get());
  ASSERT_EQ(record->error_code, 0);
  EXPECT_EQ(record.cfa()[0], 2048);
  EXPECT_EQ(record->levels.black, 2049);
}

// Table set 0's other-tree codes leave the patterns from 1111111111111011 up unused. A block
// that meets one ends after the fourteen bits the tree reads before its branch runs out, and
// the next block decodes from the bit after them: here a DC of +10 (first-tree code 00 for a
// four-bit value, then 1010) closed by the end-of-block code. A frame of 16 x 8 samples: two
// blocks, each row starting again from level 512.
TEST(CanonCrwLoader, AnUnusedCodeEndsTheBlockAfterTheBitsTheTreeReads) {
  test_support::BitWriter bits(test_support::BitOrder::msb_first, true);
  bits.put(0b11110, 5);            // first block: zero DC
  bits.put(0b11111111111111, 14);  // no other-tree code starts so
  bits.put(0b00, 2);               // second block: a DC of four bits
  bits.put(0b1010, 4);
  bits.put(0b111111011, 9);  // end of block
  std::vector<uint8_t> bytes(kCodedDataStart, 0x11);
  const std::vector<uint8_t> coded = bits.take();
  bytes.insert(bytes.end(), coded.begin(), coded.end());
  bytes.resize(bytes.size() + 16, 0);  // the bit reader looks ahead

  LoaderRecord record(bytes);
  record.set_frame(16, 8);
  record->canon.canon_crw_table = 0;
  record->levels.maximum = 4095;
  load_canon_crw_raw(record.get());
  ASSERT_EQ(record->error_code, 0);
  std::vector<uint16_t> expected(128, 512);
  for (int x = 0; x < 16; x += 2) expected[64 + x] = 522;  // the first row of the second block
  EXPECT_EQ(record.cfa(), expected);
}

}  // namespace
