/*
 * Tests the merging of a dual-pixel raw's two frames into one plane, first alone and then as the
 * dispatcher applies it. Hand-worked 2x2 blocks are tiled over small planes and the merged samples
 * compared site by site; random planes then check the upper bound. The dispatcher tests run codes
 * 353 and 363 and expect the same output as merging first and running 350 or 360 on the result.
 * The last test takes a generated raw through the decoder and reuses one record for all its runs.
 */
#include "demosaic/dual_pixel_merge.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

#include "demosaic/demosaic_dispatch.h"
#include "platform/dispatch/cpu_count.h"
#include "tests/demosaic/kit_raw_record.h"
#include "tests/rawdecoder/canon_cr2_fixture.h"
#include "tests/support/demosaic_record.h"
#include "tests/support/temp_file.h"

namespace {

// The class is the smallest of 4095, 8191, 16383, 32767 and 65535 that is not below the clip
// level: 4095 stays 4095, while 4096 moves up to 8191.
TEST(DualPixelMerge, WhiteClassOfTheClipLevel) {
  const std::pair<int32_t, int32_t> table[] = {
      {0, 4095},      {4095, 4095},   {4096, 8191},   {8191, 8191},   {8192, 16383}, {15000, 16383},
      {16383, 16383}, {16384, 32767}, {32767, 32767}, {32768, 65535}, {65535, 65535}};
  for (const auto& [white, expected] : table) {
    EXPECT_EQ(dual_pixel_white_class(white), expected) << white;
  }
}

// A plane tiled with one 2x2 block of both frames. Sites in the block's order: the first
// column's green and chroma, then the second column's.
struct TiledFrames {
  static constexpr int kWidth = 12, kHeight = 10;
  TiledFrames(uint32_t cfa_filters, std::array<uint16_t, 4> main_block,
              std::array<uint16_t, 4> second_block)
      : main(kWidth * kHeight), second(kWidth * kHeight), filters(cfa_filters) {
    for (int row = 0; row < kHeight; ++row) {
      for (int col = 0; col < kWidth; ++col) {
        const size_t k = site(row, col);
        main[size_t(row * kWidth + col)] = main_block[k];
        second[size_t(row * kWidth + col)] = second_block[k];
      }
    }
  }
  // Which of the block's four sites (row, col) is.
  size_t site(int row, int col) const {
    // Bit 0 of the filter word is set when the corner site is green; green then has an even row +
    // col, otherwise an odd one. With 0x94949494, site (4, 4) is the first column's chroma, index
    // 1, and (5, 4) its green, index 0; with 0x49494949 the two swap.
    const bool green = ((row + col) & 1) == ((filters & 1) ? 0 : 1);
    return (col & 1) * 2 + (green ? 0 : 1);
  }
  // The merge reads the vectors as they are at the time of the call, so a test may overwrite
  // samples after construction.
  std::vector<uint16_t> merged(int32_t white, int32_t black) const {
    return merge_dual_pixel_frames(
        {main.data(), second.data(), kWidth, kHeight, white, black, filters});
  }
  std::vector<uint16_t> main, second;
  uint32_t filters;
};

struct BlockCase {
  const char* what;
  std::array<uint16_t, 4> main, second;
  int32_t white, black;
  // In the site order of TiledFrames, with black still included. In the first block (14000 - 1024)
  // / 2 + 1024 = 7512, and 900, which lies below black, comes out as 1024.
  std::array<uint16_t, 4> expected;
};

// Blocks worked through by hand (single-precision factors, truncated).
constexpr BlockCase kBlocks[] = {
    {"unclipped: half the main sample, whatever the second holds",
     {14000, 15000, 3000, 900},
     {60000, 1, 60000, 1},
     15000,
     1024,
     {7512, 8012, 2012, 1024}},
    {"chroma rebuilt, column energy kept",
     {14000, 16000, 16000, 9000},
     {7000, 9000, 8500, 4500},
     15000,
     1024,
     {7512, 8954, 8512, 5011}},
    {"one green rebuilt and evened out, ratios blended with the second frame",
     {16000, 16000, 14500, 9000},
     {9000, 9000, 8000, 4500},
     15000,
     1024,
     {8600, 8852, 7797, 4976}},
    {"both greens rebuilt",
     {16000, 16000, 16383, 12000},
     {9000, 9000, 9000, 7000},
     15000,
     1024,
     {8864, 8864, 9000, 6932}},
    // The clip level is its white class: no room to extend into, yet no division by zero.
    {"clip level at the white class",
     {5000, 5000, 3000, 2000},
     {2600, 2600, 1600, 1200},
     4095,
     0,
     {2325, 2600, 1500, 1000}},
    {"every site rebuilt at the white class",
     {5000, 5000, 4200, 4500},
     {2600, 2600, 2300, 2400},
     4095,
     0,
     {2600, 2600, 2300, 2400}},
};

TEST(DualPixelMerge, BlocksWorkedByHand) {
  for (const BlockCase& c : kBlocks) {
    for (uint32_t filters : {0x94949494u, 0x49494949u}) {
      const TiledFrames frames(filters, c.main, c.second);
      const std::vector<uint16_t> out = frames.merged(c.white, c.black);
      // A block whose neighbours two columns away were rebuilt alike is not softened.
      for (int row = 4; row < 6; ++row) {
        // Columns 4 to 7 span two whole blocks, and their neighbours at col - 2 and col + 2 still
        // lie inside the 12 columns.
        for (int col = 4; col < 8; ++col) {
          EXPECT_EQ(out[size_t(row * TiledFrames::kWidth + col)], c.expected[frames.site(row, col)])
              << c.what << ", filters " << std::hex << filters << std::dec << " at " << row << ","
              << col;
        }
      }
    }
  }
}

// A rebuilt site beside untouched ones two columns away becomes (2 y + a + b) / 4 above black.
TEST(DualPixelMerge, RebuiltBlockAmongUntouchedOnesIsSoftened) {
  const BlockCase& c = kBlocks[2];
  TiledFrames frames(0x94949494, {2000, 2000, 2000, 2000}, {1000, 1000, 1000, 1000});
  for (int row = 4; row < 6; ++row) {
    for (int col = 4; col < 6; ++col) {
      const size_t at = size_t(row * TiledFrames::kWidth + col);
      frames.main[at] = c.main[frames.site(row, col)];
      frames.second[at] = c.second[frames.site(row, col)];
    }
  }
  const std::vector<uint16_t> out = frames.merged(c.white, c.black);
  const int32_t untouched = (2000 - c.black) / 2;
  for (int row = 0; row < TiledFrames::kHeight; ++row) {
    for (int col = 0; col < TiledFrames::kWidth; ++col) {
      const bool in_block = row >= 4 && row < 6 && col >= 4 && col < 6;
      const int32_t rebuilt = c.expected[frames.site(row, col)] - c.black;
      // Both neighbours of the block are untouched, so a and b are each (2000 - 1024) / 2 = 488.
      // For the first green y is 8600 - 1024 = 7576, giving (15152 + 976) / 4 = 4032, or 5056 with
      // black added back. Integer division drops the fraction: the second green gives 14522 / 4 =
      // 3630.
      const int32_t expected = c.black + (in_block ? (2 * rebuilt + 2 * untouched) / 4 : untouched);
      EXPECT_EQ(out[size_t(row * TiledFrames::kWidth + col)], expected) << row << "," << col;
    }
  }
}

// Random samples run up to 65535 whatever the clip level is, yet the result must stay within the
// class, 16383 for a clip level of 15000.
TEST(DualPixelMerge, NothingExceedsTheWhiteClass) {
  std::mt19937 random(21);
  constexpr int kWidth = 33, kHeight = 27;  // odd sides: a row and a column no block reaches
  std::vector<uint16_t> main(kWidth * kHeight), second(kWidth * kHeight);
  for (auto [white, black] : {std::pair{4095, 0}, std::pair{15000, 1024}, std::pair{16383, 512},
                              std::pair{40000, 2048}}) {
    for (size_t i = 0; i < main.size(); ++i) {
      main[i] = static_cast<uint16_t>(random() % 65536);
      second[i] = static_cast<uint16_t>(random() % 65536);
    }
    const std::vector<uint16_t> out = merge_dual_pixel_frames(
        {main.data(), second.data(), kWidth, kHeight, white, black, 0x16161616});
    ASSERT_EQ(out.size(), main.size());
    for (uint16_t v : out) ASSERT_LE(v, dual_pixel_white_class(white)) << white;
  }
}

}  // namespace

