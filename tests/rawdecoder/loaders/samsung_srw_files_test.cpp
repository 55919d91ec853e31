// Kit-made SRW files of each Samsung coding through the open entry and the loader
// identification chose, against the samples they were made of. LibRaw does not take these
// files as the same Samsung data (it refuses the version 2 files and unpacks other samples for
// versions 1 and 3), so the encoders are pinned to hand-worked bits instead.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rawdecoder/loaders/loader_frame.h"
#include "rawdecoder/loaders/samsung_loaders.h"
#include "rawdecoder/record/record_heap.h"
#include "tests/rawdecoder/loaders/kit_file_checks.h"
#include "tests/rawdecoder/loaders/libraw_reference.h"
#include "tests/rawdecoder/loaders/loader_test_record.h"
#include "tests/rawdecoder/samsung_srw_fixture.h"
#include "tests/support/temp_file.h"

namespace {

using loader_tests::IdentifiedDng;
using samsung_fixtures::ByteOrder;
using samsung_fixtures::SrwCoding;
using samsung_fixtures::SrwSpec;

struct SrwCase {
  std::string name;
  SrwCoding coding;
  uint16_t bits;
  int32_t width, height;
  ByteOrder order;
  LoadRawFn loader;
};

SrwSpec spec_of(const SrwCase& c) {
  SrwSpec spec;
  spec.coding = c.coding;
  spec.bits = c.bits;
  spec.width = c.width;
  spec.height = c.height;
  spec.order = c.order;
  return spec;
}

class KitSrwFiles : public ::testing::TestWithParam<SrwCase> {};

TEST_P(KitSrwFiles, DecodeToTheirSamples) {
  const SrwCase& c = GetParam();
  const SrwSpec spec = spec_of(c);
  // LibRaw refuses the v2 coding and reads v3 otherwise: the encoders are pinned by hand instead.
  loader_tests::expect_kit_file_decodes(samsung_fixtures::write_srw(spec), ".SRW", c.loader,
                                        samsung_fixtures::srw_samples(spec), spec.width,
                                        spec.height, false);
}

const SrwCase kSrwCases[] = {
    {"V1Odd", SrwCoding::kV1, 12, 97, 71, ByteOrder::little, load_samsung_v1_raw},
    {"V1EvenMM", SrwCoding::kV1, 12, 96, 70, ByteOrder::big, load_samsung_v1_raw},
    {"V2Odd", SrwCoding::kV2, 12, 25, 23, ByteOrder::little, load_samsung_v2_raw},
    {"V2EvenMM", SrwCoding::kV2, 12, 24, 22, ByteOrder::big, load_samsung_v2_raw},
    {"V3HeaderShortLastBlock", SrwCoding::kV3Header, 12, 40, 23, ByteOrder::little,
     load_samsung_v3_raw},
    {"V3Header14Even", SrwCoding::kV3Header, 14, 32, 22, ByteOrder::little, load_samsung_v3_raw},
    {"V3OptionByteOdd", SrwCoding::kV3OptionByte, 12, 48, 23, ByteOrder::little,
     load_samsung_v3_raw},
    {"V3OptionByteUncodedTail", SrwCoding::kV3OptionByte, 14, 40, 22, ByteOrder::big,
     load_samsung_v3_raw},
};

INSTANTIATE_TEST_SUITE_P(Codings, KitSrwFiles, ::testing::ValuesIn(kSrwCases),
                         [](const auto& param_info) { return param_info.param.name; });

// Cut in the middle of its raw strip, a file still opens but its load fails with the loader's
// data error.
TEST_P(KitSrwFiles, CutAtHalfItsDataFailsToLoad) {
  const SrwSpec spec = spec_of(GetParam());
  EXPECT_EQ(loader_tests::error_when_cut_at_half(samsung_fixtures::write_srw(spec), ".SRW"),
            kLoaderDataError);
}

// The masked levels come out unmasked: as-shot balance over the black levels, the black level
// their mean; the sensor areas give the trims and the lens number its name.
TEST(KitSrwMakerNote, UnmasksLevelsAndReadsAreas) {
  for (ByteOrder order : {ByteOrder::little, ByteOrder::big}) {
    SrwSpec spec;
    spec.order = order;
    const test_support::TempFile file(samsung_fixtures::write_srw(spec), ".SRW");
    IdentifiedDng srw(file.path());
    ASSERT_TRUE(srw.opened());
    EXPECT_EQ(srw->levels.black, 128);
    EXPECT_FLOAT_EQ(srw->colour.camera_red, float(2100 - 128) / float(1024 - 128));
    EXPECT_FLOAT_EQ(srw->colour.camera_blue, float(1600 - 126) / float(1024 - 130));
    EXPECT_STREQ(srw->metadata.lens_name_str, "20mm F2.8");
    EXPECT_EQ(srw->samsung_raw_w, spec.width);
    EXPECT_EQ(srw->geometry.left_trim, 4);
    EXPECT_EQ(srw->geometry.bottom_trim, 4);
    EXPECT_EQ(srw->filters, 0x61616161u);
  }
}

}  // namespace

