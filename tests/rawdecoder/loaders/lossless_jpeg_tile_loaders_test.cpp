/*
 * Checks the lossless JPEG block loaders by coding known pictures, loading them and comparing the
 * output with the source. A test cuts an image into strips or tiles, encodes each block as its own
 * JPEG stream and joins the streams into a file with an offset table. A DngRecord then describes
 * that file to a loader, and the output buffer, error code and level fields are the result. Plain
 * strips and tiles, grids of 2 x 2 quads and Sony YCbCr tiles take this path, as do broken
 * streams, bad descriptions and cancels.
 */
#include <algorithm>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/codec/lossless_jpeg.h"
#include "rawdecoder/loaders/dng_loaders.h"
#include "rawdecoder/loaders/loader_frame.h"
#include "tests/rawdecoder/loaders/dng_test_record.h"
#include "tests/support/lossless_jpeg_encoder.h"
#include "tests/support/memory_file.h"

namespace {

using loader_tests::BlockFile;
using loader_tests::BlockGrid;
using loader_tests::DngRecord;
using loader_tests::kUntouchedSample;
using test_support::JpegComponent;
using test_support::LjpegPrediction;
using test_support::LosslessJpegOptions;

// Multiplying the index by a large odd constant scatters neighbouring values, so a misplaced
// sample shows up in a comparison, yet each run gets the same picture. The mask keeps the low
// `bits` bits: for 12 bits the picture starts 0, 3004, 1913. More than 16 bits would be cut off by
// the uint16_t.
std::vector<uint16_t> picture(uint64_t count, uint32_t bits) {
  std::vector<uint16_t> image(count);
  for (uint64_t i = 0; i < count; ++i) {
    image[i] = uint16_t(((i * 2654435761u) >> 9) & ((1u << bits) - 1));
  }
  return image;
}

LosslessJpegOptions ljpeg_options(int components, int mcus, int lines, int precision = 12) {
  LosslessJpegOptions o;
  o.precision = precision;
  o.mcus_per_line = mcus;
  o.lines = lines;
  o.components.clear();
  for (int k = 0; k < components; ++k) {
    o.components.push_back(JpegComponent{uint8_t(k + 1), 1, 1, uint8_t(k % 2)});
  }
  return o;
}

// A stream whose frame holds `lines` lines of `mcus` pixels of `components` samples each.
std::vector<uint8_t> ljpeg(const std::vector<uint16_t>& samples, int components, int mcus,
                           int lines, int precision = 12, bool extra_bits = false) {
  LosslessJpegOptions o = ljpeg_options(components, mcus, lines, precision);
  o.category16_extra_bits = extra_bits;
  return test_support::encode_lossless_jpeg(o, samples);
}

// A block_height of 0 without tiles means one strip for the whole image: tiled_file cuts at the
// full height, while describe still passes the 0 on, so the loader has to work out the rows
// itself.
struct TiledCase {
  std::string name;
  int32_t width, height;
  uint16_t samples_per_pixel = 1;
  bool tiles = false;
  int32_t block_width = 0, block_height = 0;  // strips: rows_per_strip in block_height
  bool wide_frames = false;  // each block coded as a frame of twice the width, half the height
};

void PrintTo(const TiledCase& c, std::ostream* os) { *os << c.name; }

struct TiledFile {
  std::vector<uint16_t> image;
  BlockFile file;
};

TiledFile tiled_file(const TiledCase& c) {
  const uint64_t spp = c.samples_per_pixel;
  const uint64_t row_samples = uint64_t(c.width) * spp;
  TiledFile t;
  t.image = picture(uint64_t(c.height) * row_samples, 12);
  BlockGrid grid{uint64_t(c.height), row_samples, 0, 0, !c.tiles};
  grid.block_rows = uint64_t(c.tiles || c.block_height ? c.block_height : c.height);
  // Grid widths count samples, not pixels: the three-sample case has 11 * 3 = 33 samples in an
  // image row and 4 * 3 = 12 in a block row, so three tiles span it.
  grid.block_samples = c.tiles ? uint64_t(c.block_width) * spp : row_samples;
  std::vector<std::vector<uint8_t>> streams;
  for (const auto& block : split_blocks(t.image, grid, 0x0ABC)) {
    // Taken from the block's own size, not from grid.block_rows, so a block holding fewer rows
    // gets a shorter frame.
    const int lines = int(block.size() / grid.block_samples);
    const int mcus = int(grid.block_samples / spp);
    // A wide frame holds the same samples in the same order: a block of 8 x 8 becomes 16 pixels by
    // 4 lines, 64 samples either way. This needs an even line count.
    streams.push_back(c.wide_frames ? ljpeg(block, int(spp), 2 * mcus, lines / 2)
                                    : ljpeg(block, int(spp), mcus, lines));
  }
  t.file = loader_tests::place_blocks(streams);
  return t;
}

void describe(DngRecord& r, const TiledCase& c, const std::vector<int64_t>& offsets) {
  r.set_frame(c.width, c.height, c.samples_per_pixel, 12);
  if (c.tiles) {
    r.set_tiles(offsets, c.block_width, c.block_height);
  } else {
    r.set_strips(offsets, c.block_height);
  }
}

class LosslessJpegTiledLayouts : public testing::TestWithParam<TiledCase> {};

TEST_P(LosslessJpegTiledLayouts, DecodeEverySampleInPlace) {
  const TiledCase& c = GetParam();
  const TiledFile t = tiled_file(c);
  DngRecord r(t.file.bytes);
  describe(r, c, t.file.offsets);
  r.use_cfa(int64_t(t.image.size()));
  r->levels.black = 7;
  r->levels.maximum = 4095;
  load_lossless_jpeg_tiled_raw(r.get());
  ASSERT_EQ(r->error_code, 0);
  EXPECT_EQ(r.cfa(), t.image);
  EXPECT_EQ(r->dcPtr, nullptr);
  // Black and maximum come out unchanged, so this flag is the evidence that the level step ran;
  // the failure tests expect it to stay false.
  EXPECT_TRUE(r->levels.original_levels_kept);
  EXPECT_EQ(r->levels.black, 7);
  EXPECT_EQ(r->levels.maximum, 4095);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, LosslessJpegTiledLayouts,
    testing::Values(TiledCase{"one_strip", 13, 7},
                    // rows_per_strip 0 with one strip: the image is one block.
                    TiledCase{"one_strip_rows_unset", 13, 7, 1, false, 0, 0},
                    TiledCase{"strips", 13, 7, 1, false, 0, 3},
                    TiledCase{"tiles_overhang", 13, 7, 1, true, 6, 4},
                    TiledCase{"tiles_three_samples", 11, 6, 3, true, 4, 4},
                    TiledCase{"tile_wider_than_image", 5, 4, 1, true, 8, 4},
                    // Frames of 2W x H/2: the decoded samples still fill the block in order.
                    TiledCase{"double_width_frames", 16, 8, 1, true, 8, 8, true}),
    [](const testing::TestParamInfo<TiledCase>& param_info) { return param_info.param.name; });

// Rows coded in the alternate order of some backs: decoded rows 0 to 4 are image rows 0, 4, 1,
// 3 and 2.
TEST(LosslessJpegTileLoaders, AlternateRowOrder) {
  const int width = 6, height = 5;
  const std::vector<uint16_t> image = picture(width * height, 12);
  const int image_row_of_decoded[] = {0, 4, 1, 3, 2};
  std::vector<uint16_t> coded;
  // Rows are appended in coding order: for d = 1 the source is image row 4, samples 24 to 29. The
  // loader has to undo this, so its output is compared with `image` and not with `coded`.
  for (int d = 0; d < height; ++d) {
    const auto row = image.begin() + image_row_of_decoded[d] * width;
    coded.insert(coded.end(), row, row + width);
  }
  const BlockFile file = loader_tests::place_blocks({ljpeg(coded, 1, width, height)});
  DngRecord r(file.bytes);
  r.set_frame(width, height, 1, 12);
  r.set_strips(file.offsets, 0);
  r.use_cfa();
  r->leaf.leaf_alt_row_layout = 1;
  load_lossless_jpeg_tiled_raw(r.get());
  ASSERT_EQ(r->error_code, 0);
  EXPECT_EQ(r.cfa(), image);
}

// DNG files before version 1.1 wrote 16 more bits after a difference of category 16.
TEST(LosslessJpegTileLoaders, OldDngDifferences) {
  // At 16 bits the first sample is predicted as 0x8000, so the leading 0 differs by 32768, the one
  // difference that falls in category 16.
  const std::vector<uint16_t> image{0, 0xFFFF, 0x8000, 0, 0x7FFF, 0xFFFF, 0, 0x8000};
  const BlockFile file = loader_tests::place_blocks({ljpeg(image, 1, 4, 2, 16, true)});
  // 0x01000000 is version 1.0, where the loader must skip the additional bits. With version 0 it
  // leaves them in the stream and the samples come out wrong, which shows that the version alone
  // decides.
  for (const int32_t version : {0x01000000, 0}) {
    DngRecord r(file.bytes);
    r.set_frame(4, 2, 1, 16);
    r.set_strips(file.offsets, 2);
    r.use_cfa();
    r->dng.dng_version = version;
    load_lossless_jpeg_tiled_raw(r.get());
    if (version != 0) {
      EXPECT_EQ(r->error_code, 0);
      EXPECT_EQ(r.cfa(), image);
    } else {
      EXPECT_NE(r.cfa(), image);
    }
  }
}

// second_stream builds the broken stream from the samples, width and line count of its block. With
// several_blocks it becomes the second strip behind a good first one; otherwise it is the only
// stream in the file, a case with its own set of codes.
struct TileFailure {
  std::string name;
  bool several_blocks;
  std::function<std::vector<uint8_t>(const std::vector<uint16_t>& block, int mcus, int lines)>
      second_stream;
  int32_t code;
};

void PrintTo(const TileFailure& c, std::ostream* os) { *os << c.name; }

class LosslessJpegTileFailures : public testing::TestWithParam<TileFailure> {};

// A broken stream stops the load with its code; the level sequence does not run.
TEST_P(LosslessJpegTileFailures, StopWithTheStepsCode) {
  const TileFailure& c = GetParam();
  const int width = 8, height = 4;
  const std::vector<uint16_t> image = picture(width * height, 12);
  BlockFile file;
  if (c.several_blocks) {
    const std::vector<uint16_t> top(image.begin(), image.begin() + width * 2);
    const std::vector<uint16_t> bottom(image.begin() + width * 2, image.end());
    file = loader_tests::place_blocks({ljpeg(top, 1, width, 2), c.second_stream(bottom, width, 2)});
  } else {
    file = loader_tests::place_blocks({c.second_stream(image, width, height)});
  }
  DngRecord r(file.bytes);
  r.set_frame(width, height, 1, 12);
  r.set_strips(file.offsets, c.several_blocks ? 2 : 4);
  r.use_cfa();
  load_lossless_jpeg_tiled_raw(r.get());
  EXPECT_EQ(r->error_code, c.code);
  EXPECT_EQ(r->dcPtr, nullptr);
  EXPECT_FALSE(r->levels.original_levels_kept);
  if (c.several_blocks) {
    // The first strip was decoded before the second failed, and stays.
    EXPECT_TRUE(std::equal(image.begin(), image.begin() + 2 * width, r.cfa().begin()));
  }
}

std::vector<uint8_t> not_jpeg(const std::vector<uint16_t>&, int, int) {
  return std::vector<uint8_t>(64, 0x11);
}
std::vector<uint8_t> no_scan(const std::vector<uint16_t>& block, int mcus, int lines) {
  std::vector<uint8_t> bytes = ljpeg(block, 1, mcus, lines);
  // Cut at the start of scan and end the image there.
  for (size_t i = 2; i + 1 < bytes.size(); ++i) {
    if (bytes[i] == 0xFF && bytes[i + 1] == 0xDA) {
      bytes.resize(i);
      bytes.insert(bytes.end(), {0xFF, 0xD9});
      break;
    }
  }
  return bytes;
}
std::vector<uint8_t> no_tables(const std::vector<uint16_t>& block, int mcus, int lines) {
  const std::vector<int32_t> coded(block.begin(), block.end());
  auto stream = test_support::encode_lossless_jpeg(ljpeg_options(1, mcus, lines), coded);
  // Without the FF C4 segments there are no Huffman tables, but frame and scan headers stay
  // readable, so the failure moves on to setup. The removal works on the segment list and so has
  // to precede bytes().
  std::erase_if(stream.headers, [](const auto& segment) { return segment.marker == 0xC4; });
  return stream.bytes();
}
// A frame with twice the rows the block has room for.
std::vector<uint8_t> too_large(const std::vector<uint16_t>& block, int mcus, int lines) {
  // Repeating the samples keeps the stream itself well formed; only its height is wrong. A strip
  // of 8 x 2 becomes a frame of 8 x 4, and the single 8 x 4 image one of 8 x 8.
  std::vector<uint16_t> doubled = block;
  doubled.insert(doubled.end(), block.begin(), block.end());
  return ljpeg(doubled, 1, mcus, 2 * lines);
}

// Each of the four broken streams runs twice, as second strip and as only block. Missing tables
// and an oversized frame share a code, since both surface in setup.
INSTANTIATE_TEST_SUITE_P(
    Codes, LosslessJpegTileFailures,
    testing::Values(
        TileFailure{"frame_header_of_a_block", true, not_jpeg, status_code(kTileFrameHeader)},
        TileFailure{"scan_header_of_a_block", true, no_scan, status_code(kTileScanHeader)},
        TileFailure{"tables_of_a_block", true, no_tables, status_code(kTileSetup)},
        TileFailure{"block_frame_too_large", true, too_large, status_code(kTileSetup)},
        TileFailure{"frame_header_of_one_block", false, not_jpeg,
                    status_code(kTileSingleFrameOrGrid)},
        TileFailure{"scan_header_of_one_block", false, no_scan, status_code(kTileSingleScanHeader)},
        TileFailure{"tables_of_one_block", false, no_tables, status_code(kTileSingleSetup)},
        TileFailure{"one_block_frame_too_large", false, too_large, status_code(kTileSingleSetup)}),
    [](const testing::TestParamInfo<TileFailure>& param_info) { return param_info.param.name; });

// A strip whose frame stops short of the rows it must cover is a data error, not the previous
// strip's samples passed off as its own.
TEST(LosslessJpegTileLoaders, FrameShortOfItsBlockIsADataError) {
  const int width = 8;
  const std::vector<uint16_t> image = picture(width * 4, 12);
  const std::vector<uint16_t> top(image.begin(), image.begin() + 2 * width);
  const std::vector<uint16_t> one_row(image.begin() + 2 * width, image.begin() + 3 * width);
  const BlockFile file =
      loader_tests::place_blocks({ljpeg(top, 1, width, 2), ljpeg(one_row, 1, width, 1)});
  DngRecord r(file.bytes);
  r.set_frame(width, 4, 1, 12);
  r.set_strips(file.offsets, 2);
  r.use_cfa();
  load_lossless_jpeg_tiled_raw(r.get());
  EXPECT_EQ(r->error_code, kLoaderDataError);
  // Rows 0 and 1 come from the first strip and row 2 from the short frame; row 3, which no stream
  // supplies, is not compared.
  EXPECT_TRUE(std::equal(image.begin(), image.begin() + 3 * width, r.cfa().begin()));
}

// Each scope takes a fresh record over the same good file and changes one thing: no output buffer,
// a buffer of 90 samples for an image of 13 * 7 = 91, or an offset table one entry short.
TEST(LosslessJpegTileLoaders, RefusalsBeforeDecoding) {
  const TiledFile t = tiled_file({"tiles", 13, 7, 1, true, 6, 4});
  {
    DngRecord r(t.file.bytes);
    describe(r, {"tiles", 13, 7, 1, true, 6, 4}, t.file.offsets);
    load_lossless_jpeg_tiled_raw(r.get());
    EXPECT_EQ(r->error_code, kDngMissingInput);
  }
  {
    DngRecord r(t.file.bytes);
    describe(r, {"tiles", 13, 7, 1, true, 6, 4}, t.file.offsets);
    r.use_cfa(13 * 7 - 1);
    load_lossless_jpeg_tiled_raw(r.get());
    EXPECT_EQ(r->error_code, kLoaderOutputTooSmall);
  }
  {
    // Six tiles cover the image; the table lists five.
    DngRecord r(t.file.bytes);
    std::vector<int64_t> offsets = t.file.offsets;
    offsets.pop_back();
    describe(r, {"tiles", 13, 7, 1, true, 6, 4}, offsets);
    r.use_cfa();
    load_lossless_jpeg_tiled_raw(r.get());
    EXPECT_EQ(r->error_code, kDngUnusableBlocks);
    // Five tiles do have offsets, so untouched samples show that the table is checked before the
    // first tile is written.
    for (uint16_t v : r.cfa()) EXPECT_EQ(v, kUntouchedSample);
  }
}

// A cancel between bands is not a decode failure: the alternate rows are still put in place and
// the levels still mapped.
TEST(LosslessJpegTileLoaders, CancelStillFinishesTheLevels) {
  const TiledFile t = tiled_file({"strips", 13, 7, 1, false, 0, 3});
  DngRecord r(t.file.bytes);
  describe(r, {"strips", 13, 7, 1, false, 0, 3}, t.file.offsets);
  r.use_cfa();
  r->levels.maximum = 4095;
  // Cancelling before the call makes the outcome independent of timing; the load must not clear
  // the request when it starts.
  request_cancel_loading(r.get());
  load_lossless_jpeg_tiled_raw(r.get());
  EXPECT_EQ(r->error_code, kLoaderCancelled);
  EXPECT_TRUE(r->levels.original_levels_kept);
  EXPECT_EQ(r->dcPtr, nullptr);
}

// ---- Grid of 2 x 2 quads -----------------------------------------------------------------------

// The frame of one grid block: JPEG line j, pixel q carries block samples (2j, 2q), (2j, 2q + 1),
// (2j + 1, 2q), (2j + 1, 2q + 1).
std::vector<uint8_t> quad_frame(const std::vector<uint16_t>& block, int block_width,
                                int block_height) {
  // For a block of width 4 the first pixel takes samples 0, 1, 4, 5 and the second 2, 3, 6, 7.
  // Both block sizes must be even, because the halved loop bounds would otherwise leave out the
  // last column or row.
  std::vector<uint16_t> coded;
  for (int j = 0; j < block_height / 2; ++j) {
    for (int q = 0; q < block_width / 2; ++q) {
      for (const int dy : {0, 1}) {
        for (const int dx : {0, 1}) coded.push_back(block[(2 * j + dy) * block_width + 2 * q + dx]);
      }
    }
  }
  return ljpeg(coded, 4, block_width / 2, block_height / 2);
}

struct GridFile {
  std::vector<uint16_t> image;
  BlockFile file;
};

GridFile grid_file(int width, int height, int tile_width, int tile_height) {
  GridFile g;
  g.image = picture(uint64_t(width) * height, 12);
  const BlockGrid grid{uint64_t(height), uint64_t(width), uint64_t(tile_height),
                       uint64_t(tile_width), false};
  std::vector<std::vector<uint8_t>> streams;
  for (const auto& block : split_blocks(g.image, grid, 0)) {
    streams.push_back(quad_frame(block, tile_width, tile_height));
  }
  g.file = loader_tests::place_blocks(streams);
  return g;
}

TEST(LosslessJpegTileGrid, QuadsLandInTheirBlocks) {
  const GridFile g = grid_file(12, 8, 4, 4);
  DngRecord r(g.file.bytes);
  r.set_frame(12, 8, 1, 12);
  r.set_tiles(g.file.offsets, 4, 4);
  r.use_cfa();
  load_lossless_jpeg_tile_grid_raw(r.get());
  ASSERT_EQ(r->error_code, 0);
  EXPECT_EQ(r.cfa(), g.image);
  EXPECT_TRUE(r->levels.original_levels_kept);
  EXPECT_EQ(r->dcPtr, nullptr);
}

TEST(LosslessJpegTileGrid, ShapesThatAreNoGrid) {
  const GridFile g = grid_file(12, 8, 4, 4);
  struct Shape {
    const char* name;
    int32_t width, height, tile_width, tile_height;
    size_t tiles;
  };
  // The streams stay the same and only the description changes. The first two shapes still come to
  // 3 * 2 = 6 tiles when rounded up, so they are refused for a size that is no multiple of 4, not
  // for their count. In the last shape a tile holds 6 * 4 = 24 samples, while its frame carries 2
  // * 2 * 4 = 16.
  for (const Shape& s :
       {Shape{"width_not_whole_tiles", 11, 8, 4, 4, 6},
        Shape{"height_not_whole_tiles", 12, 7, 4, 4, 6}, Shape{"single_tile", 4, 4, 4, 4, 1},
        // Frames of 2 x 2 pixels do not fill blocks of 6 x 4.
        Shape{"frame_of_another_size", 12, 8, 6, 4, 4}}) {
    DngRecord r(g.file.bytes);
    r.set_frame(s.width, s.height, 1, 12);
    r.set_tiles(std::vector<int64_t>(g.file.offsets.begin(), g.file.offsets.begin() + s.tiles),
                s.tile_width, s.tile_height);
    r.use_cfa();
    load_lossless_jpeg_tile_grid_raw(r.get());
    EXPECT_EQ(r->error_code, kTileSingleFrameOrGrid) << s.name;
    EXPECT_FALSE(r->levels.original_levels_kept) << s.name;
  }
}

// ---- YCbCr grid --------------------------------------------------------------------------------

// A YCbCr frame of `mcus` blocks of two luma samples, `lines` lines.
std::vector<uint8_t> ycbcr_frame(int mcus, int lines, int seed) {
  LosslessJpegOptions o;
  o.precision = 14;
  o.mcus_per_line = mcus;
  o.lines = lines;
  o.prediction = LjpegPrediction::ycbcr_blocks;
  o.components = {JpegComponent{1, 2, 1, 0}, JpegComponent{2, 1, 1, 1}, JpegComponent{3, 1, 1, 1}};
  std::vector<int32_t> coded;
  // Each block is two luma samples followed by two signed chroma differences, hence int32_t. The
  // seed shifts the first luma and first chroma value so that frames differ: block 0 is 1000,
  // 1200, -150, -150 with seed 0 and 1629, 1200, -133, -150 with seed 17.
  for (int i = 0; i < mcus * lines; ++i) {
    coded.insert(coded.end(), {1000 + 37 * ((i + seed) % 50), 1200 + 11 * i,
                               (i * 7 + seed) % 300 - 150, (i * 13) % 300 - 150});
  }
  return test_support::encode_lossless_jpeg(o, coded).bytes();
}

// What the decoder makes of one frame on its own.
std::vector<uint16_t> decoded_rgb(const std::vector<uint8_t>& bytes, const float mul[3]) {
  DecompressInfo state;
  EXPECT_EQ(ljpeg_open(&state, bytes, true), LjpegOpenResult::kReady);
  std::vector<uint16_t> out(ljpeg_row_samples(&state, true) * uint64_t(state.image_height));
  EXPECT_TRUE(ljpeg_set_output(&state, out, true));
  ljpeg_decode_rows_scaled(&state, mul[0], mul[1], mul[2]);
  return out;
}

TEST(SonyYcbcrTiles, BlocksLandInTheirPlaces) {
  const int mcus = 2, lines = 3, across = 2, down = 2;
  const int tile_width = 2 * mcus, width = tile_width * across, height = lines * down;
  const float mul[3] = {1.5f, 1.0f, 0.5f};
  std::vector<std::vector<uint8_t>> frames;
  for (int k = 0; k < across * down; ++k) frames.push_back(ycbcr_frame(mcus, lines, 17 * k));
  const BlockFile file = loader_tests::place_blocks(frames);
  DngRecord r(file.bytes);
  r.set_frame(width, height, 3, 14);
  r.set_tiles(file.offsets, tile_width, lines);
  r.use_rgb();
  std::copy(mul, mul + 3, r->sony.sony_sraw_mul);
  load_sony_ycbcr_ljpeg_raw(r.get());
  ASSERT_EQ(r->error_code, 0);
  EXPECT_FALSE(r->levels.original_levels_kept);  // no DNG levels here
  for (int k = 0; k < across * down; ++k) {
    const std::vector<uint16_t> block = decoded_rgb(frames[k], mul);
    const int block_samples = tile_width * 3;
    for (int row = 0; row < lines; ++row) {
      // Tile k sits at tile row k / across and tile column k % across, with three samples to a
      // pixel. For k = 3 and row 0 the offset is 3 * 8 * 3 + 12 = 84.
      const uint16_t* got = r.rgb().data() + uint64_t((k / across) * lines + row) * width * 3 +
                            (k % across) * block_samples;
      EXPECT_TRUE(std::equal(block.begin() + row * block_samples,
                             block.begin() + (row + 1) * block_samples, got))
          << "block " << k << " row " << row;
    }
  }
}

TEST(SonyYcbcrTiles, CancelReturnsAtOnce) {
  const BlockFile file = loader_tests::place_blocks({ycbcr_frame(2, 2, 0), ycbcr_frame(2, 2, 1)});
  DngRecord r(file.bytes);
  r.set_frame(8, 2, 3, 14);
  r.set_tiles(file.offsets, 4, 2);
  r.use_rgb();
  // With the request already pending, neither of the two tiles may be decoded, so the whole output
  // still has to hold its initial value.
  request_cancel_loading(r.get());
  load_sony_ycbcr_ljpeg_raw(r.get());
  EXPECT_EQ(r->error_code, kLoaderCancelled);
  for (uint16_t v : r.rgb()) EXPECT_EQ(v, kUntouchedSample);
}

}  // namespace