namespace {

std::vector<uint16_t> random_plane(int width, int height, int top, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint16_t> plane(size_t(width) * size_t(height));
  for (uint16_t& v : plane) v = static_cast<uint16_t>(random() % top);
  return plane;
}

// The dynamic-range codes demosaic the merged plane by their v4 method when the file has a
// second frame, and say so in the record; without one they are the plain v4 methods.
TEST(DualPixelDispatch, RangeCodesDemosaicTheMergedPlane) {
  constexpr int kWidth = 64, kHeight = 48;
  // With top 16384 some main samples can exceed the clip level of 15000, which gives the merge
  // something to rebuild.
  const std::vector<uint16_t> main = random_plane(kWidth, kHeight, 16384, 31);
  std::vector<uint16_t> second = random_plane(kWidth, kHeight, 9000, 32);
  for (auto [code, plain] : {std::pair{353, 350}, std::pair{363, 360}}) {
    // Builds a fresh record for each run, so that no output or flag carries over from another one.
    const auto record = [&] {
      test_support::DemosaicRecord r(main, kWidth, kHeight, {2, 3, 2, 4});
      r.info.filters = 0x94949494;
      r.info.levels.final_maximum = 15000;
      r.info.levels.final_black = 1024;
      return r;
    };
    test_support::DemosaicRecord without = record();
    test_support::DemosaicRecord expected_plain = record();
    ASSERT_EQ(demosaic_dispatch(&without.info, code), kStatusSuccess);
    ASSERT_EQ(demosaic_dispatch(&expected_plain.info, plain), kStatusSuccess);
    EXPECT_EQ(without.out, expected_plain.out) << code;
    EXPECT_FALSE(without.info.canon.using_canon_dual_pixel_edr) << code;

    test_support::DemosaicRecord with = record();
    // These fields announce the second frame, but its samples come from the pointer below. A
    // length of 100 is far less than the 64 x 48 samples merged, so the expected output holds only
    // if the merge takes its size from the plane.
    with.info.canon.data_offset_canon_dual_pixel = 4096;
    with.info.canon.data_length_canon_dual_pixel = 100;
    with.info.cfa_pix_canon_dual_pixel = second.data();
    ASSERT_EQ(demosaic_dispatch(&with.info, code), kStatusSuccess);
    EXPECT_EQ(with.info.demosaicType, code);
    EXPECT_TRUE(with.info.canon.using_canon_dual_pixel_edr) << code;
    // Merging by hand and then running the plain method must give the same samples. Black has
    // already been used in the merge, and final_black is not set on this record.
    test_support::DemosaicRecord merged_plain(
        merge_dual_pixel_frames(
            {main.data(), second.data(), kWidth, kHeight, 15000, 1024, 0x94949494}),
        kWidth, kHeight, {2, 3, 2, 4});
    merged_plain.info.filters = 0x94949494;
    merged_plain.info.levels.final_maximum = 15000;
    ASSERT_EQ(demosaic_dispatch(&merged_plain.info, plain), kStatusSuccess);
    EXPECT_EQ(with.out, merged_plain.out) << code;
    EXPECT_NE(with.out, expected_plain.out) << code;

    // A loader that failed earlier keeps the range unmarked.
    with.info.error_code = 5;
    // The flag is still true from the run before, so this also shows that the dispatcher clears
    // it. The call itself succeeds despite the error code.
    ASSERT_EQ(demosaic_dispatch(&with.info, code), kStatusSuccess);
    EXPECT_FALSE(with.info.canon.using_canon_dual_pixel_edr) << code;

    with.info.cfa_pix_canon_dual_pixel = nullptr;
    // Offset and length still announce a frame whose samples are gone: the call must fail rather
    // than fall back to the plain method.
    EXPECT_EQ(demosaic_dispatch(&with.info, code), kStatusOutOfMemory) << code;
    EXPECT_EQ(with.info.demosaicType, -1);
  }
}

// A kit-made dual-pixel raw develops through the decoder by both range codes, the same on any
// number of processors, and differently from the main frame alone: its highlights clip.
TEST(DualPixelDispatch, KitMadeDualPixelRawDevelops) {
  const canon_fixtures::Cr2Spec spec = canon_fixtures::dual_pixel_cr2_spec();
  const test_support::TempFile file(
      canon_fixtures::write_canon_cr2(spec, canon_fixtures::cr2_picture(spec)), ".CR2");
  kit_raw::RecordHandle info = kit_raw::open_kit_raw(file.path());
  ASSERT_GT(info->canon.data_offset_canon_dual_pixel, 0);
  ASSERT_NE(info->img_pix, nullptr);
  // img_pix_size is in bytes, hence the division by 2. A copy is needed because develop overwrites
  // img_pix.
  const std::vector<uint16_t> loaded(info->img_pix, info->img_pix + info->img_pix_size / 2);
  const auto develop = [&](int code, int cpus) {
    dispatch::ScopedCpuCount count(cpus);
    EXPECT_EQ(demosaic_dispatch(info.get(), code), kStatusSuccess) << code;
    EXPECT_EQ(info->demosaicType, code);
    return std::vector<uint16_t>(info->img_pix, info->img_pix + info->img_pix_size / 2);
  };
  for (auto [code, plain] : {std::pair{353, 350}, std::pair{363, 360}}) {
    const std::vector<uint16_t> main_only = develop(plain, 8);
    const std::vector<uint16_t> one = develop(code, 1);
    EXPECT_TRUE(info->canon.using_canon_dual_pixel_edr) << code;
    // The runs share one record, so equality also requires that a run does not depend on what the
    // earlier one left there.
    EXPECT_EQ(develop(code, 8), one) << code;
    EXPECT_NE(one, main_only) << code;
    EXPECT_NE(one, loaded) << code;
  }
}

}  // namespace
