// Kit-made uncompressed DNG files through identification and the load entry: the loader
// identification chooses must give back every stored sample.
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rawdecoder/load_buffers.h"
#include "rawdecoder/load_raw_image.h"
#include "rawdecoder/loaders/dng_loaders.h"
#include "rawdecoder/open_raw_image.h"
#include "rawdecoder/record/image_info.h"
#include "tests/rawdecoder/dng_kit_fixture.h"
#include "tests/rawdecoder/loaders/libraw_reference.h"

namespace {

using dng_kit_fixtures::DngKitLayout;
using dng_kit_fixtures::kit_dng;
using dng_kit_fixtures::kit_picture;

struct KitCase {
  std::string name;
  LoadRawFn loader;  // what identification must choose
  DngKitLayout layout;
};

void PrintTo(const KitCase& c, std::ostream* os) { *os << c.name; }

class DngKitFiles : public testing::TestWithParam<KitCase> {};

TEST_P(DngKitFiles, IdentifiedAndLoadedBitExactly) {
  const DngKitLayout& c = GetParam().layout;
  const std::vector<uint16_t> image = kit_picture(c);
  const test_support::TempFile file(kit_dng(c, image), ".dng");
  const std::string path = file.path().string();

  _QVImageInfo info;
  clear_image_info(&info);
  ASSERT_EQ(open_raw_image(path.c_str(), &info, 0, false, 0, 0, 0, 0), kStatusSuccess);
  EXPECT_EQ(info.load_raw, GetParam().loader);
  ASSERT_EQ(prepare_load_buffers(&info), kStatusSuccess);
  EXPECT_EQ(load_raw_image(path.c_str(), &info), 0);

  // The loaders write the stored frame at its own row pitch.
  const uint16_t* out = c.linear_raw ? info.img_pix : info.cfa_pix;
  ASSERT_NE(out, nullptr);
  const uint64_t per_pixel = c.linear_raw ? 3 : 1;
  std::vector<uint16_t> got(out, out + uint64_t(c.width) * uint64_t(c.height) * per_pixel);
  // CFA samples of less than 15 bits leave the load entry shifted toward the top of the range;
  // the shift shows in the levels.
  int shift = 0;
  while (info.levels.maximum > 0 &&
         (info.levels.maximum << (shift + 1)) <= info.levels.final_maximum)
    ++shift;
  ASSERT_EQ(info.levels.final_maximum, info.levels.maximum << shift);
  std::vector<uint16_t> expected;
  for (uint16_t v : image) {
    expected.insert(expected.end(), c.samples_per_pixel == per_pixel ? 1 : 3, uint16_t(v << shift));
  }
  EXPECT_EQ(got, expected);
  release_load_buffers(&info);
  release_image_info(&info);
}

INSTANTIATE_TEST_SUITE_P(
    Files, DngKitFiles,
    testing::Values(
        KitCase{"cfa16_strips", load_dng_cfa_raw, {false, 1, 16, false, false, 0, 5}},
        KitCase{"cfa16_be_tiles_overhang", load_dng_cfa_raw, {false, 1, 16, true, true, 16, 16}},
        KitCase{"cfa12_packed_strip", load_dng_cfa_raw, {false, 1, 12, false, false, 0, 13}},
        KitCase{"cfa10_packed_tiles_overhang", load_dng_cfa_raw, {false, 1, 10, true, true, 16, 8}},
        KitCase{"cfa8_tiles_overhang", load_dng_cfa8_raw, {false, 1, 8, false, true, 16, 8}},
        KitCase{"rgb16_tiles_overhang", load_dng_rgb_raw, {true, 3, 16, false, true, 16, 8}},
        KitCase{"rgb8_strips", load_dng_rgb8_raw, {true, 3, 8, true, false, 0, 4}},
        KitCase{"mono14_strip", load_dng_mono_raw, {true, 1, 14, false, false, 0, 13}}),
    [](const testing::TestParamInfo<KitCase>& param_info) { return param_info.param.name; });

// Identification gives lossless-JPEG DNGs to the toolkit loader; the tile loader reads the same
// files from the identified record.
TEST(DngKitLosslessJpegFiles, BlocksThroughTheTileLoader) {
  for (const KitCase& c :
       {KitCase{"ljpeg_tiles_overhang", nullptr, {false, 1, 12, false, true, 16, 8, true}},
        KitCase{"ljpeg_be_strips", nullptr, {false, 1, 14, true, false, 0, 5, true}}}) {
    const std::vector<uint16_t> image = kit_picture(c.layout);
    const test_support::TempFile file(kit_dng(c.layout, image), ".dng");
    loader_tests::IdentifiedDng dng(file.path());
    ASSERT_TRUE(dng.load(load_lossless_jpeg_tiled_raw)) << c.name;
    EXPECT_EQ(dng->error_code, 0) << c.name;
    EXPECT_EQ(dng.cfa(), image) << c.name;
  }
}

}  // namespace
