/*
 * Checks how lossless JPEG Huffman tables become decoding trees and flat lookup tables, and how
 * the header reader turns a stream into a frame description. Tables are passed as raw bytes, 16
 * counts followed by the symbols. Tree tests reset the node pool first, build from its first node,
 * then reset the bit reader before walking codes out of the record's bytes. Header tests take one
 * small encoded stream, patch its segments and compare the header that results. Trees live in the
 * record's pool, so the record has to outlive every use of them.
 */
#include "rawdecoder/loaders/huffman_tree.h"

#include <functional>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "rawdecoder/loaders/bit_readers.h"
#include "rawdecoder/loaders/lossless_jpeg_tree_header.h"
#include "tests/rawdecoder/loaders/loader_test_record.h"
#include "tests/support/lossless_jpeg_encoder.h"

namespace {

using loader_tests::LoaderRecord;

// 16 counts (codes of length 1 to 16), then the symbols.
std::vector<uint8_t> code_table(std::vector<uint8_t> counts, std::vector<uint8_t> symbols) {
  // Short count lists are padded with zeros so that the symbols start at byte 16: {0, 2, 1} means
  // two codes of 2 bits, one of 3 bits and none longer.
  counts.resize(16, 0);
  counts.insert(counts.end(), symbols.begin(), symbols.end());
  return counts;
}

// Over 2000 codes of lengths 9 to 16: more nodes than the pool holds.
std::vector<uint8_t> oversized_table() {
  // 255 codes at each of 8 lengths make 2040 codes, yet they take only 65025 of the 65536 possible
  // 16-bit prefixes. The counts are therefore a valid prefix code, and only the pool's size can
  // stop the builder.
  std::vector<uint8_t> counts(16, 0);
  for (int length = 9; length <= 16; ++length) counts[length - 1] = 255;
  return code_table(counts, std::vector<uint8_t>(8 * 255, 1));
}

// Depth counted in branches, so a lone root gives 0. A node without branch[0] is taken as a leaf,
// and a missing branch[1] adds nothing.
int tree_depth(const _DCRawDecode* node) {
  if (!node || !node->branch[0]) return 0;
  return 1 + std::max(tree_depth(node->branch[0]), tree_depth(node->branch[1]));
}

TEST(DecodeTree, CanonicalCodesShorterFirst) {
  // Codes 00 -> 7, 01 -> 9, 100 -> 4: bits 01 100 00 then 100 (padding zero).
  LoaderRecord r({0b01100001, 0b00000000});
  ASSERT_TRUE(reset_decode_pool(r.get()));
  // The counts announce three codes, so 99 belongs to none of them. The builder returns the bytes
  // the table takes up, 16 counts and 3 symbols, not the size of the vector.
  const auto table = code_table({0, 2, 1}, {7, 9, 4, 99});
  EXPECT_EQ(make_decode_tree(table, r.get()), 16 + 3);
  // Root, inner nodes 0, 1 and 10, leaves 00, 01, 100 and the empty leaves 101 and 11.
  EXPECT_EQ(r->free_decode - r->first_decode, 9);
  ASSERT_TRUE(getbits_reset(r.get(), ByteStuffing::kNone));
  EXPECT_EQ(getbits_walk_tree(r.get(), r->first_decode), 9);
  EXPECT_EQ(getbits_walk_tree(r.get(), r->first_decode), 4);
  EXPECT_EQ(getbits_walk_tree(r.get(), r->first_decode), 7);
  // This code crosses a byte boundary: its 1 is the last bit of the first byte and its two zeros
  // open the second.
  EXPECT_EQ(getbits_walk_tree(r.get(), r->first_decode), 4);
}

// With no codes the root itself is the leaf: one node is used, and a walk from it has no branch to
// follow.
TEST(DecodeTree, AllZeroCountsGiveOneLeafOfZero) {
  LoaderRecord r({0});
  ASSERT_TRUE(reset_decode_pool(r.get()));
  EXPECT_EQ(make_decode_tree(code_table({}, {}), r.get()), 16);
  EXPECT_EQ(r->free_decode, r->first_decode + 1);
  EXPECT_EQ(r->first_decode->branch[0], nullptr);
  EXPECT_EQ(r->first_decode->leaf, 0);
}

TEST(DecodeTree, NoTreeIsDeeperThanSixteen) {
  LoaderRecord r({0});
  ASSERT_TRUE(reset_decode_pool(r.get()));
  std::vector<uint8_t> counts(16, 0);
  counts[0] = 1;
  // The codes are 0 and then 1000000000000000 and the two after it. Most of the 16-bit space stays
  // unused, which the builder accepts without setting an error.
  counts[15] = 3;  // a deliberately incomplete code reaching length 16
  EXPECT_EQ(make_decode_tree(code_table(counts, {1, 2, 3, 4}), r.get()), 16 + 4);
  EXPECT_EQ(tree_depth(r->first_decode), 16);
  EXPECT_EQ(r->error_code, 0);
}

// Too many long codes for the pool: the builder stops at its end with 1003, and what it built
// can still be walked without leaving the pool.
TEST(DecodeTree, ExhaustedPoolReports1003) {
  // Twenty walks of at most 16 bits take up to 320 of these 512 bits, so the walks below do not
  // run out of data.
  std::vector<uint8_t> bits(64, 0xA5);
  LoaderRecord r(bits);
  ASSERT_TRUE(reset_decode_pool(r.get()));
  EXPECT_EQ(make_decode_tree(oversized_table(), r.get()), -1);
  EXPECT_EQ(r->error_code, kStatusDecodePoolExhausted);
  EXPECT_EQ(r->free_decode, r->first_decode + kDecodeNodePoolSize);
  ASSERT_TRUE(getbits_reset(r.get(), ByteStuffing::kNone));
  for (int i = 0; i < 20; ++i) getbits_walk_tree(r.get(), r->first_decode);
  // Every later tree of the load fails at once.
  r->free_decode = r->first_decode;
  // The pool was rewound just before, so there is room for this one-code tree. It is refused
  // because the record still carries the earlier error.
  EXPECT_EQ(make_decode_tree(code_table({1}, {0}), r.get()), -1);
}

TEST(DecodeTree, SymbolsPastTheTableReadAsZero) {
  LoaderRecord r({0b10000000});
  ASSERT_TRUE(reset_decode_pool(r.get()));
  // The result counts the symbols announced, 16 + 2, although the vector holds only 17 bytes. Code
  // 0 gets 6 and code 1 gets 0, so the bits 1 and 0 read as 0 and 6.
  EXPECT_EQ(make_decode_tree(code_table({2}, {6}), r.get()), 18);  // the second symbol is missing
  ASSERT_TRUE(getbits_reset(r.get(), ByteStuffing::kNone));
  EXPECT_EQ(getbits_walk_tree(r.get(), r->first_decode), 0);
  EXPECT_EQ(getbits_walk_tree(r.get(), r->first_decode), 6);
}

TEST(FlatTable, EntriesCoverEveryPrefix) {
  const auto table = make_huffman_table(code_table({0, 2, 1}, {7, 9, 4}));
  ASSERT_TRUE(table);
  // Entry 0 holds the longest code length. The 2^3 entries after it are indexed by the next 3
  // bits, each holding code length << 8 | symbol.
  EXPECT_EQ(table[0], 3);
  // Code 00 covers the indexes 000 and 001, code 01 covers 010 and 011, and 100 covers only
  // itself. Prefixes that belong to no code stay 0.
  const uint16_t expected[] = {2 << 8 | 7, 2 << 8 | 7, 2 << 8 | 9, 2 << 8 | 9, 3 << 8 | 4, 0, 0, 0};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(table[1 + i], expected[i]) << i;
}

TEST(FlatTable, LongestCodeSixteenHas65537Entries) {
  std::vector<uint8_t> counts(16, 0);
  counts[0] = 1;
  counts[15] = 1;
  const auto table = make_huffman_table(code_table(counts, {3, 5}));
  ASSERT_TRUE(table);
  EXPECT_EQ(table[0], 16);
  EXPECT_EQ(table[1], 1 << 8 | 3);
  // The 1-bit code 0 fills entries 1 to 32768, half of the index range. The 16-bit code
  // 1000000000000000 is index 32768, one entry further on because of the length in entry 0.
  EXPECT_EQ(table[32769], 16 << 8 | 5);
  EXPECT_EQ(table[65536], 0);
}

TEST(FlatTable, OversubscribedCountsStayInsideTheTable) {
  std::vector<uint8_t> counts(16, 0);
  counts[1] = 9;  // nine 2-bit codes do not fit in four slots
  const auto table = make_huffman_table(code_table(counts, std::vector<uint8_t>(9, 1)));
  ASSERT_TRUE(table);
  EXPECT_EQ(table[0], 2);
  // A longest length of 2 leaves room for entries 1 to 4 only. The first four codes fill them and
  // the other five have to be dropped.
  EXPECT_EQ(table[4], 2 << 8 | 1);
  const auto empty = make_huffman_table(code_table({}, {}));
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty[0], 0);
}

