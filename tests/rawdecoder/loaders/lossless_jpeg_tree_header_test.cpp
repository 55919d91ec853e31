/*
 * Checks how ljpeg_read_header turns the segments of a lossless JPEG stream into frame size,
 * predictor, restart interval and decode trees. Most cases start from one valid two-component
 * stream and alter its segments or bytes; a few malformed starts are written out by hand. A table
 * pairs each builder with the expected return value and an optional look at the header and the
 * record, whose error code is a separate result. A last test checks where the coded data begin.
 */
#include "rawdecoder/loaders/lossless_jpeg_tree_header.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/rawdecoder/loaders/loader_test_record.h"
#include "tests/support/huffman_code_tables.h"
#include "tests/support/lossless_jpeg_encoder.h"

namespace {

using test_support::code_table;
using test_support::oversized_code_table;

using loader_tests::LoaderRecord;

// ---- The header reader -----------------------------------------------------------------------

using test_support::JpegComponent;
using test_support::JpegSegment;
using test_support::LosslessJpegOptions;
using test_support::LosslessJpegStream;

// 5 pixels by 3 lines with 2 components need 30 samples, and the largest, 2900, fits in 14 bits.
// The header values differ from each other, so a field read from the wrong place is noticed.
LosslessJpegStream two_component_stream() {
  LosslessJpegOptions o;
  o.precision = 14;
  o.predictor = 6;
  o.mcus_per_line = 5;
  o.lines = 3;
  o.components = {JpegComponent{1, 1, 1, 0}, JpegComponent{2, 1, 1, 1}};
  std::vector<int32_t> samples(30);
  for (int i = 0; i < 30; ++i) samples[i] = 100 * i;
  return test_support::encode_lossless_jpeg(o, samples);
}

// A 9-byte frame segment followed by the filler byte older cameras write after it.
std::vector<uint8_t> one_component_frame_with_filler(uint8_t frame_marker) {
  auto s = two_component_stream();
  JpegSegment* sof = s.find(0xC3);
  sof->marker = frame_marker;
  sof->payload.resize(9);  // one component's entry short of 2
  // The filler has to sit directly behind the frame segment, where the reader drops one byte; if
  // it were kept, the next marker would be read one byte off.
  s.headers.insert(s.headers.begin() + 2, JpegSegment{0, {0x77}});
  return s.bytes();
}

struct TreeHeaderCase {
  const char* name;
  std::function<std::vector<uint8_t>()> bytes;
  int result;
  std::function<void(const _LJPEG_Header&, _QVImageInfo*)> check = nullptr;
};

class TreeHeader : public testing::TestWithParam<TreeHeaderCase> {};

TEST_P(TreeHeader, ReadsTheStreamDescription) {
  const TreeHeaderCase& c = GetParam();
  const std::vector<uint8_t> bytes = c.bytes();
  LoaderRecord r(bytes);
  _LJPEG_Header header;
  EXPECT_EQ(ljpeg_read_header(&header, bytes, r.get()), c.result);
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
         EXPECT_EQ(h.trees[0], DecodeTreePool::kFirstNode);
         EXPECT_GT(h.trees[1], h.trees[0]);
         EXPECT_TRUE(h.pool.has_codes(h.trees[1]));
         EXPECT_EQ(h.trees[2], DecodeTreePool::kFirstNode);  // never defined: the first node
         EXPECT_TRUE(h.row_buffer);
         EXPECT_EQ(info->error_code, 0);
       }},
      {"restart_interval",
       [] {
         auto s = two_component_stream();
         // The interval goes in front of the last segment, the scan header, because header reading
         // ends there. Its two bytes are big-endian: 0x00, 0x0A is 10.
         s.headers.insert(s.headers.end() - 1, JpegSegment{0xDD, {0x00, 0x0A}});
         return s.bytes();
       },
       1, [](const _LJPEG_Header& h, _QVImageInfo*) { EXPECT_EQ(h.restart_interval, 10); }},
      {"subsampled_luma_chroma",
       [] {
         auto s = two_component_stream();
         // Byte 7 holds the first component's sampling factors, and 0x21 means 2 across and 1
         // down. The header then reports 3 components though the frame lists 2; trees 0 and 1 are
         // the same, and so are 2 and 3.
         s.find(0xC3)->payload[7] = 0x21;
         return s.bytes();
       },
       1,
       [](const _LJPEG_Header& h, _QVImageInfo*) {
         EXPECT_EQ(h.subsampled, 1);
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
       [](const _LJPEG_Header& h, _QVImageInfo*) {
         // An undefined table also points at the first node, so the index alone cannot show that
         // it is missing; zero used nodes prove that nothing behind the bad number was read.
         EXPECT_EQ(h.trees[1], DecodeTreePool::kFirstNode);
         EXPECT_EQ(h.pool.nodes_used(), 0u);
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
         // The table segment breaks off inside its two-byte length.
         return std::vector<uint8_t>{0xFF, 0xD8, 0xFF, 0xC4, 0x00};
       },
       0},
      {"segment_length_below_2",
       [] {
         auto s = two_component_stream();
         auto bytes = s.bytes();
         // A segment length counts its own two bytes, so 1 is impossible. The reader still gets
         // past it and finds the frame.
         const std::vector<uint8_t> bad{0xFF, 0xE1, 0x00, 0x01};
         bytes.insert(bytes.begin() + 2, bad.begin(), bad.end());
         return bytes;
       },
       1, [](const _LJPEG_Header& h, _QVImageInfo*) { EXPECT_EQ(h.columns, 5); }},
      {"pool_exhausted",
       [] {
         auto s = two_component_stream();
         std::vector<uint8_t> dht{0};
         const auto table = oversized_code_table();
         dht.insert(dht.end(), table.begin(), table.end());
         s.headers.insert(s.headers.begin(), JpegSegment{0xC4, dht});
         return s.bytes();
       },
       1,
       [](const _LJPEG_Header&, _QVImageInfo* info) {
         // The read still returns 1 here: running out of tree nodes is reported through the
         // record, so a caller has to look at both results.
         EXPECT_EQ(info->error_code, kStatusDecodePoolExhausted);
       }},
  };
}

INSTANTIATE_TEST_SUITE_P(Table, TreeHeader, testing::ValuesIn(tree_header_cases()),
                         [](const testing::TestParamInfo<TreeHeaderCase>& i) {
                           return std::string(i.param.name);
                         });

// The coded data start right after the scan header, also when a filler byte follows the frame.
TEST(TreeHeader, ScanOffsetIsWhereTheCodedDataStart) {
  for (bool filler : {false, true}) {
    SCOPED_TRACE(filler);
    LosslessJpegStream s = two_component_stream();
    if (filler) {
      s.find(0xC3)->payload.resize(9);
      s.headers.insert(s.headers.begin() + 2, JpegSegment{0, {0x77}});
    }
    const std::vector<uint8_t> bytes = s.bytes();
    LoaderRecord r(bytes);
    _LJPEG_Header header;
    ASSERT_EQ(ljpeg_read_header(&header, bytes, r.get()), 1);
    // Counted from the end, where only the two-byte end marker follows the coded data, so the same
    // formula holds with and without the filler.
    EXPECT_EQ(header.scan_offset, bytes.size() - s.scan.size() - 2);
  }
}

}  // namespace
