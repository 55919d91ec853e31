// The RADC loader on a kit-made stream of literal values: the green sites between the planes'
// samples, also at a row's ends, and the camera's tone curve over every sample.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "rawdecoder/loaders/kodak_loaders.h"
#include "rawdecoder/loaders/loader_frame.h"
#include "tests/rawdecoder/loaders/loader_test_record.h"
#include "tests/support/bit_writer.h"

namespace {

using loader_tests::LoaderRecord;

constexpr int kRadcWidth = 8, kRadcHeight = 4;
constexpr uint32_t kMultiplier = 16;  // the planes' starting multiplier: no rescaling
// Codes of the first and the following steps of a pass that take four literal values: tree 1's
// leaf 8 is its all-ones code of 8 bits, tree 8's is 110.
constexpr uint32_t kFirstLiteralStep = 0xFF, kFirstLiteralStepBits = 8;
constexpr uint32_t kNextLiteralStep = 0b110, kNextLiteralStepBits = 3;
// A 5-bit literal v stands for 8v + 4, decoded to 16 x (8v + 4).
constexpr uint32_t kLumaA = 10;    // 1344
constexpr uint32_t kLumaB = 20;    // 2624
constexpr uint32_t kChromaC = 15;  // 1984

// One pass over the 4 column pairs of a plane row pair: two steps of four literals, written
// right to left, the upper row's pair before the lower one's.
void put_pass(test_support::BitWriter& bits, const uint32_t (&literals)[8]) {
  bits.put(kFirstLiteralStep, kFirstLiteralStepBits);
  for (int i = 0; i < 4; ++i) bits.put(literals[i], 5);
  bits.put(kNextLiteralStep, kNextLiteralStepBits);
  for (int i = 4; i < 8; ++i) bits.put(literals[i], 5);
}

// One group of four rows. The luma plane fills the sites with row + column even: A everywhere
// but row 1, column 1, which the first pass's last literal makes B. Both chroma planes are C.
std::vector<uint8_t> radc_stream() {
  test_support::BitWriter bits;
  for (int plane = 0; plane < 3; ++plane) bits.put(kMultiplier, 6);
  const uint32_t A = kLumaA, B = kLumaB, C = kChromaC;
  put_pass(bits, {A, A, A, A, A, A, A, B});
  put_pass(bits, {A, A, A, A, A, A, A, A});
  put_pass(bits, {C, C, C, C, C, C, C, C});
  put_pass(bits, {C, C, C, C, C, C, C, C});
  std::vector<uint8_t> bytes = bits.take();
  bytes.resize(bytes.size() + 4);  // the reader may look a little ahead
  return bytes;
}

TEST(KodakRadcLoader, SamplesComeOutThroughTheCameraCurve) {
  LoaderRecord record(radc_stream());
  record.set_frame(kRadcWidth, kRadcHeight);
  load_kodak_radc_raw(record.get());
  ASSERT_EQ(record->error_code, 0);
  EXPECT_EQ(record->levels.maximum, 16383);
  const auto at = [&](int row, int column) {
    return record.cfa()[size_t(row * kRadcWidth + column)];
  };
  // Decoded value, then the curve: straight through (0, 0), (1280, 1344), (2320, 3616),
  // (3328, 8000) and (4095, 16383), rounded to the nearest level.
  EXPECT_EQ(at(0, 0), 1484);  // luma A, 1344
  EXPECT_EQ(at(1, 1), 4938);  // luma B, 2624
  // A green site is 2 x its chroma sample + the mean of its row neighbours - 4096.
  EXPECT_EQ(at(0, 1), 1277);  // 2 x 1984 + 1344 - 4096 = 1216
  EXPECT_EQ(at(1, 2), 2602);  // 2 x 1984 + (2624 + 1344) / 2 - 4096 = 1856
  // At a row's ends the one neighbour in the row counts on both sides.
  EXPECT_EQ(at(0, 7), 1277);  // 1216, from column 6 alone
  EXPECT_EQ(at(1, 0), 4381);  // 2 x 1984 + 2624 - 4096 = 2496, from column 1 alone
}

}  // namespace
