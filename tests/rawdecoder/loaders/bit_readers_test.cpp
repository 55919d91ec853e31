#include "rawdecoder/loaders/bit_readers.h"

#include <vector>

#include <gtest/gtest.h>

#include "rawdecoder/loaders/loader_frame.h"
#include "rawdecoder/stream_reader.h"
#include "tests/rawdecoder/loaders/loader_test_record.h"

namespace {

using ReaderRecord = loader_tests::LoaderRecord;

TEST(RecordReader, ReadsMostSignificantBitFirstAcrossFills) {
  ReaderRecord r({0xA5, 0x0F, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, 0x11});
  ASSERT_TRUE(getbits_reset(r.get(), ByteStuffing::kNone));
  EXPECT_EQ(getbits_read(r.get(), 4), 0xAu);
  EXPECT_EQ(getbits_peek(r.get(), 8), 0x50u);
  EXPECT_EQ(getbits_read(r.get(), 12), 0x50Fu);
  EXPECT_EQ(getbits_read(r.get(), 32), 0x12345678u);
  EXPECT_EQ(getbits_read(r.get(), 16), 0x9ABCu);
  EXPECT_EQ(getbits_read(r.get(), 16), 0xDEF0u);
  EXPECT_EQ(getbits_read(r.get(), 8), 0x11u);
  EXPECT_GE(r->bits_left, 0);
}

TEST(RecordReader, StuffingDropsTheByteAfterEveryFF) {
  ReaderRecord r({0xFF, 0xD0, 0x12, 0xFF, 0x00, 0x34});
  ASSERT_TRUE(getbits_reset(r.get(), ByteStuffing::kSkipAfterFF));
  EXPECT_EQ(r->zero_after_ff, 1);
  EXPECT_EQ(getbits_read(r.get(), 16), 0xFF12u);
  EXPECT_EQ(getbits_read(r.get(), 16), 0xFF34u);
}

// Stuffed 0xFF at the last position of the first block: the dropped byte is the first byte of
// the second block, and the reading goes on seamlessly after it.
TEST(RecordReader, StuffingCarriesAcrossTheBlockBoundary) {
  std::vector<uint8_t> bytes(kGetbitsBlockSize + 4, 0x11);
  bytes[kGetbitsBlockSize - 1] = 0xFF;
  bytes[kGetbitsBlockSize] = 0xD5;
  bytes[kGetbitsBlockSize + 1] = 0x77;
  ReaderRecord r(bytes);
  ASSERT_TRUE(getbits_reset(r.get(), ByteStuffing::kSkipAfterFF));
  for (int i = 0; i < kGetbitsBlockSize - 1; ++i) ASSERT_EQ(getbits_read(r.get(), 8), 0x11u);
  EXPECT_EQ(getbits_read(r.get(), 8), 0xFFu);
  EXPECT_EQ(getbits_read(r.get(), 8), 0x77u);
}

// A short final block is zero-filled: the bytes of the block before are never decoded again.
TEST(RecordReader, ShortReadGivesZerosNotStaleBytes) {
  std::vector<uint8_t> bytes(kGetbitsBlockSize + 2, 0xEE);
  ReaderRecord r(bytes);
  ASSERT_TRUE(getbits_reset(r.get(), ByteStuffing::kNone));
  for (int i = 0; i < kGetbitsBlockSize + 2; ++i) ASSERT_EQ(getbits_read(r.get(), 8), 0xEEu);
  for (int i = 0; i < 64; ++i) ASSERT_EQ(getbits_read(r.get(), 16), 0u);
}

// Filling reads ahead of the data; only bits really taken from past the end count.
TEST(RecordReader, TellsWhenBitsCameFromPastTheEnd) {
  ReaderRecord r({0x12, 0x34, 0xFF, 0x00, 0x56});
  ASSERT_TRUE(getbits_reset(r.get(), ByteStuffing::kSkipAfterFF));
  EXPECT_FALSE(getbits_past_end(r.get()));
  EXPECT_EQ(getbits_read(r.get(), 32), 0x1234FF56u);
  EXPECT_FALSE(getbits_past_end(r.get()));
  EXPECT_EQ(getbits_read(r.get(), 1), 0u);
  EXPECT_TRUE(getbits_past_end(r.get()));
}

TEST(RecordReader, CountsOutsideOneToThirtyTwoConsumeNothing) {
  ReaderRecord r({0x80, 0x00});
  ASSERT_TRUE(getbits_reset(r.get(), ByteStuffing::kNone));
  EXPECT_EQ(getbits_read(r.get(), 0), 0u);
  EXPECT_EQ(getbits_read(r.get(), 200), 0u);
  EXPECT_EQ(getbits_read(r.get(), 1), 1u);
}

TEST(RecordReader, WalksATreeBitByBit) {
  // Root: 0 -> leaf 5; 1 -> node (0 -> leaf 6, 1 -> leaf 7).
  _DCRawDecode nodes[5] = {};
  nodes[0].branch[0] = &nodes[1];
  nodes[0].branch[1] = &nodes[2];
  nodes[1].leaf = 5;
  nodes[2].branch[0] = &nodes[3];
  nodes[2].branch[1] = &nodes[4];
  nodes[3].leaf = 6;
  nodes[4].leaf = 7;
  ReaderRecord r({0b01011110});
  ASSERT_TRUE(getbits_reset(r.get(), ByteStuffing::kNone));
  EXPECT_EQ(getbits_walk_tree(r.get(), nodes), 5);
  EXPECT_EQ(getbits_walk_tree(r.get(), nodes), 6);
  EXPECT_EQ(getbits_walk_tree(r.get(), nodes), 7);
  // A half-built inner node (second branch missing) ends the walk instead of following null.
  nodes[2].branch[1] = nullptr;
  EXPECT_EQ(getbits_walk_tree(r.get(), nodes), 0);
}

struct RestartCase {
  const char* name;
  int64_t marker_at;  // position of the 0xFF of the marker
  int bits_before;    // bits of the interval read before the restart
};

class RecordReaderRestart : public testing::TestWithParam<RestartCase> {};

// The interval's last partial byte is dropped, the bytes read ahead of the marker are given
// back (also when they lie in the previous block), and reading resumes after the marker.
TEST_P(RecordReaderRestart, ResumesJustAfterTheNextMarker) {
  const RestartCase& c = GetParam();
  std::vector<uint8_t> bytes(static_cast<size_t>(c.marker_at) + 12, 0x5A);
  bytes[c.marker_at - 2] = 0xFF;  // a stuffed data 0xFF just before the marker
  bytes[c.marker_at - 1] = 0x00;
  bytes[c.marker_at] = 0xFF;
  bytes[c.marker_at + 1] = 0xD3;
  bytes[c.marker_at + 2] = 0xC4;
  bytes[c.marker_at + 3] = 0x21;
  ReaderRecord r(bytes);
  ASSERT_TRUE(getbits_reset(r.get(), ByteStuffing::kSkipAfterFF));
  for (int i = 0; i < c.bits_before; ++i) getbits_read(r.get(), 1);
  ASSERT_TRUE(getbits_restart_after_marker(r.get()));
  EXPECT_EQ(r->bits_left, 0);
  EXPECT_EQ(getbits_read(r.get(), 16), 0xC421u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecordReaderRestart,
    testing::Values(RestartCase{"near_start", 6, 5}, RestartCase{"after_refill", 20, 100},
                    RestartCase{"marker_first_in_second_block", kGetbitsBlockSize,
                                8 * (kGetbitsBlockSize - 3)},
                    RestartCase{"lookback_into_first_block", kGetbitsBlockSize + 3,
                                8 * (kGetbitsBlockSize - 4) + 3}),
    [](const testing::TestParamInfo<RestartCase>& info) { return std::string(info.param.name); });

TEST(RecordReader, RestartSearchEndsAtTheEndOfTheData) {
  ReaderRecord r(std::vector<uint8_t>(300000, 0xFF));
  ASSERT_TRUE(getbits_reset(r.get(), ByteStuffing::kSkipAfterFF));
  getbits_read(r.get(), 3);
  EXPECT_FALSE(getbits_restart_after_marker(r.get()));
}

TEST(ByteReader, JpegMarkersUnstuffAndStopAtAMarker) {
  ReaderRecord r({0x12, 0xFF, 0x00, 0x34, 0xFF, 0xD9, 0x56});
  byte_reader_reset(r.get());
  EXPECT_EQ(byte_reader_bits(r.get(), 8, MarkerHandling::kJpegMarkers), 0x12u);
  EXPECT_EQ(byte_reader_bits(r.get(), 16, MarkerHandling::kJpegMarkers), 0xFF34u);
  EXPECT_EQ(r->dcraw_reset, 0);
  // The marker stops refilling: the bits are missing and read as 0; the reader is then spent.
  EXPECT_EQ(byte_reader_bits(r.get(), 4, MarkerHandling::kJpegMarkers), 0u);
  EXPECT_EQ(r->dcraw_reset, 1);
  EXPECT_LT(r->dcraw_vbits, 0);
  EXPECT_EQ(byte_reader_bits(r.get(), 8, MarkerHandling::kJpegMarkers), 0u);
  byte_reader_reset(r.get());
  EXPECT_EQ(byte_reader_bits(r.get(), 8, MarkerHandling::kNone), 0x56u);
}

TEST(ByteReader, WithoutMarkerHandlingFFIsPlainData) {
  ReaderRecord r({0xFF, 0xD9, 0xAB});
  byte_reader_reset(r.get());
  EXPECT_EQ(byte_reader_bits(r.get(), 24, MarkerHandling::kNone), 0xFFD9ABu);
}

TEST(ByteReader, HuffmanTableLookupAndOverrun) {
  // Width 2: codes 0x -> symbol 3 (length 1), 10 -> 9, 11 -> 12 (length 2).
  const uint16_t table[] = {2, 1 << 8 | 3, 1 << 8 | 3, 2 << 8 | 9, 2 << 8 | 12};
  ReaderRecord r({0b01011111});
  byte_reader_reset(r.get());
  EXPECT_EQ(byte_reader_huff(r.get(), table, MarkerHandling::kNone), 3u);
  EXPECT_EQ(byte_reader_huff(r.get(), table, MarkerHandling::kNone), 9u);
  EXPECT_EQ(byte_reader_huff(r.get(), table, MarkerHandling::kNone), 12u);
  EXPECT_EQ(byte_reader_huff(r.get(), table, MarkerHandling::kNone), 12u);
  EXPECT_EQ(r->error_code, 0);
  // One bit is left and the data end: the two-bit code 1(0) runs past the held bits.
  EXPECT_EQ(byte_reader_huff(r.get(), table, MarkerHandling::kNone), 0u);
  EXPECT_EQ(r->error_code, kLoaderDataError);
}

TEST(WordReader, ReadsWordsInTheRecordsByteOrder) {
  const std::vector<uint8_t> bytes = {0x78, 0x56, 0x34, 0x12, 0xEF, 0xCD, 0xAB, 0x89};
  for (int16_t order : {kByteOrderIntel, kByteOrderMotorola}) {
    ReaderRecord r(bytes);
    r->order = order;
    word_reader_reset(r.get());
    const bool intel = order == kByteOrderIntel;
    EXPECT_EQ(word_reader_bits(r.get(), 4), intel ? 0x1u : 0x7u);
    EXPECT_EQ(word_reader_bits(r.get(), 32), intel ? 0x23456788u : 0x8563412Eu);
    EXPECT_EQ(word_reader_bits(r.get(), 28), intel ? 0x9ABCDEFu : 0xFCDAB89u);
    // Past the end of the file the words are zero.
    EXPECT_EQ(word_reader_bits(r.get(), 32), 0u);
    EXPECT_EQ(word_reader_bits(r.get(), 0), 0u);
  }
}

TEST(LoaderFrame, CancelledLoadLeavesADistinctCode) {
  ReaderRecord r({0});
  EXPECT_FALSE(loader_cancelled(r.get()));
  EXPECT_EQ(r->error_code, 0);
  request_cancel_loading(r.get());
  EXPECT_TRUE(loader_cancelled(r.get()));
  EXPECT_EQ(r->error_code, kLoaderCancelled);
}

TEST(LoaderFrame, SampleCountsAreCheckedIn64Bits) {
  EXPECT_EQ(sample_count({3, 4, 2}), 24u);
  EXPECT_FALSE(sample_count({-1, 4}).has_value());
  EXPECT_FALSE(sample_count({int64_t{1} << 40, int64_t{1} << 30}).has_value());
  uint16_t buffer[8];
  EXPECT_TRUE(buffer_holds(buffer, sizeof buffer, sample_count({2, 4})));
  EXPECT_FALSE(buffer_holds(buffer, sizeof buffer, sample_count({3, 3})));
  EXPECT_FALSE(buffer_holds(nullptr, sizeof buffer, sample_count({1})));
  EXPECT_FALSE(buffer_holds(buffer, sizeof buffer, std::nullopt));
}

TEST(LoaderFrame, LibRawProgressNeverStops) {
  for (int stage : {0, 1, 1 << 20}) EXPECT_EQ(libraw_progress_continue(nullptr, stage, 5, 10), 0);
}

}  // namespace
