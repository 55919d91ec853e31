// Kit-made RAF files through the open entry and the loader identification chose, against the
// samples they were made of and against LibRaw's unpacker.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "rawdecoder/loaders/fuji_loaders.h"
#include "rawdecoder/loaders/libraw_loaders.h"
#include "rawdecoder/loaders/loader_frame.h"
#include "rawdecoder/loaders/packed_loaders.h"
#include "tests/rawdecoder/fuji_raf_fixture.h"
#include "tests/rawdecoder/loaders/libraw_reference.h"
#include "tests/support/temp_file.h"

namespace {

using fuji_fixtures::ByteOrder;
using fuji_fixtures::RafCoding;
using fuji_fixtures::RafSpec;
using loader_tests::IdentifiedDng;
using loader_tests::LibRawFrame;
using loader_tests::unpack_with_libraw;

struct RafCase {
  std::string name;
  std::string model;
  RafCoding coding;
  int32_t width, height;
  ByteOrder order;
  bool xtrans;
  LoadRawFn loader;
  // LibRaw 0.20 refuses the big-endian kit file and unpacks the packed 12-bit rows of these
  // models another way; those are checked by round trip only.
  bool libraw_reads_it = true;
};

RafSpec spec_of(const RafCase& c) {
  RafSpec spec;
  spec.model = c.model;
  spec.coding = c.coding;
  spec.raw_width = c.width;
  spec.raw_height = c.height;
  spec.order = c.order;
  spec.xtrans = c.xtrans;
  return spec;
}

class KitRafFiles : public ::testing::TestWithParam<RafCase> {};

TEST_P(KitRafFiles, DecodeToTheirSamplesAndToLibRawsSamples) {
  const RafCase& c = GetParam();
  const RafSpec spec = spec_of(c);
  const test_support::TempFile file(fuji_fixtures::write_raf(spec), ".RAF");
  IdentifiedDng raf(file.path());
  ASSERT_TRUE(raf.opened());
  ASSERT_EQ(raf->load_raw, c.loader);
  ASSERT_EQ(raf->geometry.raw_width, c.width);
  ASSERT_EQ(raf->geometry.raw_height, c.height);
  ASSERT_TRUE(raf.load(raf->load_raw));
  ASSERT_EQ(raf->error_code, 0);
  const std::vector<uint16_t> expected = fuji_fixtures::raf_values(spec);
  EXPECT_EQ(raf.cfa(), expected);

  if (!c.libraw_reads_it) return;
  const LibRawFrame libraw = unpack_with_libraw(file.path());
  ASSERT_TRUE(libraw.unpacked);
  ASSERT_EQ(libraw.width, spec.raw_width);
  ASSERT_EQ(libraw.height, spec.raw_height);
  EXPECT_TRUE(libraw.samples == expected);
}

const RafCase kCases[] = {
    {"XTransOdd", "X-T1", RafCoding::kUnpacked16, 25, 23, ByteOrder::little, true,
     load_unpacked_16bit_raw},
    {"XTransEvenMM", "X-T1", RafCoding::kUnpacked16, 24, 18, ByteOrder::big, true,
     load_unpacked_16bit_raw, false},
    {"BayerUnpackedOdd", "GFX 50S", RafCoding::kUnpacked16, 25, 23, ByteOrder::little, false,
     load_unpacked_16bit_raw},
    {"BayerPacked12OddHeight", "X-A1", RafCoding::kPacked12, 24, 23, ByteOrder::little, false,
     load_packed_12bit_24le_swapped_raw, false},
    {"BayerPacked12EvenMM", "X-A2", RafCoding::kPacked12, 24, 22, ByteOrder::big, false,
     load_packed_12bit_24le_swapped_raw, false},
};

INSTANTIATE_TEST_SUITE_P(Codings, KitRafFiles, ::testing::ValuesIn(kCases),
                         [](const auto& param_info) { return param_info.param.name; });

// Cut in the middle of its raw data, a file still opens but its load fails with the loader's
// data error: never a partly black picture reported as loaded.
TEST_P(KitRafFiles, CutAtHalfItsDataFailsToLoad) {
  std::vector<uint8_t> bytes = fuji_fixtures::write_raf(spec_of(GetParam()));
  int64_t cut = 0;
  {
    const test_support::TempFile whole(bytes, ".RAF");
    IdentifiedDng raf(whole.path());
    ASSERT_TRUE(raf.opened());
    cut = raf->data_offset + raf->data_length / 2;
  }
  bytes.resize(size_t(cut));
  const test_support::TempFile file(bytes, ".RAF");
  IdentifiedDng raf(file.path());
  ASSERT_TRUE(raf.opened());
  ASSERT_TRUE(raf.load(raf->load_raw));
  EXPECT_EQ(raf->error_code, kLoaderDataError);
}

// What develop needs from an X-Trans file: the pattern in the record, levels, the as-shot
// balance of the raw IFD, and the maker note's settings.
TEST(KitRafFile, DeliversAnXTransRecord) {
  RafSpec spec;
  spec.blacks = {1022, 1024, 1023, 1025};
  const test_support::TempFile file(fuji_fixtures::write_raf(spec), ".RAF");
  IdentifiedDng raf(file.path());
  ASSERT_TRUE(raf.opened());
  EXPECT_STREQ(raf->metadata.make, "FUJIFILM");
  EXPECT_STREQ(raf->metadata.model, "X-T1");
  EXPECT_EQ(raf->filters, kFiltersXTrans);
  EXPECT_TRUE(raf->fuji.is_fuji_xtrans);
  EXPECT_EQ(raf->colors, 3);
  for (int r = 0; r < 6; ++r) {
    for (int c = 0; c < 6; ++c) EXPECT_EQ(raf->xtrans[r][c], fuji_fixtures::kXTrans[r][c]);
  }
  EXPECT_EQ(raf->levels.maximum, 0x3FFF);
  EXPECT_EQ(raf->levels.black, 1025);
  EXPECT_TRUE(raf->fuji.fuji_needs_black_fix);
  EXPECT_FLOAT_EQ(raf->colour.camera_red, 575.0f / 302.0f);
  EXPECT_FLOAT_EQ(raf->colour.camera_blue, 431.0f / 302.0f);
  EXPECT_EQ(raf->metadata.light_source, 15);
  EXPECT_STREQ(raf->metadata.focus_mode, "Manual");
  EXPECT_FLOAT_EQ(raf->metadata.sensorFormatFactor, 1.5f);
}

// Compressed data go to LibRaw. The kit's stand-in bytes are no Fuji coding, so the hand-off
// must report LibRaw's failure rather than a loaded image.
TEST(KitRafFile, CompressedDataFailInTheHandOffWithItsCode) {
  RafSpec spec;
  spec.model = "X-T4";
  spec.coding = RafCoding::kCompressed;
  spec.compression = 2;
  const test_support::TempFile file(fuji_fixtures::write_raf(spec), ".RAF");
  IdentifiedDng raf(file.path());
  ASSERT_TRUE(raf.opened());
  ASSERT_EQ(raf->load_raw, load_hasselblad_libraw_raw);
  const std::string path = file.path().string();
  raf->file_path_weak_ptr = path.c_str();  // LibRaw opens the file itself
  ASSERT_TRUE(raf.load(raf->load_raw));
  EXPECT_EQ(raf->error_code, kLibRawFailedB);
}

// A SuperCCD file: identification turns the stored rows into the rotated plane's size (one the
// opening step knows) and the loader places every stored sample exactly once.
TEST(KitRafFile, SuperCcdRowsFillTheRotatedPlane) {
  struct Case {
    uint8_t layout;
    int32_t raw_width, raw_height, fuji_width;
  };
  for (const Case& c : {Case{0, 8, 2496, 4}, Case{1, 4, 4992, 4}}) {
    RafSpec spec;
    spec.model = "FinePix E900";
    spec.coding = RafCoding::kRotated;
    spec.xtrans = false;
    spec.bits = 16;  // every sample a different value
    spec.fuji_layout = c.layout;
    spec.raw_width = c.raw_width;
    spec.raw_height = c.raw_height;
    const test_support::TempFile file(fuji_fixtures::write_raf(spec), ".RAF");
    IdentifiedDng raf(file.path());
    ASSERT_TRUE(raf.opened());
    ASSERT_EQ(raf->load_raw, load_fuji_rotated_raw);
    EXPECT_EQ(raf->fuji.fuji_width, c.fuji_width);
    EXPECT_EQ(raf->geometry.width, 2500);
    EXPECT_EQ(raf->geometry.height, 2499);
    EXPECT_EQ(raf->filters, 0x49494949u);
    EXPECT_EQ(raf->levels.maximum, 0x3E00);
    ASSERT_TRUE(raf.load(raf->load_raw));
    ASSERT_EQ(raf->error_code, 0);
    std::vector<int> seen(65536, 0);
    const uint16_t* plane = raf->cfa_pix;
    for (size_t i = 0; i < size_t(raf->geometry.width) * size_t(raf->geometry.height); ++i)
      ++seen[plane[i]];
    const std::vector<uint16_t> values = fuji_fixtures::raf_values(spec);
    for (uint16_t v : values) ASSERT_EQ(seen[v], 1) << v;
    EXPECT_EQ(std::count(seen.begin() + 1, seen.end(), 1), long(values.size()));
  }
}

// An EXR file of two half-height frames (a second frame in a file of more than 18 MB): the EXR
// rules choose the halves loader and double the height, and the frames fill the two halves.
TEST(KitRafFile, ExrFramesFillBothHalves) {
  RafSpec spec;
  spec.model = "FinePix F550EXR";
  spec.coding = RafCoding::kExr12;
  spec.xtrans = false;
  spec.raw_width = 24;
  spec.raw_height = 5;
  spec.second_frame = true;
  spec.pad_to = 18000001;
  const test_support::TempFile file(fuji_fixtures::write_raf(spec), ".RAF");
  IdentifiedDng raf(file.path());
  ASSERT_TRUE(raf.opened());
  ASSERT_EQ(raf->load_raw, load_fuji_exr_halves_raw);
  EXPECT_EQ(raf->fuji.fuji_exr_mode, 1);
  EXPECT_EQ(raf->geometry.raw_height, 10);
  EXPECT_EQ(raf->geometry.height, 10);
  EXPECT_EQ(raf->filters, 0x94949494u);
  ASSERT_TRUE(raf.load(raf->load_raw));
  ASSERT_EQ(raf->error_code, 0);
  EXPECT_EQ(raf.cfa(), fuji_fixtures::raf_values(spec, 2));  // LibRaw 0.20 does not unpack it
}

}  // namespace
