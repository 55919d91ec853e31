// The VC-5 decoder on hand-built streams: the codebook, one inverse step worked out by hand,
// a whole stream with known coefficients, the errors of hostile streams and the mosaic.
#include "rawdecoder/loaders/vc5_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/dispatch/cpu_count.h"
#include "rawdecoder/loaders/vc5_codebook.h"
#include "rawdecoder/loaders/vc5_stream_decode.h"
#include "rawdecoder/loaders/vc5_wavelets.h"
#include "tests/rawdecoder/loaders/vc5_stream_fixture.h"

namespace {

using vc5_fixtures::StreamSpec;
using vc5_fixtures::StreamWriter;

void* test_allocate(size_t bytes) { return std::malloc(bytes); }
void test_release(void* block) { std::free(block); }
constexpr vc5_allocator kAllocator{test_allocate, test_release};

// A stream decoded as the loader decodes it, its planes kept.
class Decoded : public Vc5StreamDecode {
 public:
  explicit Decoded(const std::vector<uint8_t>& bytes) : Vc5StreamDecode(bytes, kVc5Rggb14) {}

  std::vector<uint16_t> plane(uint32_t k) const {
    const vc5_component_plane& p = image().planes[k];
    return {p.samples, p.samples + uint64_t(p.width) * p.height};
  }
};

std::vector<uint8_t> padded(test_support::BitWriter& bits) {
  return vc5_fixtures::padded_to_words(bits);
}

// --- codebook ---

TEST(Vc5Codebook, IsACompletePrefixCodeOf264Codewords) {
  const auto book = vc5_codebook();
  ASSERT_EQ(book.size(), 264u);
  uint64_t kraft = 0;  // in units of 2^-26: a complete code sums to exactly 2^26
  for (size_t i = 0; i < book.size(); ++i) {
    const Vc5Codeword& a = book[i];
    ASSERT_GE(a.length, 1);
    ASSERT_LE(a.length, kVc5LongestCodeword);
    ASSERT_LT(uint64_t{a.code}, uint64_t{1} << a.length);
    if (i > 0) {
      EXPECT_LE(book[i - 1].length, a.length) << i;  // the search relies on the order
    }
    kraft += uint64_t{1} << (kVc5LongestCodeword - a.length);
    for (size_t j = 0; j < i; ++j) {
      const Vc5Codeword& b = book[j];  // not longer than a
      ASSERT_NE(a.code >> (a.length - b.length), b.code) << j << " is a prefix of " << i;
    }
  }
  EXPECT_EQ(kraft, uint64_t{1} << kVc5LongestCodeword);
}

TEST(Vc5Codebook, HoldsEveryMagnitudeTheZeroRunsAndTheBandEnd) {
  std::vector<int> magnitudes(256, 0);
  std::vector<int> zero_runs;
  int band_ends = 0;
  for (const Vc5Codeword& word : vc5_codebook()) {
    if (word.run == 1 && word.magnitude > 0) ++magnitudes[word.magnitude];
    if (word.magnitude == 0) zero_runs.push_back(word.run);
    if (word.run == 0 && word.magnitude == 1) ++band_ends;
  }
  for (int m = 1; m < 256; ++m) EXPECT_EQ(magnitudes[size_t(m)], 1) << m;
  std::sort(zero_runs.begin(), zero_runs.end());
  EXPECT_EQ(zero_runs, (std::vector<int>{1, 12, 20, 32, 60, 100, 180, 320}));
  EXPECT_EQ(band_ends, 1);
}

TEST(Vc5Codebook, FindsEachCodewordByItsBits) {
  struct Row {
    const char* bits;
    uint16_t run, magnitude;
  };
  const Row kTelling[] = {{"0", 1, 0},          {"10", 1, 1},         {"111", 1, 2},
                          {"11001", 1, 3},      {"110000", 1, 4},     {"110110", 1, 5},
                          {"1100011", 1, 6},    {"1101011", 1, 7},    {"1101111", 1, 8},
                          {"1101001", 12, 0},   {"11010001", 20, 0},  {"110001010", 32, 0},
                          {"1101000011", 60, 0}, {"11010000101", 100, 0},
                          {"1100010111111", 180, 0}, {"1101110100101", 320, 0},
                          {"11000100010100101110100011", 0, 1}};
  for (const Row& row : kTelling) {
    const std::string bits = row.bits;
    const uint32_t code = std::stoul(bits, nullptr, 2);
    for (uint32_t tail : {0u, 0xFFFFFFFFu}) {
      const uint32_t next = bits.size() == 32 ? code
                            : code << (32 - bits.size()) | (tail >> bits.size());
      const Vc5Codeword word = vc5_find_codeword(next);
      EXPECT_EQ(word.length, bits.size()) << bits;
      EXPECT_EQ(word.run, row.run) << bits;
      EXPECT_EQ(word.magnitude, row.magnitude) << bits;
    }
  }
  for (const Vc5Codeword& word : vc5_codebook()) {
    const Vc5Codeword found = vc5_find_codeword(word.code << (32 - word.length));
    EXPECT_EQ(found.code, word.code);
    EXPECT_EQ(found.length, word.length);
  }
}

// --- one inverse step ---

// Band 0 all 100, one band-1 coefficient 1 (quantisation 8, so 8) at row 0, column 1: worked
// through the vertical filters (column 1 gives 5, 2 / 0, -1 / -1, 0 for the three row pairs)
// and the horizontal ones, halved at the end.
TEST(Vc5InverseTransform, OneStepAsWorkedOutByHand) {
  const std::vector<uint16_t> kWhole = {25, 25, 27, 22, 25, 25,  //
                                        25, 25, 26, 24, 25, 25,  //
                                        25, 25, 25, 25, 25, 25,  //
                                        25, 25, 24, 25, 25, 25,  //
                                        25, 25, 24, 25, 25, 25,  //
                                        25, 25, 25, 25, 25, 25};
  for (uint32_t size : {6u, 5u}) {
    vc5_wavelet* w = vc5_allocate_wavelet(kAllocator, 3, 3);
    ASSERT_NE(w, nullptr);
    std::fill_n(w->bands[0], 4 * 9, int16_t{0});
    std::fill_n(w->bands[0], 9, int16_t{100});
    w->bands[1][1] = 1;
    w->quantisation[1] = 8;
    std::vector<uint16_t> out(size * size, 0xBEEF);
    ASSERT_EQ(vc5_inverse_transform(kAllocator, *w, {out.data(), size, size, size}, 0), kVc5Ok);
    for (uint32_t r = 0; r < size; ++r) {
      for (uint32_t c = 0; c < size; ++c) {
        EXPECT_EQ(out[r * size + c], kWhole[r * 6 + c]) << size << ": " << r << "," << c;
      }
    }
    vc5_release_wavelet(kAllocator, w);
  }
}

// Under 3 rows or columns the boundary filters have nothing to read.
TEST(Vc5InverseTransform, RefusesBandsUnderThreeSamples) {
  for (auto [width, height] : {std::pair{2, 3}, std::pair{3, 2}}) {
    vc5_wavelet* w = vc5_allocate_wavelet(kAllocator, uint16_t(width), uint16_t(height));
    std::vector<uint16_t> out(36);
    EXPECT_EQ(vc5_inverse_transform(kAllocator, *w, {out.data(), 6, 6, 6}, 0), kVc5BandTooSmall);
    vc5_release_wavelet(kAllocator, w);
  }
}

// --- whole streams ---

// Constant coarse bands (through prescales 2, 2, 0 each channel ends at a quarter of them)
// and one level-0 coefficient of channel 0: the picture of the hand-worked step, at 2000.
TEST(Vc5Stream, KnownCoefficientsDecodeToTheExpectedPlanes) {
  StreamSpec spec;
  spec.coefficients = {{0, 7, 1, 1}};
  const Decoded d(vc5_fixtures::write_stream(spec));
  ASSERT_EQ(d.status(), kVc5Ok);
  ASSERT_EQ(d.image().component_count, 4u);
  for (uint32_t k = 0; k < 4; ++k) {
    EXPECT_EQ(d.image().planes[k].width, 24);
    EXPECT_EQ(d.image().planes[k].height, 24);
    EXPECT_EQ(d.image().planes[k].precision, 12);
  }
  std::vector<uint16_t> green(24 * 24, 2000);
  green[2] = 2002, green[3] = 1997, green[24 + 2] = 2001, green[24 + 3] = 1999;
  green[3 * 24 + 2] = 1999;
  EXPECT_EQ(d.plane(0), green);
  EXPECT_EQ(d.plane(1), std::vector<uint16_t>(24 * 24, 2100));
  EXPECT_EQ(d.plane(2), std::vector<uint16_t>(24 * 24, 1900));
  EXPECT_EQ(d.plane(3), std::vector<uint16_t>(24 * 24, 2078));
  EXPECT_EQ(d.width(), 48);
  EXPECT_EQ(d.height(), 48);
}

TEST(Vc5Stream, PlanesAreTheSameOnOneAndOnEightThreads) {
  StreamSpec spec;
  spec.width = 256;
  spec.height = 200;
  for (int i = 0; i < 40; ++i) {
    // Indices inside the smallest band (16 x 13).
    spec.coefficients.push_back({i % 4, 1 + i % 9, uint32_t(i * 37 % 200), int16_t(i % 2 ? -i : i)});
  }
  const std::vector<uint8_t> stream = vc5_fixtures::write_stream(spec);
  std::vector<std::vector<uint16_t>> planes[2];
  for (int run = 0; run < 2; ++run) {
    const dispatch::ScopedCpuCount cpus(run == 0 ? 1 : 8);
    const Decoded d(stream);
    ASSERT_EQ(d.status(), kVc5Ok);
    for (uint32_t k = 0; k < 4; ++k) planes[run].push_back(d.plane(k));
  }
  EXPECT_EQ(planes[0], planes[1]);
}

std::vector<uint8_t> words(std::initializer_list<std::pair<int16_t, uint16_t>> segments) {
  StreamWriter out;
  out.word(0x56432D35);
  for (const auto& [tag, value] : segments) out.segment(tag, value);
  return out.take();
}

struct StreamErrorCase {
  std::string name;
  std::vector<uint8_t> bytes;
  int32_t status;
};

std::vector<StreamErrorCase> error_cases() {
  StreamSpec spec;
  std::vector<StreamErrorCase> cases;
  std::vector<uint8_t> no_start = vc5_fixtures::write_stream(spec);
  no_start[3] ^= 1;
  cases.push_back({"NoStartCode", no_start, status_code(kVc5NoStartCode)});
  cases.push_back(
      {"RepeatedHeaderTag", words({{20, 48}, {20, 48}}), status_code(kVc5RepeatedHeaderTag)});
  cases.push_back({"HeaderTagAfterTheHeader",
                   words({{20, 4}, {21, 4}, {12, 1}, {101, 12}, {20, 4}}),
                   status_code(kVc5BadTag)});
  cases.push_back({"OptionalUnknownTagIsSkipped", words({{-0x77, 0}}), status_code(kVc5Ok)});
  cases.push_back({"UnknownTag", words({{0x77, 0}}), status_code(kVc5BadTag)});
  cases.push_back({"ChannelWidthWithImageFormats", words({{104, 8}}), status_code(kVc5BadTag)});
  cases.push_back({"FiveChannels", words({{12, 5}}), status_code(kVc5BadChannel)});
  cases.push_back({"ChannelNumberFour", words({{62, 4}}), status_code(kVc5BadChannel)});
  cases.push_back({"LowpassBitsOutOfRange", words({{35, 33}}), status_code(kVc5BadLowpassBits)});
  cases.push_back(
      {"ChunkTailOf48Bits", words({{0x4001, 2}, {0, 0}, {0, 0}}), status_code(kVc5LongDiscard)});
  cases.push_back({"OptionalComponentTable", words({{-0x4001, 1}}), status_code(kVc5BadChunk)});
  // Nearly 2^64 bytes to drop: the reading ends with the block, not after them all.
  cases.push_back({"ComponentMatrixBeyondTheBlock",
                   words({{106, 0xFFFF}, {107, 0xFFFF}, {0x4002, 1}}),
                   status_code(kVc5BitstreamError) + kVc5EndOfData});
  cases.push_back({"UnsupportedChunk", words({{0x4003, 0}}), status_code(kVc5UnsupportedChunk)});
  cases.push_back({"IdentificationOfEightWords", words({{-0x4004, 8}}), status_code(kVc5BadChunk)});
  cases.push_back({"IdentificationNotOptional", words({{0x4004, 9}}), status_code(kVc5BadChunk)});
  {
    StreamWriter out;
    out.word(0x56432D35);
    out.segment(-0x4004, 9);
    for (uint32_t label : {0x060A2B34u, 0x01010105u, 0x01010121u}) out.word(label);
    cases.push_back(
        {"IdentificationOfAnotherLabel", out.take(), status_code(kVc5BadUniversalLabel)});
  }
  std::vector<uint8_t> cut = vc5_fixtures::write_stream(spec);
  cut.resize(cut.size() / 2);
  cases.push_back({"CutInHalf", cut, status_code(kVc5BitstreamError) + kVc5EndOfData});
  StreamSpec tiny;
  tiny.width = tiny.height = 16;  // the coarsest bands are 1 x 1
  cases.push_back(
      {"CoarsestBandOfOneSample", vc5_fixtures::write_stream(tiny), status_code(kVc5BandTooSmall)});
  const auto first_highpass = [&](const std::vector<uint8_t>& payload) {
    StreamWriter out;
    vc5_fixtures::write_header(out, spec);
    out.segment(48, 0);
    out.codeblock(vc5_fixtures::lowpass_payload(9, 100));
    out.segment(48, 1);
    out.codeblock(payload);
    return out.take();
  };
  {
    test_support::BitWriter bits;  // 12 zeros in a band of 9
    const Vc5Codeword run = vc5_fixtures::codeword_for(12, 0), end = vc5_fixtures::codeword_for(0, 1);
    bits.put(run.code, run.length);
    bits.put(end.code, end.length);
    cases.push_back(
        {"RunPastTheBandsEnd", first_highpass(padded(bits)), status_code(kVc5RunPastBand)});
  }
  {
    test_support::BitWriter bits;  // ten single zeros: the tenth stands where the end belongs
    const Vc5Codeword zero = vc5_fixtures::codeword_for(1, 0);
    for (int i = 0; i < 10; ++i) bits.put(zero.code, zero.length);
    cases.push_back({"NoBandEnd", first_highpass(padded(bits)), status_code(kVc5MissingBandEnd)});
  }
  return cases;
}

class Vc5StreamErrors : public ::testing::TestWithParam<StreamErrorCase> {};

TEST_P(Vc5StreamErrors, StopTheDecodeWithTheirCode) {
  const Decoded d(GetParam().bytes);
  EXPECT_EQ(d.status(), GetParam().status);
  EXPECT_EQ(d.image().component_count, 0u);
}

INSTANTIATE_TEST_SUITE_P(Streams, Vc5StreamErrors, ::testing::ValuesIn(error_cases()),
                         [](const auto& param_info) { return param_info.param.name; });

// --- the mosaic ---

// Planes of one cell each: green g, red and blue differences a and b, green difference c.
struct CellPlanes {
  std::array<uint16_t, 4> samples;
  std::array<vc5_component_plane, 4> planes;
  vc5_unpacked_image image;
  explicit CellPlanes(std::array<uint16_t, 4> values) : samples(values) {
    for (size_t k = 0; k < 4; ++k) planes[k] = {1, 1, 2, &samples[k], 12};
    image = {4, planes.data()};
  }
};

std::array<uint16_t, 4> unpack_cell(CellPlanes& cell, uint32_t format, int32_t* status) {
  std::array<uint16_t, 4> out = {1, 1, 1, 1};
  const vc5_packed_image packed{2, 2, 4, format, out.data(), sizeof out, 0};
  vc5_parameters parameters;
  vc5_set_default_parameters(&parameters);
  *status = vc5_unpack_bayer(&cell.image, &packed, &parameters);
  return out;
}

TEST(Vc5Mosaic, CellsGoThroughTheCurveInTheFormatsLayout) {
  const uint16_t* curve = vc5_build_log_curve();
  EXPECT_EQ(curve[0], 0);
  EXPECT_EQ(curve[4095], 65535);
  EXPECT_NEAR(curve[2048], 5638, 8);  // (113^(2048/4095) - 1) x 65535 / 112
  for (int i = 1; i < 4096; ++i) ASSERT_GE(curve[i], curve[i - 1]) << i;
  EXPECT_EQ(curve[1], 0);  // (113^(1/4095) - 1) x 65535 / 112 = 0.68
  EXPECT_EQ(curve[2], 1);
  int32_t status = -1;
  CellPlanes neutral({2048, 2048, 2048, 2048});
  const uint16_t mid = curve[2048];
  EXPECT_EQ(unpack_cell(neutral, kVc5Rggb12, &status),
            (std::array<uint16_t, 4>{uint16_t(mid >> 4), uint16_t(mid >> 4), uint16_t(mid >> 4),
                                     uint16_t(mid >> 4)}));
  EXPECT_EQ(status, kVc5Ok);
  // Red from g + 2a - 4096, blue from g + 2b - 4096, greens from g +- (c - 2048).
  CellPlanes coloured({2000, 2100, 1900, 2078});
  const uint16_t r = curve[2104], b = curve[1704], g1 = curve[2030], g2 = curve[1970];
  EXPECT_EQ(unpack_cell(coloured, kVc5Rggb16, &status), (std::array<uint16_t, 4>{r, g1, g2, b}));
  EXPECT_EQ(unpack_cell(coloured, kVc5Rggb14, &status),
            (std::array<uint16_t, 4>{uint16_t(r >> 2), uint16_t(g1 >> 2), uint16_t(g2 >> 2),
                                     uint16_t(b >> 2)}));
  EXPECT_EQ(unpack_cell(coloured, kVc5Gbrg12, &status),
            (std::array<uint16_t, 4>{uint16_t(g1 >> 4), uint16_t(b >> 4), uint16_t(r >> 4),
                                     uint16_t(g2 >> 4)}));
  CellPlanes clipped({4095, 4095, 0, 2048});
  EXPECT_EQ(unpack_cell(clipped, kVc5Gbrg14, &status)[2], 65535 >> 2);  // red at the top
  EXPECT_EQ(unpack_cell(clipped, kVc5Gbrg14, &status)[1], 0);           // blue at the bottom
}

TEST(Vc5Mosaic, RefusesOtherFormatsAndMissingPlanes) {
  int32_t status = 0;
  CellPlanes cell({2048, 2048, 2048, 2048});
  for (uint32_t format : {105u, 107u, 110u, 0u}) {
    EXPECT_EQ(unpack_cell(cell, format, &status), (std::array<uint16_t, 4>{1, 1, 1, 1}));
    EXPECT_EQ(status, kVc5BadPixelFormat);
  }
  cell.image.component_count = 3;
  unpack_cell(cell, kVc5Rggb12, &status);
  EXPECT_EQ(status, kVc5PlanesMissing);
  // A packed image one sample wide has no whole cell: nothing is written.
  std::array<uint16_t, 2> column = {7, 7};
  const vc5_packed_image thin{1, 2, 2, kVc5Rggb12, column.data(), sizeof column, 0};
  vc5_parameters parameters;
  vc5_set_default_parameters(&parameters);
  EXPECT_EQ(vc5_unpack_bayer(&cell.image, &thin, &parameters), kVc5Ok);
  EXPECT_EQ(column, (std::array<uint16_t, 2>{7, 7}));
}

TEST(Vc5Parameters, DefaultsAndInfoWithoutOutputs) {
  vc5_parameters parameters;
  vc5_set_default_parameters(&parameters);
  EXPECT_EQ(parameters.version, 1u);
  EXPECT_EQ(parameters.enabled_parts, 0x2Du);
  EXPECT_EQ(parameters.pixel_format, uint32_t{kVc5Rggb14});
  EXPECT_EQ(parameters.decode_mode, 6u);
  EXPECT_EQ(parameters.allocator.allocate, nullptr);
  vc5_decoder decoder{};
  uint32_t format = 0;
  EXPECT_EQ(vc5_get_image_info(&decoder, &parameters, nullptr, nullptr, &format), kVc5Ok);
  EXPECT_EQ(format, uint32_t{kVc5Rggb14});
}

}  // namespace
