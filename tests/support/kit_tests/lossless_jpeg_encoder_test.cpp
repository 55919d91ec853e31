/*
 * Checks the lossless JPEG encoder at three levels: the differences between samples and their
 * predictions, the Huffman tables, and the bytes of the finished stream. Tests of prediction go
 * through ljpeg_differences and need no codes; those of codes, markers and headers run
 * encode_lossless_jpeg, often with a tiny table set by hand so that the scan can be followed bit
 * by bit. The images are a few samples each, so every expected value can be worked out from the
 * neighbours left (Ra), above (Rb) and above left (Rc).
 */
#include "tests/support/lossless_jpeg_encoder.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace test_support {
namespace {

// Drops the table number that comes with each difference, for tests of prediction alone.
std::vector<int32_t> differences_of(const LosslessJpegOptions& o,
                                    const std::vector<int32_t>& samples) {
  std::vector<int32_t> out;
  for (const CodedDifference& d : ljpeg_differences(o, samples)) out.push_back(d.difference);
  return out;
}

// An 8-bit stream of `mcus` x `lines` (P0 128), the other options at their defaults.
LosslessJpegOptions eight_bit(int mcus, int lines) {
  LosslessJpegOptions o;
  o.precision = 8;
  o.mcus_per_line = mcus;
  o.lines = lines;
  return o;
}

HuffmanTable table_of(std::vector<uint8_t> counts, std::vector<uint8_t> symbols) {
  HuffmanTable t;
  // A shorter list of counts sets the first lengths only; the rest keep their initial value, which
  // the whole-stream test expects to be zero.
  std::copy(counts.begin(), counts.end(), t.counts.begin());
  t.symbols = std::move(symbols);
  return t;
}

TEST(LosslessJpegEncoder, WritesAWholeStreamByteForByte) {
  LosslessJpegOptions o = eight_bit(2, 2);
  o.tables[0] = table_of({0, 3}, {0, 1, 2});  // codes 00, 01, 10
  // Differences 0, +2, -1, 0: "00" "10"+"10" "01"+"0" "00", padded with ones.
  const std::vector<uint16_t> samples{128, 130, 127, 127};
  const std::vector<uint8_t> expected{
      0xFF, 0xD8,                                                  // SOI
      0xFF, 0xC4, 0x00, 0x16, 0x00,                                // DHT, class 0 table 0
      0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  //
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x02,        //
      0xFF, 0xC3, 0x00, 0x0B, 0x08, 0x00, 0x02, 0x00, 0x02, 0x01,  // SOF3: P 8, Y 2, X 2
      0x01, 0x11, 0x00,                                            //
      0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x01, 0x00, 0x00,  // SOS: predictor 1
      0x29, 0x1F,                                                  // scan
      0xFF, 0xD9};
  EXPECT_EQ(encode_lossless_jpeg(o, samples), expected);
}

TEST(LosslessJpegEncoder, PredictorsFollowTheirNeighbours) {
  // The last sample 112 has Ra 105, Rb 110, Rc 100.
  const std::vector<int32_t> image{100, 110, 105, 112};
  // The predictions behind these are none, 105, 110, 100, then 105 + 110 - 100 = 115, 105 + (10 >>
  // 1) = 110, 110 + (5 >> 1) = 112 and (105 + 110) >> 1 = 107.
  const int32_t expected_last[] = {112, 7, 2, 12, -3, 2, 0, 5};  // predictors 0 to 7
  for (int predictor = 0; predictor <= 7; ++predictor) {
    LosslessJpegOptions o = eight_bit(2, 2);
    o.predictor = predictor;
    const auto d = differences_of(o, image);
    // The first three samples are predicted by 128, the left and the above whatever the predictor,
    // so only the last one shows the choice.
    EXPECT_EQ(d, (std::vector<int32_t>{-28, 10, 5, expected_last[predictor]}))
        << "predictor " << predictor;
  }
  // Ra 10, Rb 20, Rc 15 predict 20 + ((10 - 15) >> 1) = 17 with predictor 6.
  LosslessJpegOptions o = eight_bit(2, 2);
  o.predictor = 6;
  // The shift rounds down: -5 >> 1 is -3. Rounding towards zero would predict 18 and leave -1
  // instead of 0.
  EXPECT_EQ(differences_of(o, {15, 20, 10, 17}), (std::vector<int32_t>{-113, 5, -5, 0}));
}

TEST(LosslessJpegEncoder, PointTransformOnlyMovesTheFirstPrediction) {
  LosslessJpegOptions o;
  o.precision = 12;
  o.point_transform = 2;  // P0 = 1 << (12 - 2 - 1)
  o.mcus_per_line = 2;
  o.lines = 1;
  // P0 is 512, and the samples are taken as already shifted: 520 - 512 stays 8.
  EXPECT_EQ(differences_of(o, {512, 520}), (std::vector<int32_t>{0, 8}));
}

TEST(LosslessJpegEncoder, Category16WithAndWithoutExtraBits) {
  LosslessJpegOptions o;
  o.mcus_per_line = 1;
  o.lines = 1;
  o.tables[0] = table_of({1}, {16});  // category 16 has the code "0"
  // 0 - 32768 wraps to 32768: category 16.
  EXPECT_EQ(differences_of(o, {0}), (std::vector<int32_t>{32768}));
  // The code "0" and seven ones of padding.
  EXPECT_EQ(encode_lossless_jpeg(o, std::vector<int32_t>{0}).scan, (std::vector<uint8_t>{0x7F}));
  o.category16_extra_bits = true;
  // Now the 16 bits of 32768 follow the code: 0, 1000000000000000, then seven ones.
  EXPECT_EQ(encode_lossless_jpeg(o, std::vector<int32_t>{0}).scan,
            (std::vector<uint8_t>{0x40, 0x00, 0x7F}));
}

TEST(LosslessJpegEncoder, RestartMarkersCountAndCanBeWrong) {
  LosslessJpegOptions o = eight_bit(1, 5);
  o.restart_lines = 2;
  o.tables[0] = table_of({1}, {0});
  const std::vector<int32_t> flat(5, 128);  // every difference 0, one bit "0" each
  LosslessJpegStream s = encode_lossless_jpeg(o, flat);
  EXPECT_EQ(s.scan, (std::vector<uint8_t>{0x3F, 0xFF, 0xD0, 0x3F, 0xFF, 0xD1, 0x7F}));
  ASSERT_NE(s.find(0xDD), nullptr);
  EXPECT_EQ(s.find(0xDD)->payload, (std::vector<uint8_t>{0x00, 0x02}));

  // Marker 1, counted from 0, carries number 3 in place of its own, so D1 becomes D3; the coded
  // data stay the same.
  o.wrong_marker = RestartMarkerFault{1, 3};
  EXPECT_EQ(encode_lossless_jpeg(o, flat).scan,
            (std::vector<uint8_t>{0x3F, 0xFF, 0xD0, 0x3F, 0xFF, 0xD3, 0x7F}));

  o.wrong_marker.reset();
  o.lines = 10;
  o.restart_lines = 1;
  const auto scan = encode_lossless_jpeg(o, std::vector<int32_t>(10, 128)).scan;
  std::vector<uint8_t> numbers;
  for (size_t i = 1; i < scan.size(); ++i) {
    // In coded data a 0xFF is followed by a stuffed zero, so this pair can only be a restart
    // marker.
    if (scan[i - 1] == 0xFF && scan[i] >= 0xD0 && scan[i] <= 0xD7)
      numbers.push_back(scan[i] - 0xD0);
  }
  // Ten lines have nine markers between them, and the number wraps after 7.
  EXPECT_EQ(numbers, (std::vector<uint8_t>{0, 1, 2, 3, 4, 5, 6, 7, 0}));
}

TEST(LosslessJpegEncoder, RestartResetsPredictionByTheChosenRules) {
  LosslessJpegOptions o = eight_bit(2, 2);
  o.predictor = 2;
  o.restart_lines = 1;
  const std::vector<int32_t> image{10, 20, 30, 40};
  // Standard: the line after a marker starts afresh and then predicts from the left.
  EXPECT_EQ(differences_of(o, image), (std::vector<int32_t>{-118, 10, -98, 10}));
  // Running columns: only column 0 restarts; column 1 keeps predictor 2 (above).
  o.prediction = LjpegPrediction::running_columns;
  // Only the last value changes, from 40 - 30 (left) to 40 - 20 (above).
  EXPECT_EQ(differences_of(o, image), (std::vector<int32_t>{-118, 10, -98, 20}));
}

TEST(LosslessJpegEncoder, RunningColumnsChainTheLumaSlots) {
  LosslessJpegOptions o = eight_bit(2, 2);
  o.prediction = LjpegPrediction::running_columns;
  // The two luma samples of a block share one chain that runs on into the next block: 102 - 100 =
  // 2, then 104 - 102 = 2. Each chroma component has its own: 52 - 50 = 2. A new line starts from
  // the first value of the line above: 101 - 100 = 1.
  o.chained_slots = 2;
  // Each component is its id, horizontal and vertical sampling, and table; the last field is what
  // the table check below sees.
  o.components = {{1, 2, 1, 0}, {2, 1, 1, 1}, {3, 1, 1, 1}};
  const std::vector<int32_t> yycc{100, 102, 50, 60, 104, 103, 52, 59,  // line 0
                                  101, 99,  51, 58, 98,  97,  50, 61};
  const auto coded = ljpeg_differences(o, yycc);
  std::vector<int32_t> d;
  std::vector<uint8_t> tables;
  for (const auto& c : coded) {
    d.push_back(c.difference);
    tables.push_back(c.table);
  }
  EXPECT_EQ(d, (std::vector<int32_t>{-28, 2, -78, -68, 2, -1, 2, -1,  //
                                     1, -2, 1, -2, -1, -1, -1, 3}));
  EXPECT_EQ(tables, (std::vector<uint8_t>{0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1}));
}

TEST(LosslessJpegEncoder, YCbCrBlocksPredictAcrossBlocksAndLines) {
  LosslessJpegOptions o = eight_bit(2, 2);  // P0 128, chroma 64
  o.prediction = LjpegPrediction::ycbcr_blocks;
  o.components = {{1, 2, 1, 0}, {2, 1, 1, 1}, {3, 1, 1, 1}};
  EXPECT_EQ(differences_of(o, {130, 131, 60, 70, 129, 133, 62, 65,  //
                               128, 140, 59, 71, 141, 139, 58, 72}),
            (std::vector<int32_t>{2, 1, -4, 6, -2, 4, 2, -5,  //
                                  -2, 12, -1, 1, 1, -2, -1, 1}));

  o.components[0].v = 2;  // 4:2:0 blocks: Y00 Y01 Y10 Y11 Cb Cr
  o.lines = 1;
  // The lower luma row starts from the sample above in the first block, 102 - 100 = 2, and from
  // the lower right sample of the block before in the next, 106 - 103 = 3.
  EXPECT_EQ(differences_of(o, {100, 101, 102, 103, 10, 20, 104, 105, 106, 107, 11, 19}),
            (std::vector<int32_t>{-28, 1, 2, 1, -54, -44, 3, 1, 3, 1, 1, -1}));
  const LosslessJpegStream s = encode_lossless_jpeg(
      o, std::vector<int32_t>{100, 101, 102, 103, 10, 20, 104, 105, 106, 107, 11, 19});
  LosslessJpegStream copy = s;
  // Frame: Y 2 (one line of 2x2 blocks), X 4 (two blocks), Y sampled 2x2.
  EXPECT_EQ(copy.find(0xC3)->payload,
            (std::vector<uint8_t>{8, 0, 2, 0, 4, 3, 1, 0x22, 0, 2, 0x11, 0, 3, 0x11, 0}));
  // The table number sits in the high four bits, so table 1 reads 0x10. The last three bytes hold
  // predictor 1 and no point transform.
  EXPECT_EQ(copy.find(0xDA)->payload,
            (std::vector<uint8_t>{3, 1, 0x00, 2, 0x10, 3, 0x10, 1, 0, 0}));
}

TEST(LosslessJpegEncoder, OptimalTablesAreShortestAndLimitedTo16Bits) {
  // Without the reserved code of all ones the two rarest symbols would both have 3 bits; keeping
  // it free pushes the last one to 4.
  const HuffmanTable t = HuffmanTable::optimal({10, 5, 2, 1});
  EXPECT_EQ(t.counts, (std::array<uint8_t, 16>{1, 1, 1, 1}));
  EXPECT_EQ(t.symbols, (std::vector<uint8_t>{0, 1, 2, 3}));
  const auto codes = huffman_codes(t);
  EXPECT_EQ(codes[3].bits, 0b1110);  // all ones stays free
  EXPECT_EQ(codes[3].length, 4);

  // Doubling frequencies would need codes of up to 17 bits.
  std::array<uint64_t, 17> steep{};
  for (int i = 0; i < 17; ++i) steep[static_cast<size_t>(i)] = uint64_t(1) << i;
  const HuffmanTable limited = HuffmanTable::optimal(steep);
  // The sum of 2^-length over the codes reaches 1 when the code space is full; below 1, a code is
  // left over.
  double kraft = 0;
  for (int l = 1; l <= 16; ++l)
    kraft += limited.counts[static_cast<size_t>(l - 1)] / double(1 << l);
  EXPECT_EQ(limited.symbols.size(), 17u);
  EXPECT_LT(kraft, 1.0);

  // A lone symbol still gets a code of one bit, and symbols of frequency 0 get none.
  const HuffmanTable single = HuffmanTable::optimal({0, 0, 7});
  EXPECT_EQ(single.counts[0], 1);
  EXPECT_EQ(single.symbols, (std::vector<uint8_t>{2}));
}

TEST(LosslessJpegEncoder, RejectsWhatItCannotWrite) {
  LosslessJpegOptions o = eight_bit(2, 1);
  // Two samples fit this image and three are given.
  EXPECT_THROW(encode_lossless_jpeg(o, std::vector<uint16_t>{1, 2, 3}), std::invalid_argument);
  o.tables[0] = table_of({1}, {0});
  // The table codes only category 0, while 129 - 128 = 1 needs category 1.
  EXPECT_THROW(encode_lossless_jpeg(o, std::vector<uint16_t>{128, 129}), std::invalid_argument);
}

TEST(LosslessJpegEncoder, CanonSliceOrderTakesSliceAfterSlice) {
  const std::vector<uint16_t> image{0, 1, 2, 3,  //
                                    4, 5, 6, 7};
  // One slice of width 3, then a last one of width 1: each is read through both lines before the
  // next begins.
  EXPECT_EQ(canon_slice_order(image, 4, 2, {1, 3, 1}),
            (std::vector<uint16_t>{0, 1, 2, 4, 5, 6, 3, 7}));
  // 1 * 2 + 1 = 3 columns do not cover the width of 4.
  EXPECT_THROW(canon_slice_order(image, 4, 2, {1, 2, 1}), std::invalid_argument);
}

}  // namespace
}  // namespace test_support
