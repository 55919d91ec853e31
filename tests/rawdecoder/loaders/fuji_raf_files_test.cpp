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
  ASSERT_EQ(raf->raw_width, c.width);
  ASSERT_EQ(raf->raw_height, c.height);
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
                         [](const auto& info) { return info.param.name; });

}  // namespace