// ---- The header reader -----------------------------------------------------------------------

using test_support::JpegComponent;
using test_support::JpegSegment;
using test_support::LosslessJpegOptions;
using test_support::LosslessJpegStream;

LosslessJpegStream two_component_stream() {
  LosslessJpegOptions o;
  o.precision = 14;
  o.predictor = 6;
  o.mcus_per_line = 5;
  o.lines = 3;
  o.components = {JpegComponent{1, 1, 1, 0}, JpegComponent{2, 1, 1, 1}};
  // 5 columns x 3 lines x 2 components are 30 samples, and the largest, 2900, fits in 14 bits.
  std::vector<int32_t> samples(30);
  for (int i = 0; i < 30; ++i) samples[i] = 100 * i;
  return test_support::encode_lossless_jpeg(o, samples);
}

// A 9-byte frame segment followed by the filler byte older cameras write after it.
std::vector<uint8_t> one_component_frame_with_filler(uint8_t frame_marker) {
  auto s = two_component_stream();
  JpegSegment* sof = s.find(0xC3);
  sof->marker = frame_marker;
  // A frame payload has 6 fixed bytes and 3 for each component, so two components would need 12.
  // Edits through sof are finished before the insert below, which can move the segments.
  sof->payload.resize(9);  // one component's entry short of 2
  s.headers.insert(s.headers.begin() + 2, JpegSegment{0, {0x77}});
  return s.bytes();
}

