/*
 * Checks how bit fields are packed into bytes, against literal results: both bit orders, zero or
 * one padding of the last byte, and the zero byte stuffed after 0xFF. The table-driven test gives
 * each case its own writer, while the other reuses one writer across two takes.
 */
#include "tests/support/bit_writer.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace test_support {
namespace {

struct Field {
  uint32_t value;
  int count;
};

struct Case {
  const char* name;
  BitOrder order;
  // Stuffing also applies to a byte that only the padding completes: 0xF in 4 bits, padded with
  // ones, gives FF 00.
  bool stuff;
  std::vector<Field> fields;
  bool pad_with_ones;
  std::vector<uint8_t> expected;
};

TEST(BitWriter, PacksFieldsInBothBitOrders) {
  // Twelve bits, so four are padding. First bit highest, 101 11110000 1 reads BE 1-; first bit
  // lowest, 5 + (0xF0 << 3) + (1 << 11) = 0xF85 reads 85 -F.
  const std::vector<Field> mixed{{0b101, 3}, {0xF0, 8}, {1, 1}};
  const Case cases[] = {
      {"msb, zero padding", BitOrder::msb_first, false, mixed, false, {0xBE, 0x10}},
      {"msb, one padding", BitOrder::msb_first, false, mixed, true, {0xBE, 0x1F}},
      {"lsb, zero padding", BitOrder::lsb_first, false, mixed, false, {0x85, 0x0F}},
      {"lsb, one padding", BitOrder::lsb_first, false, mixed, true, {0x85, 0xFF}},
      {"msb, 32-bit field",
       BitOrder::msb_first,
       false,
       {{0x12345678, 32}, {0, 0}},
       false,
       {0x12, 0x34, 0x56, 0x78}},
      {"lsb, 32-bit field",
       BitOrder::lsb_first,
       false,
       {{0x12345678, 32}},
       false,
       {0x78, 0x56, 0x34, 0x12}},
      {"msb, 12-bit samples",
       BitOrder::msb_first,
       false,
       {{0xABC, 12}, {0x123, 12}},
       false,
       {0xAB, 0xC1, 0x23}},
      {"lsb, 12-bit samples",
       BitOrder::lsb_first,
       false,
       {{0xABC, 12}, {0x123, 12}},
       false,
       {0xBC, 0x3A, 0x12}},
      {"stuffed 0xFF",
       BitOrder::msb_first,
       true,
       {{0xFF, 8}, {0x12, 8}},
       false,
       {0xFF, 0x00, 0x12}},
      {"stuffed padding", BitOrder::msb_first, true, {{0xF, 4}}, true, {0xFF, 0x00}},
      {"unstuffed 0xFF", BitOrder::msb_first, false, {{0xFF, 8}}, false, {0xFF}},
  };
  for (const Case& c : cases) {
    BitWriter writer(c.order, c.stuff);
    for (const Field& f : c.fields) writer.put(f.value, f.count);
    EXPECT_EQ(writer.take(c.pad_with_ones), c.expected) << c.name;
  }
}

TEST(BitWriter, TakeStartsAfreshAndCountsBits) {
  BitWriter writer;
  writer.put(0x3, 2);
  EXPECT_EQ(writer.bit_count(), 2u);
  EXPECT_EQ(writer.take(), (std::vector<uint8_t>{0xC0}));
  writer.put(0x1, 1);
  // A byte kept from the first take would come out in front of this one.
  EXPECT_EQ(writer.take(true), (std::vector<uint8_t>{0xFF}));
  // 32 bits is the widest field, as the table's cases show; one more must throw.
  EXPECT_THROW(writer.put(0, 33), std::invalid_argument);
}

}  // namespace
}  // namespace test_support
