// Real DNG files read through the DNG toolkit and compared with the samples LibRaw's unpacker
// gives for the same files. The records come from the system's own identification; the
// loaders run directly, before the load entry's level shift.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include "rawdecoder/loaders/dng_loaders.h"
#include "rawdecoder/loaders/dng_sdk_loaders.h"
#include "tests/rawdecoder/loaders/libraw_reference.h"
#include "tests/support/test_paths.h"

namespace {

using loader_tests::IdentifiedDng;
using loader_tests::LibRawFrame;
using loader_tests::unpack_with_libraw;

TEST(DngSdkRealFiles, UncompressedColourChartMatchesLibRaw) {
  OR_REQUIRE_SAMPLE(path, "colorchart.dng");
  const LibRawFrame expected = unpack_with_libraw(path);
  IdentifiedDng file(path);
  ASSERT_TRUE(file.opened());
  ASSERT_EQ(file->raw_width, expected.width);
  ASSERT_EQ(file->raw_height, expected.height);
  EXPECT_EQ(file->black, static_cast<int32_t>(expected.black));
  file.load(load_dng_sdk_cfa_raw);
  ASSERT_EQ(file->error_code, 0);
  EXPECT_TRUE(file.cfa() == expected.samples);
}

TEST(DngSdkRealFiles, LinearRawLosslessJpegTilesMatchLibRaw) {
  OR_REQUIRE_SAMPLE(path, "camera/nikon_d90_linearraw_ljpeg.dng");
  const LibRawFrame expected = unpack_with_libraw(path);
  IdentifiedDng file(path);
  ASSERT_TRUE(file.opened());
  ASSERT_EQ(file->load_raw, load_dng_sdk_rgb_raw);
  ASSERT_EQ(file->raw_width, expected.width);
  file.load(file->load_raw);
  ASSERT_EQ(file->error_code, 0);
  // LibRaw's samples have been through the file's LinearizationTable, as ours now are.
  EXPECT_TRUE(file.rgb() == expected.samples);
}

TEST(DngSdkRealFiles, LossyJpegTilesWithPolynomialsMatchLibRawWithinJpegRounding) {
  OR_REQUIRE_SAMPLE(path, "camera/canon_eos6d_lossy_linear.dng");
  const LibRawFrame expected = unpack_with_libraw(path);
  IdentifiedDng file(path);
  ASSERT_TRUE(file.opened());
  ASSERT_EQ(file->load_raw, load_dng_sdk_rgb_raw);
  file.load(file->load_raw);
  ASSERT_EQ(file->error_code, 0);
  // Both decode the same JPEG tiles and map them through opcode list 2's MapPolynomial
  // opcodes; they may round the polynomial's value differently.
  const std::vector<uint16_t> ours = file.rgb();
  ASSERT_EQ(ours.size(), expected.samples.size());
  int worst = 0;
  for (size_t i = 0; i < ours.size(); ++i)
    worst = std::max(worst, std::abs(ours[i] - expected.samples[i]));
  EXPECT_LE(worst, 1);
}

// The camera stores 12-bit sequential-DCT JPEG under the lossless code. The samples are the
// inverse DCT's: ours (T.81's basis in double precision) and LibRaw's own transform round a
// few samples to the neighbouring stored value, one step of the file's LinearizationTable
// apart; all others agree exactly.
TEST(DngSdkRealFiles, DctCodedTilesMatchLibRawToTheInverseTransformsRounding) {
  OR_REQUIRE_SAMPLE(path, "camera/blackmagic_pocket4k_ljpeg.dng");
  const LibRawFrame expected = unpack_with_libraw(path);
  IdentifiedDng file(path);
  ASSERT_TRUE(file.opened());
  ASSERT_EQ(file->load_raw, load_dng_sdk_cfa_raw);
  ASSERT_EQ(file->raw_width, expected.width);
  ASSERT_EQ(file->raw_height, expected.height);
  EXPECT_EQ(file->black, static_cast<int32_t>(expected.black));
  file.load(file->load_raw);
  ASSERT_EQ(file->error_code, 0);
  const std::vector<uint16_t> ours = file.cfa();
  ASSERT_EQ(ours.size(), expected.samples.size());
  uint64_t differing = 0;
  int worst = 0;
  for (size_t i = 0; i < ours.size(); ++i) {
    const int d = std::abs(ours[i] - expected.samples[i]);
    differing += d != 0;
    worst = std::max(worst, d);
  }
  EXPECT_LT(differing, ours.size() / 5000) << "more than 0.02% of the samples differ";
  EXPECT_LE(worst, 64);  // the table's largest step
}

}  // namespace