struct TreeHeaderCase {
  const char* name;
  // A function, so each stream is built when its test runs, not while the cases are being
  // registered.
  std::function<std::vector<uint8_t>()> bytes;
  int result;
  std::function<void(const _LJPEG_Header&, _QVImageInfo*)> check = nullptr;
};

class TreeHeader : public testing::TestWithParam<TreeHeaderCase> {};

TEST_P(TreeHeader, ReadsTheStreamDescription) {
  const TreeHeaderCase& c = GetParam();
  LoaderRecord r(c.bytes());
  _LJPEG_Header header;
  EXPECT_EQ(ljpeg_read_header(&header, r.get()), c.result);
  if (c.check) c.check(header, r.get());
}

std::vector<TreeHeaderCase> tree_header_cases() {
  return {
      {"frame_scan_and_two_trees", [] { return two_component_stream().bytes(); }, 1,
       [](const _LJPEG_Header& h, _QVImageInfo* info) {
         EXPECT_EQ(h.precision, 14);
         EXPECT_EQ(h.rows, 3);
         EXPECT_EQ(h.columns, 5);
         EXPECT_EQ(h.components, 2);
         EXPECT_EQ(h.subsampled, 0);
         EXPECT_EQ(h.predictor, 6);
         EXPECT_EQ(h.restart_interval, kNoRestartInterval);
         EXPECT_EQ(h.trees[0], info->first_decode);
         // Both trees come from the same pool, the second one after the nodes of the first.
         EXPECT_GT(h.trees[1], h.trees[0]);
         EXPECT_EQ(h.trees[2], info->first_decode);  // never defined: the pool's first node
         EXPECT_TRUE(h.row_buffer);
         EXPECT_EQ(info->zero_after_ff, 1);
       }},
      {"restart_interval",
       [] {
         auto s = two_component_stream();
         // The new segment goes before the last one, the scan header, because the reader stops
         // there. The two bytes are big-endian, 0x000A = 10.
         s.headers.insert(s.headers.end() - 1, JpegSegment{0xDD, {0x00, 0x0A}});
         return s.bytes();
       },
       1, [](const _LJPEG_Header& h, _QVImageInfo*) { EXPECT_EQ(h.restart_interval, 10); }},
      {"subsampled_luma_chroma",
       [] {
         auto s = two_component_stream();
         // Byte 7 is the first component's sampling: 2 horizontally, 1 vertically.
         s.find(0xC3)->payload[7] = 0x21;
         return s.bytes();
       },
       1,
       [](const _LJPEG_Header& h, _QVImageInfo*) {
         EXPECT_EQ(h.subsampled, 1);
         // The doubled luma counts as a component of its own, so 2 becomes 3. Slots 0 and 1 share
         // the luma tree, slots 2 and 3 the chroma tree.
         EXPECT_EQ(h.components, 3);
         EXPECT_EQ(h.trees[1], h.trees[0]);
         EXPECT_EQ(h.trees[3], h.trees[2]);
         EXPECT_NE(h.trees[2], h.trees[0]);
       }},
      {"table_number_above_3_ends_the_segment",
       [] {
         auto s = two_component_stream();
         auto& dht = s.find(0xC4)->payload;
         dht.insert(dht.begin(), {0x05});  // the whole segment now starts with table 5
         return s.bytes();
       },
       1,
       [](const _LJPEG_Header& h, _QVImageInfo* info) {
         EXPECT_EQ(h.trees[1], info->first_decode);
         // Both tables sit in the one abandoned segment, so no node has been taken from the pool.
         EXPECT_EQ(info->free_decode, info->first_decode);
       }},
      {"baseline_frame_drops_a_byte_outside_dng",
       [] { return one_component_frame_with_filler(0xC0); }, 1,
       [](const _LJPEG_Header& h, _QVImageInfo*) { EXPECT_EQ(h.predictor, 6); }},
      {"lossless_frame_drops_a_byte_outside_dng",
       [] { return one_component_frame_with_filler(0xC3); }, 1,
       [](const _LJPEG_Header& h, _QVImageInfo*) { EXPECT_EQ(h.predictor, 6); }},
      {"no_soi",
       [] {
         return std::vector<uint8_t>{0xFF, 0xD9, 0xFF, 0xC3};
       },
       0},
      {"marker_at_or_below_ff00",
       [] { return std::vector<uint8_t>{0xFF, 0xD8, 0xFF, 0x00, 0x00, 0x04, 0, 0}; }, 0},
      {"ends_before_the_scan",
       [] {
         return std::vector<uint8_t>{0xFF, 0xD8, 0xFF, 0xC4, 0x00};
       },
       0},
      {"segment_length_below_2",
       [] {
         auto s = two_component_stream();
         auto bytes = s.bytes();
         // A segment's length includes its own two bytes, so 1 is impossible. The reader still has
         // to find the real frame behind it.
         const std::vector<uint8_t> bad{0xFF, 0xE1, 0x00, 0x01};
         bytes.insert(bytes.begin() + 2, bad.begin(), bad.end());
         return bytes;
       },
       1, [](const _LJPEG_Header& h, _QVImageInfo*) { EXPECT_EQ(h.columns, 5); }},
      {"pool_exhausted",
       [] {
         auto s = two_component_stream();
         std::vector<uint8_t> dht{0};
         const auto table = oversized_table();
         dht.insert(dht.end(), table.begin(), table.end());
         s.headers.insert(s.headers.begin(), JpegSegment{0xC4, dht});
         return s.bytes();
       },
       1,
       [](const _LJPEG_Header&, _QVImageInfo* info) {
         // The reader returned 1 all the same: a full pool shows only in error_code, which callers
         // have to check as well.
         EXPECT_EQ(info->error_code, kStatusDecodePoolExhausted);
       }},
  };
}

INSTANTIATE_TEST_SUITE_P(Table, TreeHeader, testing::ValuesIn(tree_header_cases()),
                         [](const testing::TestParamInfo<TreeHeaderCase>& i) {
                           return std::string(i.param.name);
                         });

TEST(TreeHeader, ReusesAndClearsThePool) {
  LoaderRecord r(two_component_stream().bytes());
  _LJPEG_Header header;
  ASSERT_EQ(ljpeg_read_header(&header, r.get()), 1);
  _DCRawDecode* pool = r->first_decode;
  // The first read left the stream behind the headers; without going back, the second would not
  // find the start marker.
  ASSERT_TRUE(stream_seek(r->ifp, 0));
  ASSERT_EQ(ljpeg_read_header(&header, r.get()), 1);
  EXPECT_EQ(r->first_decode, pool);
}

}  // namespace
