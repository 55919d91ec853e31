/*
 * Tests the lossless-JPEG decoder, mostly on small streams made by the test encoder. The header
 * cases feed valid, altered and handwritten streams to ljpeg_open and check at which stage it
 * stops. The row tests follow the order the decoder needs: open, set an output sized by
 * ljpeg_row_samples, then decode, with the outcome read from info.status, info.output_pos and the
 * samples. The last tests call the Huffman table builder and the version check directly, without a
 * stream.
 */
#include "platform/codec/lossless_jpeg.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/lossless_jpeg_encoder.h"

namespace {

using test_support::JpegComponent;
using test_support::JpegSegment;
using test_support::LosslessJpegOptions;
using test_support::LosslessJpegStream;

// The second byte of each marker, the one that follows 0xFF.
constexpr uint8_t kSof3 = 0xC3, kDht = 0xC4, kDri = 0xDD, kSos = 0xDA;

// A 12-bit image of 9 x 4 with component identifiers from 1 up. Tables alternate between 0 and 1,
// so two or more components make the stream carry both tables.
LosslessJpegOptions small_options(int components = 1) {
  LosslessJpegOptions o;
  o.precision = 12;
  o.mcus_per_line = 9;
  o.lines = 4;
  o.components.clear();
  for (int k = 0; k < components; ++k) {
    o.components.push_back(
        JpegComponent{static_cast<uint8_t>(k + 1), 1, 1, static_cast<uint8_t>(k % 2)});
  }
  return o;
}

// One value per component, column and line, which fits components sampled 1 x 1. The remainder
// keeps values within 12 bits: four components need 144 values, and number 142 wraps from 4118 to
// 22.
std::vector<int32_t> ramp(const LosslessJpegOptions& o) {
  std::vector<int32_t> v;
  const int count = o.lines * o.mcus_per_line * static_cast<int>(o.components.size());
  for (int i = 0; i < count; ++i) v.push_back((i * 29) % 4096);
  return v;
}

LosslessJpegStream stream_of(const LosslessJpegOptions& o) {
  return test_support::encode_lossless_jpeg(o, ramp(o));
}

// A DHT body for one table: class/identifier byte, 16 counts, symbols.
std::vector<uint8_t> dht_table(uint8_t id, std::vector<uint8_t> counts,
                               std::vector<uint8_t> symbols) {
  // The high half of the first byte is the table class and the low half its identifier. Missing
  // counts are filled with zeros, so callers give only the leading code lengths.
  std::vector<uint8_t> out{id};
  counts.resize(16, 0);
  out.insert(out.end(), counts.begin(), counts.end());
  out.insert(out.end(), symbols.begin(), symbols.end());
  return out;
}

// Inserts before the first segment with this marker. The insertion invalidates the iterator, hence
// the immediate return. If no segment matches, the test is marked failed but the caller carries on
// with the stream unchanged.
void insert_before(LosslessJpegStream& s, uint8_t marker, JpegSegment segment) {
  for (auto it = s.headers.begin(); it != s.headers.end(); ++it) {
    if (it->marker == marker) {
      s.headers.insert(it, std::move(segment));
      return;
    }
  }
  FAIL() << "no segment " << int(marker);
}

// bytes is a function so that a stream is built while its own test runs, and a failure in
// insert_before is reported there rather than when the cases are registered.
struct HeaderCase {
  const char* name;
  std::function<std::vector<uint8_t>()> bytes;
  LjpegOpenResult expected;
  std::function<void(const DecompressInfo&)> check = nullptr;
};

class LjpegHeaders : public testing::TestWithParam<HeaderCase> {};

TEST_P(LjpegHeaders, OpenEndsWithTheExpectedResult) {
  const HeaderCase& c = GetParam();
  const std::vector<uint8_t> bytes = c.bytes();
  DecompressInfo info;
  EXPECT_EQ(ljpeg_open(&info, bytes, false), c.expected);
  // The check also runs after a failed open, since some cases look at what had been filled in by
  // then.
  if (c.check) c.check(info);
}

std::vector<HeaderCase> header_cases() {
  return {
      {"two_tables_in_one_dht", [] { return stream_of(small_options(2)).bytes(); },
       LjpegOpenResult::kReady,
       [](const DecompressInfo& i) {
         EXPECT_TRUE(i.huff_tables[0] && i.huff_tables[1]);
         EXPECT_EQ(i.cur_comp_info[1]->dc_table, 1);
       }},
      {"ac_class_table_fails_but_the_frame_is_still_found",
       [] {
         auto s = stream_of(small_options());
         // 0x10 is class 1, an AC table. The error is kept in status while the headers are read
         // on, so the width of 9 is known although the result is kBadFrame.
         insert_before(s, kSof3, {kDht, dht_table(0x10, {1}, {0})});
         return s.bytes();
       },
       LjpegOpenResult::kBadFrame,
       [](const DecompressInfo& i) {
         EXPECT_EQ(i.status, -1);
         EXPECT_EQ(i.image_width, 9);
       }},
      {"table_identifier_above_3",
       [] {
         auto s = stream_of(small_options());
         insert_before(s, kSof3, {kDht, dht_table(0x04, {1}, {0})});
         return s.bytes();
       },
       LjpegOpenResult::kBadFrame},
      {"oversubscribed_counts",
       [] {
         auto s = stream_of(small_options());
         // Three codes of one bit, where only 0 and 1 exist.
         insert_before(s, kSof3, {kDht, dht_table(0x02, {3}, {0, 1, 2})});
         return s.bytes();
       },
       LjpegOpenResult::kBadFrame},
      {"more_than_256_symbols",
       [] {
         auto s = stream_of(small_options());
         std::vector<uint8_t> counts(16, 0);
         counts[15] = 255;
         // A count is a single byte, so going past 256 takes two lengths: 255 + 2 = 257. The codes
         // themselves would fit the code space, which leaves the total as the only thing wrong.
         counts[14] = 2;
         insert_before(s, kSof3, {kDht, dht_table(0x02, counts, std::vector<uint8_t>(257))});
         return s.bytes();
       },
       LjpegOpenResult::kBadFrame},
      {"table_longer_than_its_segment",
       [] {
         auto s = stream_of(small_options());
         auto body = dht_table(0x02, {0, 2}, {0, 1});
         // 0x000C is 12, including the two length bytes, while the table takes 1 + 16 + 2 = 19.
         // The segment is written out by hand so that its length can disagree with its body.
         std::vector<uint8_t> raw{0xFF, kDht, 0x00, 0x0C};  // claims 10 bytes of tables
         raw.insert(raw.end(), body.begin(), body.end());
         insert_before(s, kSof3, {0, raw});
         return s.bytes();
       },
       LjpegOpenResult::kBadFrame},
      {"empty_dht_is_no_error",
       [] {
         auto s = stream_of(small_options());
         insert_before(s, kSof3, {kDht, {}});
         return s.bytes();
       },
       LjpegOpenResult::kReady},
      {"dri_length_not_4",
       [] {
         auto s = stream_of(small_options());
         // Three bytes of body make the length 5; the first two alone would be a valid interval.
         insert_before(s, kSof3, {kDri, {0x00, 0x04, 0x00}});
         return s.bytes();
       },
       LjpegOpenResult::kBadFrame},
      {"sof2_refused",
       [] {
         auto s = stream_of(small_options());
         s.find(kSof3)->marker = 0xC2;
         return s.bytes();
       },
       LjpegOpenResult::kBadFrame, [](const DecompressInfo& i) { EXPECT_EQ(i.image_width, 0); }},
      {"sof3_p16_four_components",
       [] {
         auto o = small_options(4);
         o.precision = 16;
         return stream_of(o).bytes();
       },
       LjpegOpenResult::kReady},
      {"frame_length_mismatch",
       [] {
         auto s = stream_of(small_options());
         // One component calls for a length of 8 + 3 = 11, and the extra byte makes it 12.
         s.find(kSof3)->payload.push_back(0);
         return s.bytes();
       },
       LjpegOpenResult::kBadFrame},
      {"precision_17",
       [] {
         auto s = stream_of(small_options());
         s.find(kSof3)->payload[0] = 17;
         return s.bytes();
       },
       LjpegOpenResult::kBadFrame},
      {"no_soi",
       [] {
         return std::vector<uint8_t>{0x00, 0xD8, 0xFF, 0xC3};
       },
       LjpegOpenResult::kBadFrame},
      {"fill_bytes_up_to_the_end_of_the_data",
       [] { return std::vector<uint8_t>{0xFF, 0xD8, 0x12, 0xFF, 0xFF, 0xFF}; },
       LjpegOpenResult::kBadFrame},
      {"unknown_scan_selector",
       [] {
         auto s = stream_of(small_options());
         // payload[0] is the number of components and payload[1] the first selector; the frame
         // knows only component 1.
         s.find(kSos)->payload[1] = 9;
         return s.bytes();
       },
       LjpegOpenResult::kBadScan},
      {"scan_of_no_components",
       [] {
         auto s = stream_of(small_options());
         s.find(kSos)->payload = {0, 1, 0, 0};
         return s.bytes();
       },
       LjpegOpenResult::kBadScan},
      {"scan_of_five_components",
       [] {
         auto s = stream_of(small_options());
         auto& p = s.find(kSos)->payload;
         // Five selector pairs and the three closing bytes match the length a scan of five needs,
         // so only the number of components is at fault.
         p = {5};
         for (int k = 0; k < 5; ++k) p.insert(p.end(), {1, 0});
         p.insert(p.end(), {1, 0, 0});
         return s.bytes();
       },
       LjpegOpenResult::kBadScan},
      {"scan_length_mismatch",
       [] {
         auto s = stream_of(small_options());
         s.find(kSos)->payload.push_back(0);
         return s.bytes();
       },
       LjpegOpenResult::kBadScan},
      {"eoi_before_the_scan",
       [] {
         auto s = stream_of(small_options());
         // With the last header and the scan data gone, the end marker comes next. The result is
         // kBadScan while status stays 0, so a caller has to look at the result and not at status
         // alone.
         s.headers.pop_back();
         s.scan.clear();
         return s.bytes();
       },
       LjpegOpenResult::kBadScan, [](const DecompressInfo& i) { EXPECT_EQ(i.status, 0); }},
      {"short_segment_lengths_skip_nothing",
       [] {
         auto s = stream_of(small_options());
         // A length includes its own two bytes: 2 means an empty body, and 0 or 1 would give a
         // negative one. In all three cases the next marker is looked for right after the length.
         for (uint8_t length : {0, 1, 2}) {
           insert_before(s, kSof3, {0, {0xFF, 0xE1, 0x00, length}});
         }
         return s.bytes();
       },
       LjpegOpenResult::kReady},
      {"dqt_body_is_searched_for_markers",
       [] {
         auto s = stream_of(small_options());
         // The body is not skipped by its length: the FF DD 00 04 00 12 inside it is taken as a
         // restart definition, and 0x0012 gives the interval 18.
         insert_before(s, kSof3, {0xDB, {0x00, 0xFF, kDri, 0x00, 0x04, 0x00, 0x12}});
         return s.bytes();
       },
       LjpegOpenResult::kReady, [](const DecompressInfo& i) { EXPECT_EQ(i.restart_interval, 18); }},
      {"restart_interval_below_the_width",
       [] {
         auto o = small_options();
         // Five MCUs are less than one line of 9, so the interval holds no whole row.
         o.restart_interval = 5;
         return stream_of(o).bytes();
       },
       LjpegOpenResult::kReady, [](const DecompressInfo& i) { EXPECT_EQ(i.restart_in_rows, 0); }},
      {"scan_table_never_defined",
       [] {
         auto s = stream_of(small_options());
         // The high half of this byte selects the DC table, here 2, which the stream does not
         // define. That shows only when decoding is set up, after the scan header has been
         // accepted.
         s.find(kSos)->payload[2] = 0x20;
         return s.bytes();
       },
       LjpegOpenResult::kBadSetup},
      {"subsampling_without_ycbcr_mode",
       [] {
         auto s = stream_of(small_options());
         // Six bytes of precision, size and component count come first, then the identifier, so
         // payload[7] is the sampling byte: 2 across, 1 down.
         s.find(kSof3)->payload[7] = 0x21;
         return s.bytes();
       },
       LjpegOpenResult::kBadSetup},
      {"point_transform_not_below_precision",
       [] {
         auto s = stream_of(small_options());
         // The last byte holds the point transform. Shifting 12-bit samples by 12 would leave no
         // bits.
         s.find(kSos)->payload.back() = 12;
         return s.bytes();
       },
       LjpegOpenResult::kBadSetup},
  };
}

INSTANTIATE_TEST_SUITE_P(Table, LjpegHeaders, testing::ValuesIn(header_cases()),
                         [](const testing::TestParamInfo<HeaderCase>& i) {
                           return std::string(i.param.name);
                         });

// A decoder over a ramp image, ready to decode into `out`.
struct OpenStream {
  // info writes into out, so the object must stay where it is: the info of a copy would still
  // write into the first object's samples. The same scaled value goes to all three calls, as the
  // size of a row depends on it.
  explicit OpenStream(std::vector<uint8_t> stream, bool scaled = false) : bytes(std::move(stream)) {
    EXPECT_EQ(ljpeg_open(&info, bytes, scaled), LjpegOpenResult::kReady);
    // 0xBEEF is above the ramp's 4095, so a sample left unwritten stands out.
    out.assign(ljpeg_row_samples(&info, scaled) * uint64_t(info.image_height), 0xBEEF);
    EXPECT_TRUE(ljpeg_set_output(&info, out, scaled));
  }
  std::vector<uint8_t> bytes;
  DecompressInfo info;
  std::vector<uint16_t> out;
};

TEST(LjpegRows, OutputTooSmallIsRefused) {
  const std::vector<uint8_t> bytes = stream_of(small_options(2)).bytes();
  DecompressInfo info;
  ASSERT_EQ(ljpeg_open(&info, bytes, false), LjpegOpenResult::kReady);
  // One sample short of 4 rows of 9 pixels with 2 components. A refused output is not kept, not
  // even in part.
  std::vector<uint16_t> out(9 * 2 * 4 - 1);
  EXPECT_FALSE(ljpeg_set_output(&info, out, false));
  EXPECT_TRUE(info.output.empty());
  // Without an output every row is an error, and nothing is written anywhere.
  ljpeg_decode_rows(&info);
  EXPECT_EQ(info.status, -1);
}

TEST(LjpegRows, TruncatedDataIsAnError) {
  auto s = stream_of(small_options());
  s.scan.resize(s.scan.size() / 2);
  std::vector<uint8_t> bytes = s.bytes();
  bytes.resize(bytes.size() - 2);  // no EOI: the file just ends
  OpenStream open(bytes);
  ljpeg_decode_rows(&open.info);
  EXPECT_EQ(open.info.status, -1);
  // An error does not cut the image short: the position still moves through all the rows, so only
  // status tells that the samples are not to be used.
  EXPECT_EQ(open.info.output_pos, open.out.size());
}

TEST(LjpegRows, ScanCutShortByAMarkerIsAnError) {
  auto s = stream_of(small_options());
  s.scan.resize(s.scan.size() / 2);
  OpenStream open(s.bytes());  // EOI right after half the data
  ljpeg_decode_rows(&open.info);
  EXPECT_EQ(open.info.status, -1);
}

TEST(LjpegRows, AbortFlagStopsBeforeTheNextRow) {
  OpenStream open(stream_of(small_options()).bytes());
  ljpeg_request_abort(&open.info);
  ljpeg_decode_rows(&open.info);
  // The flag is set before decoding starts, yet one row of 9 samples comes out, so it is looked at
  // after a row and not before the first.
  EXPECT_EQ(open.info.output_pos, 9u);
}

// Y 512 with no chroma is black; a luma far above the range clips to 16383.
TEST(LjpegRows, ScaledYCbCrLiteralPixels) {
  LosslessJpegOptions o;
  o.precision = 15;
  o.prediction = test_support::LjpegPrediction::ycbcr_blocks;
  // The first component is sampled 2 x 1, so the single MCU holds two lumas and one value of each
  // chroma: four coded values become two pixels of three samples. Precision 15 leaves room for
  // 20000, which is above the output limit of 16383.
  o.components = {JpegComponent{1, 2, 1, 0}, JpegComponent{2, 1, 1, 1}, JpegComponent{3, 1, 1, 1}};
  o.mcus_per_line = 1;
  o.lines = 1;
  OpenStream open(
      test_support::encode_lossless_jpeg(o, std::vector<int32_t>{512, 20000, 0, 0}).bytes(), true);
  ljpeg_decode_rows_scaled(&open.info, 1.0f, 1.0f, 1.0f);
  EXPECT_EQ(open.info.status, 0);
  EXPECT_EQ(open.out, (std::vector<uint16_t>{0, 0, 0, 16383, 16383, 16383}));
}

TEST(LjpegRows, ScaledDecodingNeedsThreeComponents) {
  OpenStream open(stream_of(small_options(2)).bytes());
  ljpeg_decode_rows_scaled(&open.info, 1.0f, 1.0f, 1.0f);
  EXPECT_EQ(open.info.status, -1);
  // The refusal comes before the first row, so unlike truncated data it leaves the position at 0.
  EXPECT_EQ(open.info.output_pos, 0u);
}

// A table whose code lengths run from 1 to 16, the large categories on the short codes: codes
// longer than the look-ahead, and codes that fit it while their difference bits do not, in
// every category from 0 to 16, both signs.
TEST(LjpegRows, CodesOfEveryLengthAndCategory) {
  test_support::HuffmanTable table;
  for (int length = 1; length <= 14; ++length) table.counts[length - 1] = 1;
  // Lengths 1 to 14 with one code each leave 4 of the 65536 16-bit codes free. Three of them are
  // used, which makes 17 codes for 17 categories and keeps the code of all ones unused, as JPEG
  // requires.
  table.counts[15] = 3;
  for (int category = 16; category >= 0; --category) {
    table.symbols.push_back(static_cast<uint8_t>(category));
  }
  LosslessJpegOptions o;
  o.precision = 16;
  o.components = {JpegComponent{}};
  o.tables[0] = table;
  std::vector<int32_t> values;
  // Half the 16-bit range is what lossless JPEG predicts for the very first sample, so the first
  // difference is 0.
  int32_t value = 32768;
  for (int category = 0; category <= 16; ++category) {
    const int32_t magnitude = category == 0 ? 0 : (1 << category) - 1;
    // The largest difference of the category, its negative and the smallest positive one: 7, -7
    // and 4 for category 3. Differences count modulo 65536, so in category 16 a step of 65535
    // amounts to -1 and it is 32768 that needs the category.
    for (const int32_t step : {magnitude, -magnitude, (1 << category) >> 1}) {
      value = (value + step) & 0xFFFF;
      values.push_back(value);
    }
  }
  o.mcus_per_line = static_cast<int>(values.size()) / 3;
  o.lines = 3;
  OpenStream open(test_support::encode_lossless_jpeg(o, values).bytes());
  ljpeg_decode_rows(&open.info);
  EXPECT_EQ(open.info.status, 0);
  EXPECT_EQ(open.out, std::vector<uint16_t>(values.begin(), values.end()));
}

TEST(LjpegTables, DerivedFromTheCounts) {
  ljpeg_huffman_table t{};
  // bits is indexed by code length, so index 0 stays unused.
  t.bits[2] = 3;  // 00, 01, 10
  t.bits[3] = 1;  // 110
  t.bits[9] = 1;  // 111000000
  const uint8_t symbols[] = {5, 6, 7, 8, 9};
  std::copy(std::begin(symbols), std::end(symbols), t.huffval);
  ASSERT_TRUE(ljpeg_build_huffman_table(&t));
  EXPECT_EQ(t.mincode[2], 0);
  EXPECT_EQ(t.maxcode[2], 2);
  EXPECT_EQ(t.maxcode[3], 6);
  // Codes go on counting from the last one: after 110 comes 111, which six more bits turn into
  // 111000000.
  EXPECT_EQ(t.mincode[9], 0b111000000);
  // valptr is the place in huffval of the first symbol of this length; 3 + 1 symbols have shorter
  // codes.
  EXPECT_EQ(t.valptr[9], 4);
  // No code is as small as -1, so a length without codes cannot match. The large value at 17 is
  // above any 17-bit code and ends a search through the lengths.
  EXPECT_EQ(t.maxcode[4], -1);
  EXPECT_EQ(t.maxcode[17], 0xFFFFF);
  // Look-ahead entries, keyed by the code and the bits after it.
  auto entry = [&t](uint32_t bits, int length) {
    // Aligns the bits to the top of the index and leaves the rest zero, so length must not exceed
    // kHuffmanLookupBits.
    return t.lookup[bits << (kHuffmanLookupBits - length)];
  };
  EXPECT_EQ(entry(0b01, 2).code_length, 2);
  EXPECT_EQ(entry(0b01, 2).symbol, 6);
  EXPECT_EQ(entry(0b01, 2).total_length, 8);  // code and difference in one lookup
  // Symbol 6 means six difference bits. A leading 0 marks a negative value, found by subtracting
  // 63: 000000 gives -63, while 111111 stays 63.
  EXPECT_EQ(entry(0b01'000000, 8).difference, -63);
  EXPECT_EQ(entry(0b01'111111, 8).difference, 63);
  EXPECT_EQ(entry(0b110'10000000, 11).difference, 128);
  // With eight difference bits 01111111 is 127, and 127 - 255 = -128.
  EXPECT_EQ(entry(0b110'01111111, 11).difference, -128);
  EXPECT_EQ(entry(0b00, 2).symbol, 5);
  // The 9-bit code fits but its 9 difference bits do not.
  EXPECT_EQ(entry(0b111000000, 9).code_length, 9);
  EXPECT_EQ(entry(0b111000000, 9).symbol, 9);
  // Code and difference would take 9 + 9 = 18 bits. A total of 0 beside a valid code length says
  // that the difference has to be read separately.
  EXPECT_EQ(entry(0b111000000, 9).total_length, 0);
  EXPECT_EQ(entry(0b111000001, 9).code_length, 0);  // no such code
  t.bits[1] = 1;                                    // now 1 + 3/2 + ... exceeds the code space
  // The 1-bit code takes half of the code space and the three 2-bit codes three quarters, already
  // 5/4 in all.
  EXPECT_FALSE(ljpeg_build_huffman_table(&t));
}

TEST(LjpegTables, ExtraBitsOnlyForDngBefore11) {
  // 0 is also below 0x01010000 but gives false, so a plain comparison with that bound would not
  // do.
  EXPECT_FALSE(ljpeg_ssss16_extra_bits_for(0));
  EXPECT_TRUE(ljpeg_ssss16_extra_bits_for(0x01000000));
  // The version has one byte per part, so this is the last value before 1.1.0.0.
  EXPECT_TRUE(ljpeg_ssss16_extra_bits_for(0x0100FFFF));
  EXPECT_FALSE(ljpeg_ssss16_extra_bits_for(0x01010000));
}

}  // namespace
