/*
 * Checks the loaders that build an RGB picture from a raw frame whose colours repeat every three
 * columns. Each case names a block layout and coding; striped_frame makes constant columns,
 * stored_blocks cuts and encodes them, and StripeRecord joins the bytes, geometry and offset table
 * into a loadable record. The tests attach the output after set_frame, since its default size
 * comes from the frame, and read the pixels through the reference use_rgb returned.
 */
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rawdecoder/loaders/dng_loaders.h"
#include "rawdecoder/loaders/loader_frame.h"
#include "tests/rawdecoder/loaders/dng_test_record.h"
#include "tests/support/lossless_jpeg_encoder.h"

namespace {

using loader_tests::BlockGrid;
using loader_tests::DngRecord;

// Seven samples a colour, one column left over.
constexpr int32_t kStripeWidth = 22, kStripeHeight = 5;

// stored_blocks goes by lossless_jpeg and does not look at loader, so the two must agree within a
// case.
struct StripeCase {
  std::string name;
  LoadRawFn loader;
  bool tiles;
  bool lossless_jpeg;
};

// The raw frame where every column holds the value its position in the stripe gives it.
std::vector<uint16_t> striped_frame(const uint16_t (&by_column)[3]) {
  std::vector<uint16_t> frame(size_t(kStripeWidth) * kStripeHeight);
  // Taking the column first restarts the pattern on each row: index 22 is column 0 of the second
  // row and gets by_column[0], whereas 22 % 3 alone would give 1.
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = by_column[i % kStripeWidth % 3];
  return frame;
}

// The frame in strips of two rows or 16 x 16 tiles, uncompressed little-endian words or one
// lossless-JPEG stream a block, with the record's tables pointing at them.
std::vector<uint8_t> stored_blocks(const StripeCase& c, const std::vector<uint16_t>& frame,
                                   std::vector<int64_t>* offsets) {
  // Strips give three blocks of 2, 2 and 1 rows. Tiles give two blocks of 16 x 16, the second with
  // only 6 columns of image.
  const BlockGrid grid{kStripeHeight, kStripeWidth, c.tiles ? 16u : 2u,
                       c.tiles ? 16u : uint64_t(kStripeWidth), !c.tiles};
  std::vector<std::vector<uint8_t>> blocks;
  for (const std::vector<uint16_t>& block : loader_tests::split_blocks(frame, grid, 0x00A5)) {
    if (c.lossless_jpeg) {
      test_support::LosslessJpegOptions o;
      o.precision = 16;
      o.mcus_per_line = int(grid.block_samples);
      o.lines = int(block.size() / grid.block_samples);
      blocks.push_back(test_support::encode_lossless_jpeg(o, block));
    } else {
      std::vector<uint8_t> bytes;
      for (uint16_t s : block) bytes.insert(bytes.end(), {uint8_t(s), uint8_t(s >> 8)});
      blocks.push_back(bytes);
    }
  }
  loader_tests::BlockFile file = loader_tests::place_blocks(blocks);
  *offsets = file.offsets;
  return file.bytes;
}

struct StripeRecord {
  StripeRecord(const StripeCase& c, const std::vector<uint16_t>& frame)
      : record(stored_blocks(c, frame, &offsets)) {
    record.set_frame(kStripeWidth, kStripeHeight, 1, 16);
    if (c.tiles) {
      record.set_tiles(offsets, 16, 16);
    } else {
      record.set_strips(offsets, 2);
    }
  }
  // Must stay declared ahead of record: members are initialised in declaration order, and
  // stored_blocks fills this vector while record is being constructed.
  std::vector<int64_t> offsets;
  DngRecord record;
};

class DngStripeLoader : public testing::TestWithParam<StripeCase> {};

// Each colour's columns are constant, so its stretched and smoothed plane is too.
TEST_P(DngStripeLoader, TakesEachColourFromItsOwnColumns) {
  // The first column of each group is expected as blue and the third as red, so the stored order
  // 3000, 2000, 1000 comes out reversed.
  StripeRecord r(GetParam(), striped_frame({3000, 2000, 1000}));
  const std::vector<uint16_t>& rgb = r.record.use_rgb();
  GetParam().loader(r.record.get());
  ASSERT_EQ(r.record->error_code, 0);
  for (size_t p = 0; p < rgb.size() / 3; ++p) {
    ASSERT_EQ(rgb[3 * p], 1000) << p;
    ASSERT_EQ(rgb[3 * p + 1], 2000) << p;
    ASSERT_EQ(rgb[3 * p + 2], 3000) << p;
  }
}

TEST_P(DngStripeLoader, LinearisesBeforeBuildingTheColours) {
  StripeRecord r(GetParam(), striped_frame({7, 2, 1}));
  // The four entries serve the values 0 to 3: red's 1 becomes 20, green's 2 becomes 30, and blue's
  // 7 runs past the end and becomes 40.
  r.record.set_linearization({10, 20, 30, 40});
  const std::vector<uint16_t>& rgb = r.record.use_rgb();
  GetParam().loader(r.record.get());
  ASSERT_EQ(r.record->error_code, 0);
  // Values past the table take its last entry.
  EXPECT_EQ(rgb[0], 20);
  EXPECT_EQ(rgb[1], 30);
  EXPECT_EQ(rgb[2], 40);
}

TEST_P(DngStripeLoader, RefusesMissingOutputAndShortData) {
  {
    StripeRecord r(GetParam(), striped_frame({1, 2, 3}));
    GetParam().loader(r.record.get());
    EXPECT_EQ(r.record->error_code, kDngMissingInput);
  }
  std::vector<int64_t> offsets;
  std::vector<uint8_t> bytes = stored_blocks(GetParam(), striped_frame({1, 2, 3}), &offsets);
  // Eight bytes hold four raw samples, where an uncompressed first strip needs 88 bytes and a tile
  // 512. The other blocks stay whole.
  bytes.resize(size_t(offsets[0]) + 8);  // the first block is stored last
  DngRecord cut(bytes);
  cut.set_frame(kStripeWidth, kStripeHeight, 1, 16);
  if (GetParam().tiles) {
    cut.set_tiles(offsets, 16, 16);
  } else {
    cut.set_strips(offsets, 2);
  }
  const std::vector<uint16_t>& rgb = cut.use_rgb();
  GetParam().loader(cut.get());
  EXPECT_NE(cut->error_code, 0);
  for (uint16_t s : rgb) ASSERT_EQ(s, loader_tests::kUntouchedSample);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, DngStripeLoader,
    testing::Values(StripeCase{"strips", load_dng_stripe_raw, false, false},
                    StripeCase{"tiles", load_dng_stripe_raw, true, false},
                    StripeCase{"ljpeg_strips", load_dng_stripe_ljpeg_raw, false, true},
                    StripeCase{"ljpeg_tiles", load_dng_stripe_ljpeg_raw, true, true}),
    [](const auto& param_info) { return param_info.param.name; });

TEST(DngStripeLoader, RefusesFramesNarrowerThanOneStripe) {
  DngRecord r(std::vector<uint8_t>(64, 1));
  // The strip is complete, 8 bytes from offset 16 in a file of 64, so the width is what gets
  // refused.
  r.set_frame(2, 2, 1, 16);
  r.set_strips({16}, 2);
  const std::vector<uint16_t>& rgb = r.use_rgb();
  load_dng_stripe_raw(r.get());
  EXPECT_EQ(r->error_code, kLoaderDataError);
  for (uint16_t s : rgb) ASSERT_EQ(s, loader_tests::kUntouchedSample);
}

}  // namespace
