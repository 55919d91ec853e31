#include "platform/codec/decode_tree.h"

#include <vector>

#include <gtest/gtest.h>

#include "platform/codec/bit_reader.h"
#include "tests/support/huffman_code_tables.h"

namespace {

using test_support::code_table;
using test_support::oversized_code_table;

// A bit source that counts the bits taken, all of them `bit`.
struct ConstantBits {
  uint32_t bit;
  int taken = 0;
  uint32_t read(int n) {
    taken += n;
    return bit;
  }
};

TEST(DecodeTree, CanonicalCodesShorterFirst) {
  // Codes 00 -> 7, 01 -> 9, 100 -> 4: bits 01 100 00 then 100 (padding zero).
  const std::vector<uint8_t> bits = {0b01100001, 0b00000000};
  DecodeTreePool pool;
  DecodeTreePool::Root root = 99;
  EXPECT_EQ(pool.build(code_table({0, 2, 1}, {7, 9, 4, 99}), &root), 16 + 3);
  EXPECT_EQ(root, 0u);
  // Root, inner nodes 0, 1 and 10, leaves 00, 01, 100 and the empty leaves 101 and 11.
  EXPECT_EQ(pool.nodes_used(), 9u);
  EXPECT_TRUE(pool.has_codes(root));
  BitReader in(bits);
  EXPECT_EQ(pool.walk(root, in), 9);
  EXPECT_EQ(pool.walk(root, in), 4);
  EXPECT_EQ(pool.walk(root, in), 7);
  EXPECT_EQ(pool.walk(root, in), 4);
}

TEST(DecodeTree, SecondTreeStartsAfterTheFirst) {
  DecodeTreePool pool;
  DecodeTreePool::Root first = 99, second = 99;
  pool.build(code_table({0, 2, 1}, {7, 9, 4}), &first);
  EXPECT_EQ(pool.build(code_table({2}, {5, 6}), &second), 16 + 2);
  EXPECT_EQ(second, 9u);
  ConstantBits ones{1};
  EXPECT_EQ(pool.walk(second, ones), 6);
  EXPECT_EQ(pool.walk(first, ones), 0);  // 11 is an empty leaf
}

TEST(DecodeTree, AllZeroCountsGiveOneLeafOfZero) {
  DecodeTreePool pool;
  DecodeTreePool::Root root = 99;
  EXPECT_EQ(pool.build(code_table({}, {}), &root), 16);
  EXPECT_EQ(pool.nodes_used(), 1u);
  EXPECT_FALSE(pool.has_codes(root));
  ConstantBits ones{1};
  EXPECT_EQ(pool.walk(root, ones), 0);
  EXPECT_EQ(ones.taken, 0);
}

TEST(DecodeTree, NoTreeIsDeeperThanSixteen) {
  DecodeTreePool pool;
  DecodeTreePool::Root root = 0;
  std::vector<uint8_t> counts(16, 0);
  counts[0] = 1;
  counts[15] = 3;  // a deliberately incomplete code reaching length 16
  EXPECT_EQ(pool.build(code_table(counts, {1, 2, 3, 4}), &root), 16 + 4);
  EXPECT_FALSE(pool.exhausted());
  // 1 then fifteen 0s is the first 16-bit code; a walk of ones ends at an empty leaf sooner.
  const std::vector<uint8_t> bits = {0x80, 0x00};
  BitReader in(bits);
  EXPECT_EQ(pool.walk(root, in), 2);
  ConstantBits ones{1};
  pool.walk(root, ones);
  EXPECT_LE(ones.taken, 16);
}

// Too many long codes for the pool: the builder stops at its end, and what it built can still be
// walked without leaving the pool; every later tree fails at once.
TEST(DecodeTree, ExhaustedPoolStaysExhausted) {
  DecodeTreePool pool;
  DecodeTreePool::Root root = 99;
  EXPECT_EQ(pool.build(oversized_code_table(), &root), -1);
  EXPECT_TRUE(pool.exhausted());
  EXPECT_EQ(root, 0u);
  EXPECT_EQ(pool.nodes_used(), uint64_t{DecodeTreePool::kNodes});
  const std::vector<uint8_t> bits(64, 0xA5);
  BitReader in(bits);
  for (int i = 0; i < 20; ++i) pool.walk(root, in);
  DecodeTreePool::Root later = 99;
  EXPECT_EQ(pool.build(code_table({1}, {0}), &later), -1);
  EXPECT_EQ(later, 99u);  // no root could be taken
}

TEST(DecodeTree, SymbolsPastTheTableReadAsZero) {
  DecodeTreePool pool;
  DecodeTreePool::Root root = 99;
  EXPECT_EQ(pool.build(code_table({2}, {6}), &root), 18);  // the second symbol is missing
  const std::vector<uint8_t> bits = {0b10000000};
  BitReader in(bits);
  EXPECT_EQ(pool.walk(root, in), 0);
  EXPECT_EQ(pool.walk(root, in), 6);
}

TEST(DecodeTree, RootOutsideThePoolWalksToZero) {
  const DecodeTreePool empty;
  ConstantBits ones{1};
  EXPECT_FALSE(empty.has_codes(DecodeTreePool::kFirstNode));
  EXPECT_EQ(empty.walk(DecodeTreePool::kFirstNode, ones), 0);
  EXPECT_EQ(ones.taken, 0);
}

}  // namespace