namespace {

// The kit's Samsung encoders against bits worked out by hand, so a fault mirrored in an encoder
// and a loader cannot pass the round trips above.
TEST(KitSrwEncoders, WriteTheBitsWorkedOutByHand) {
  SrwSpec spec;
  spec.width = 3;
  spec.height = 1;
  // Differences +5 (code 1100, bits 101), 0 (code 110100) and -2 from the first sample (code
  // 1111, bits 01), then zero padding.
  EXPECT_EQ(samsung_fixtures::v2_stream(spec, {5, 0, 3}),
            (std::vector<uint8_t>{0b11001011, 0b10100111, 0b10100000}));
  // A signed difference takes the bits of its two's complement.
  EXPECT_EQ(samsung_fixtures::signed_bits(0), 0);
  EXPECT_EQ(samsung_fixtures::signed_bits(-1), 1);
  EXPECT_EQ(samsung_fixtures::signed_bits(1), 2);
  EXPECT_EQ(samsung_fixtures::signed_bits(-128), 8);
  EXPECT_EQ(samsung_fixtures::signed_bits(128), 9);
  // Version 1, a 2 x 1 row from 128: direction 0, every length shortened from 7 to 6, the
  // differences +2 (p0) and -3 (p1) among fourteen zeros, even positions first.
  spec.coding = SrwCoding::kV1;
  spec.width = 2;
  EXPECT_EQ(samsung_fixtures::v1_stream(spec, {130, 125}),
            (std::vector<uint8_t>{4, 0, 0, 0, 0x00, 0x00, 0x04, 0x55, 0x7A, 0, 0, 0, 0, 0, 0, 0,
                                  0, 0, 0, 0}));
  samsung_fixtures::WordWriter words;
  words.put(0xA, 4);
  words.align(4);
  EXPECT_EQ(words.bytes(), (std::vector<uint8_t>{0, 0, 0, 0xA0}));
}

// A length shortened to -1 drops the bits held: the odd positions' 4-bit differences start
// with the next word, past the rest of the header's word. Without its row table the loader
// refuses to decode.
TEST(SamsungV1Loader, ResetLengthStartsTheNextWord) {
  const uint32_t words[3] = {0x7F800023, 0x13FFFFFF, 0x1F780000};
  std::vector<uint8_t> bytes = {4, 0, 0, 0};
  for (uint32_t word : words) {
    for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(word >> (8 * i)));
  }
  loader_tests::LoaderRecord r(bytes);
  r.set_frame(32, 1);
  load_samsung_v1_raw(r.get());
  EXPECT_EQ(r->error_code, kLoaderDataError);
  const int64_t table = 0;
  ASSERT_TRUE(replace_padded_copy(r->strip_offsets, std::span<const int64_t>(&table, 1)));
  r->strip_count = 1;
  r->error_code = 0;
  load_samsung_v1_raw(r.get());
  ASSERT_EQ(r->error_code, 0);
  std::vector<uint16_t> expected(32, 128);
  expected[17] = 129, expected[19] = 127, expected[21] = 135, expected[23] = 120;
  EXPECT_EQ(r.cfa(), expected);
}

}  // namespace
