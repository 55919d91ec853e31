// The Sony key stream against words worked out by hand, and the ARW1, ARW2 and SRF loaders on
// hand-made data.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/codec/byte_order.h"
#include "rawdecoder/loaders/loader_frame.h"
#include "rawdecoder/loaders/sony_keystream.h"
#include "rawdecoder/loaders/sony_loaders.h"
#include "tests/rawdecoder/loaders/loader_test_record.h"
#include "tests/rawdecoder/sony_arw_fixture.h"
#include "tests/support/bit_writer.h"

namespace {

using loader_tests::LoaderRecord;
using test_support::BitOrder;
using test_support::BitWriter;

// Words of the stream computed apart from the decoder.
TEST(SonyKeystream, GivesTheWordsWorkedOutByHand) {
  struct Case {
    uint32_t key;
    uint32_t skip;
    std::vector<uint32_t> words;
  };
  const Case cases[] = {
      {0x5A3C9E01, 0, {0xCAA6A870, 0x81807A53, 0x60023197}},
      {0, 0, {0x729318FF, 0x5E5A83AE}},
      {0x12345678, 190, {0xE1AE2C47, 0x72352A07, 0x178CC375}},  // past the 128-word ring
  };
  for (const Case& c : cases) {
    SonyKeystream stream(c.key);
    for (uint32_t i = 0; i < c.skip; ++i) stream.next();
    for (uint32_t word : c.words) EXPECT_EQ(stream.next(), word) << std::hex << c.key;
  }
}

// A block of 10 bytes: two big-endian words are XORed, the last two bytes stay; zero bytes
// become the stream's words themselves.
TEST(SonyKeystream, DescramblesWholeBigEndianWordsOnly) {
  std::vector<uint8_t> block(10, 0);
  block[8] = 0xAB;
  block[9] = 0xCD;
  SonyKeystream(0).descramble(block);
  const std::vector<uint8_t> expected = {0x72, 0x93, 0x18, 0xFF, 0x5E,
                                         0x5A, 0x83, 0xAE, 0xAB, 0xCD};
  EXPECT_EQ(block, expected);
}

TEST(SonyArw2Curve, RisesByPowersOfTwoBetweenKnots) {
  const uint16_t knots[6] = {0, 1000, 1500, 2000, 3000, 4095};
  uint16_t curve[4096];
  build_sony_arw2_curve(knots, curve);
  EXPECT_EQ(curve[0], 0);
  EXPECT_EQ(curve[1000], 1000);
  EXPECT_EQ(curve[1001], 1002);
  EXPECT_EQ(curve[1500], 2000);
  EXPECT_EQ(curve[2000], 4000);
  EXPECT_EQ(curve[3000], 12000);
  EXPECT_EQ(curve[4095], 12000 + 16 * 1095);
  // A reversed segment adds nothing; the next one starts after its own first knot.
  const uint16_t reversed[6] = {0, 100, 50, 200, 300, 4095};
  build_sony_arw2_curve(reversed, curve);
  EXPECT_EQ(curve[50], 50);
  EXPECT_EQ(curve[51], 54);
  EXPECT_EQ(curve[200], 650);
}

// One ARW2 block, least significant bit first: maximum 1500 at index 2, minimum 1372 (spread
// exactly 128: shift 1) at index 5, deltas 0, 1, ..., 13 and a delta of 127 that would overflow.
TEST(SonyArw2Loader, DecodesOneBlockPairThroughTheCurve) {
  const auto block = [](uint32_t max, uint32_t min, uint32_t imax, uint32_t imin,
                        const std::vector<uint32_t>& deltas) {
    BitWriter out(BitOrder::lsb_first);
    out.put(max, 11);
    out.put(min, 11);
    out.put(imax, 4);
    out.put(imin, 4);
    for (uint32_t d : deltas) out.put(d, 7);
    return out.take();
  };
  std::vector<uint32_t> deltas(14);
  for (uint32_t i = 0; i < 14; ++i) deltas[i] = i;
  std::vector<uint8_t> row = block(1500, 1372, 2, 5, deltas);
  deltas[13] = 127;
  const std::vector<uint8_t> odd = block(2047, 1000, 0, 15, deltas);  // shift 4
  row.insert(row.end(), odd.begin(), odd.end());
  LoaderRecord rec(row);
  rec.set_frame(32, 1);
  const uint16_t linear[6] = {0, 4095, 4095, 4095, 4095, 4095};
  std::copy(std::begin(linear), std::end(linear), rec->sony.sony_curve);
  load_sony_arw2_raw(rec.get());
  ASSERT_EQ(rec->error_code, 0);
  const std::vector<uint16_t>& s = rec.cfa();
  EXPECT_EQ(s[0], 2 * (1372 + (0 << 1)));
  EXPECT_EQ(s[4], 2 * 1500);
  EXPECT_EQ(s[10], 2 * 1372);
  EXPECT_EQ(s[2], 2 * (1372 + (1 << 1)));
  EXPECT_EQ(s[1], 2 * 2047);
  EXPECT_EQ(s[31], 2 * 1000);
  EXPECT_EQ(s[29], 4094);  // 1000 + (127 << 4) capped at 2047
}

TEST(SonyArw2Loader, RowsNarrowerThanABlockPairStoreNothing) {
  LoaderRecord rec(std::vector<uint8_t>(30 * 2, 0xFF));
  rec.set_frame(30, 2);
  load_sony_arw2_raw(rec.get());
  EXPECT_EQ(rec->error_code, 0);
  EXPECT_EQ(rec.cfa(), std::vector<uint16_t>(60, 0xBEEF));
}

TEST(SonyArw1Loader, RoundTripsColumnsOfEvenThenOddRows) {
  const int w = 7, h = 4;
  std::vector<uint16_t> v(size_t(w * h));
  for (size_t i = 0; i < v.size(); ++i) v[i] = uint16_t((i * 977 + 5) % 4096);
  v[3] = v[10];  // a zero difference somewhere
  LoaderRecord rec(sony_fixtures::arw1_stream(v, w, h));
  rec.set_frame(w, h);
  load_sony_arw1_raw(rec.get());
  ASSERT_EQ(rec->error_code, 0);
  EXPECT_EQ(rec.cfa(), v);
}

// Prefix 01 then 1 is a zero difference without value bits; 0000 ... gives the long lengths.
TEST(SonyArw1Loader, ReadsTheLengthCodesWorkedOutByHand) {
  BitWriter out(BitOrder::msb_first);
  out.put(0b011, 3);  // 0
  out.put(0b11, 2);   // length 1
  out.put(1, 1);      // +1
  out.put(0b00, 2);   // length 4 + 2
  out.put(0b001, 3);
  out.put(0b000011, 6);  // 3 - 63 = -60
  out.put(0, 2);         // length 17: 13 zeros and one ignored bit
  out.put(0, 13);
  out.put(1, 1);
  out.put(0x10000 + 5, 17);  // +65541
  LoaderRecord rec(out.take());
  rec.set_frame(1, 4);
  load_sony_arw1_raw(rec.get());
  ASSERT_EQ(rec->error_code, 0);
  // Rows 0, 2, 1, 3 of the single column.
  EXPECT_EQ(rec.cfa(), (std::vector<uint16_t>{0, uint16_t(1 - 60), 1, uint16_t(-59 + 65541)}));
}

TEST(SonyArw1Loader, AStreamCutShortIsADataError) {
  const int w = 9, h = 6;
  std::vector<uint16_t> v(size_t(w * h));
  for (size_t i = 0; i < v.size(); ++i) v[i] = uint16_t((i * 3001 + 7) % 4096);
  std::vector<uint8_t> stream = sony_fixtures::arw1_stream(v, w, h);
  stream.resize(stream.size() / 2);
  LoaderRecord rec(stream);
  rec.set_frame(w, h);
  load_sony_arw1_raw(rec.get());
  EXPECT_EQ(rec->error_code, kLoaderDataError);
}

// An SRF file: the key pointer byte at 200896, the header key four bytes further per unit, the
// scrambled header at 164600 holding the data key, then scrambled big-endian rows.
struct SrfFile {
  std::vector<uint8_t> bytes;
  std::vector<std::vector<uint16_t>> rows;
};

SrfFile srf_file(int raw_width, int height, int64_t data_offset) {
  const uint32_t header_key = 0x01020304, data_key = 0xCAFEF00D;
  SrfFile f{std::vector<uint8_t>(size_t(data_offset) + size_t(raw_width * height * 2), 0), {}};
  f.bytes[200896] = 3;
  for (int i = 0; i < 4; ++i) f.bytes[size_t(200908 + i)] = uint8_t(header_key >> (24 - 8 * i));
  std::vector<uint8_t> header(40, 0x5C);
  for (int i = 0; i < 4; ++i) header[size_t(22 + i)] = uint8_t(data_key >> (8 * i));
  SonyKeystream(header_key).descramble(header);
  std::copy(header.begin(), header.end(), f.bytes.begin() + 164600);
  SonyKeystream rows(data_key);
  for (int r = 0; r < height; ++r) {
    std::vector<uint16_t> samples(static_cast<size_t>(raw_width));
    std::vector<uint8_t> row;
    for (int c = 0; c < raw_width; ++c) {
      samples[size_t(c)] = uint16_t(1000 + 37 * r + 11 * c);
      row.push_back(uint8_t(samples[size_t(c)] >> 8));
      row.push_back(uint8_t(samples[size_t(c)]));
    }
    rows.descramble(row);
    std::copy(row.begin(), row.end(), f.bytes.begin() + data_offset + r * raw_width * 2);
    f.rows.push_back(samples);
  }
  return f;
}

TEST(SonySrfLoader, UnscramblesRowsAndAveragesTheMaskedColumns) {
  const int raw_width = 21, width = 8, height = 3, left = 12;
  const SrfFile f = srf_file(raw_width, height, 210000);
  LoaderRecord rec(f.bytes);
  rec.set_frame(width, height);
  rec->geometry.raw_width = raw_width;
  rec->geometry.left_margin = left;
  rec->data_offset = 210000;
  rec->levels.black = 100;
  load_sony_srf_raw(rec.get());
  ASSERT_EQ(rec->error_code, 0);
  int64_t sum = 100;
  for (int r = 0; r < height; ++r) {
    for (int c = 0; c < width; ++c) {
      EXPECT_EQ(rec.cfa()[size_t(r * width + c)], f.rows[size_t(r)][size_t(left + c)]);
    }
    for (int c = 9; c < left; ++c) sum += f.rows[size_t(r)][size_t(c)];
  }
  EXPECT_EQ(rec->levels.black, int32_t(sum / ((left - 9) * height)));
  EXPECT_EQ(rec->levels.maximum, 16368);
  EXPECT_EQ(rec->order, kByteOrderMotorola);
  // Loaded again, the record averages from the black it was opened with, not the one it found.
  load_sony_srf_raw(rec.get());
  ASSERT_EQ(rec->error_code, 0);
  EXPECT_EQ(rec->levels.black, int32_t(sum / ((left - 9) * height)));
}

TEST(SonySrfLoader, RefusesShortFilesAndMarginsPastTheRow) {
  const SrfFile f = srf_file(21, 3, 210000);
  {
    std::vector<uint8_t> cut(f.bytes.begin(), f.bytes.end() - 5);
    LoaderRecord rec(cut);
    rec.set_frame(8, 3);
    rec->geometry.raw_width = 21;
    rec->data_offset = 210000;
    load_sony_srf_raw(rec.get());
    EXPECT_EQ(rec->error_code, kLoaderDataError);
  }
  LoaderRecord rec(f.bytes);
  rec.set_frame(8, 3);
  rec->geometry.raw_width = 21;
  rec->geometry.left_margin = 14;
  rec->data_offset = 210000;
  load_sony_srf_raw(rec.get());
  EXPECT_EQ(rec->error_code, kLoaderDataError);
  EXPECT_EQ(rec.cfa(), std::vector<uint16_t>(24, 0xBEEF));
}

}  // namespace
