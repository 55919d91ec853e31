// An OpenEXR file's chunk-offset table is held to what the file holds: chunks past its end are
// a cut, with the bytes the table places as far as the file tells them; an offset that points at
// no chunk of its own is damage; a header declaring more chunks than the table before its first
// chunk holds declares a frame beyond its data. Files are never read past their real table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/imageio/exr_chunk_table.h"
#include "platform/imageio/image_source.h"
#include "tests/platform/imageio/standard_image_files.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/temp_file.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// 64 x 160 pixels: ten chunks of 16 lines (the writer's ZIP), or 4 x 10 tiles of 16 x 16.
constexpr int kWidth = 64, kHeight = 160;
constexpr uint64_t kChunkHeaderBytes = 8, kTileHeaderBytes = 20;

Bytes exr_bytes(int tile_side = 0) {
  test_support::ScratchDir dir;
  test_support::ExrOptions options;
  options.tile_side = tile_side;
  test_support::write_exr(
      dir / "scene.exr", kWidth, kHeight,
      [](int x, int y, int c) { return float((x * 7 + y * 3 + c) % 50) / 8; }, options);
  return test_support::read_file_bytes(dir / "scene.exr");
}

uint32_t u32_at(const Bytes& bytes, size_t at) {
  uint32_t value = 0;
  std::memcpy(&value, bytes.data() + at, sizeof value);
  return value;
}

// Where the header's attributes end: the offset table's first byte.
size_t table_start(const Bytes& bytes) {
  size_t at = 8;
  while (bytes.at(at) != 0) {
    const size_t name_end = std::find(bytes.begin() + int64_t(at), bytes.end(), 0) - bytes.begin();
    const size_t type_end =
        std::find(bytes.begin() + int64_t(name_end) + 1, bytes.end(), 0) - bytes.begin();
    at = type_end + 1 + 4 + u32_at(bytes, type_end + 1);
  }
  return at + 1;
}

uint64_t entry(const Bytes& bytes, size_t index) {
  uint64_t offset = 0;
  std::memcpy(&offset, bytes.data() + table_start(bytes) + index * 8, sizeof offset);
  return offset;
}

Bytes with_entry(Bytes bytes, size_t index, uint64_t offset) {
  std::memcpy(bytes.data() + table_start(bytes) + index * 8, &offset, sizeof offset);
  return bytes;
}

Bytes cut(Bytes bytes, size_t keep) {
  bytes.resize(keep);
  return bytes;
}

// The first attribute's size field set to `size`.
Bytes with_first_attribute_size(Bytes bytes, uint32_t size) {
  const auto name_end = std::find(bytes.begin() + 8, bytes.end(), 0);
  const auto type_end = std::find(name_end + 1, bytes.end(), 0);
  std::memcpy(&*(type_end + 1), &size, sizeof size);
  return bytes;
}

Bytes with_windows(Bytes bytes, int32_t width, int32_t height) {
  test_support::declare_exr_windows(bytes, width, height);
  return bytes;
}

TEST(ExrChunkTable, OffsetsAreHeldToTheChunksTheFileHolds) {
  const Bytes lines = exr_bytes(), tiles = exr_bytes(16);
  const uint64_t last_line_chunk = entry(lines, 9), last_tile = entry(tiles, 39);
  ASSERT_GT(last_line_chunk, lines.size() * 3 / 5);
  const struct {
    const char* name;
    Bytes bytes;
    ExrChunkState state;
    uint64_t needed_bytes;
  } cases[] = {
      {"whole lines", lines, ExrChunkState::kWhole, 0},
      {"whole tiles", tiles, ExrChunkState::kWhole, 0},
      {"lines cut at 3/5", cut(lines, lines.size() * 3 / 5), ExrChunkState::kCut,
       last_line_chunk + kChunkHeaderBytes},
      {"lines cut by a byte", cut(lines, lines.size() - 1), ExrChunkState::kCut, lines.size()},
      {"tiles cut by a byte", cut(tiles, tiles.size() - 1), ExrChunkState::kCut, tiles.size()},
      {"tiles cut before the last", cut(tiles, last_tile), ExrChunkState::kCut,
       last_tile + kTileHeaderBytes},
      {"lines cut inside the table", cut(lines, table_start(lines) + 20), ExrChunkState::kCut,
       entry(lines, 1) + kChunkHeaderBytes},
      {"lines cut inside the header", cut(lines, 40), ExrChunkState::kCut, 0},
      {"a chunk never written", with_entry(lines, 4, 0), ExrChunkState::kCut, 0},
      {"a chunk past the end", with_entry(lines, 4, lines.size() + 100), ExrChunkState::kCut,
       lines.size() + 100 + kChunkHeaderBytes},
      {"an offset into the header", with_entry(lines, 4, 8), ExrChunkState::kDamaged, 0},
      {"an offset at another chunk", with_entry(lines, 4, entry(lines, 3)), ExrChunkState::kDamaged,
       0},
      {"a tile offset at another tile", with_entry(tiles, 5, entry(tiles, 6)),
       ExrChunkState::kDamaged, 0},
      {"an offset inside a chunk", with_entry(lines, 4, entry(lines, 3) + 9),
       ExrChunkState::kDamaged, 0},
      {"an offset no chunks reach", with_entry(lines, 4, uint64_t{1} << 50),
       ExrChunkState::kDamaged, 0},
      {"a window of 30000 x 30000", with_windows(lines, 30000, 30000),
       ExrChunkState::kBeyondItsData, 0},
      {"tiles of a window of 30000 x 30000", with_windows(tiles, 30000, 30000),
       ExrChunkState::kBeyondItsData, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ExrChunkTable table = read_exr_chunk_table(c.bytes);
    EXPECT_EQ(table.state, c.state);
    EXPECT_EQ(table.needed_bytes, c.needed_bytes);
  }
}

// A header the file ends inside is never handed to the library, which allocates what each
// attribute declares before it reads the attribute's bytes.
TEST(ExrChunkTable, AHeaderTheFileEndsInsideIsToldApart) {
  const Bytes lines = exr_bytes();
  const struct {
    const char* name;
    Bytes bytes;
    bool header_cut;
  } cases[] = {
      {"whole", lines, false},
      {"cut inside the header", cut(lines, 40), true},
      {"cut inside the version", cut(lines, 6), true},
      {"an attribute of 2 GB", with_first_attribute_size(lines, 0x7FFFFFF0), true},
      {"cut inside the table", cut(lines, table_start(lines) + 20), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(read_exr_chunk_table(c.bytes).header_cut, c.header_cut);
  }
}

// Through the image reader: a lying window is named by what the file holds, never by a figure
// read past its table, whether or not the library reads the header; a window over the pixel
// limit is too large, its data not looked into; a file cut inside its header is truncated; one
// whose header the library cannot read is damaged.
TEST(ExrChunkTable, TheImageReaderNamesWhatTheTableTells) {
  const Bytes lines = exr_bytes();
  Bytes garbled(lines.begin(), lines.begin() + 8);
  garbled.resize(lines.size(), 'x');  // an attribute name longer than any
  const struct {
    const char* name;
    Bytes bytes;
    uint32_t width;
    bool refused;
    bool truncated;
    uint64_t needed_bytes;
    ImageSourceDefect defect;
  } cases[] = {
      {"whole", lines, kWidth, false, false, 0, ImageSourceDefect::kNone},
      {"cut by a byte", cut(lines, lines.size() - 1), kWidth, true, true, lines.size(),
       ImageSourceDefect::kNone},
      {"cut inside the header", cut(lines, 40), 0, true, true, 0, ImageSourceDefect::kNone},
      {"an offset into the header", with_entry(lines, 4, 8), kWidth, true, false, 0,
       ImageSourceDefect::kUnreadableData},
      {"30000 x 2000", with_windows(lines, 30000, 2000), 30000, true, false, 0,
       ImageSourceDefect::kFrameBeyondItsData},
      {"30000 x 30000", with_windows(lines, 30000, 30000), 30000, true, false, 0,
       ImageSourceDefect::kFrameBeyondItsData},
      {"60000 x 40000", with_windows(cut(lines, lines.size() / 2), 60000, 40000), 60000, true,
       false, 0, ImageSourceDefect::kTooManyPixels},
      {"garbled", garbled, 0, true, false, 0, ImageSourceDefect::kUnreadableData},
      // The library would allocate the two gigabytes before it found them missing.
      {"an attribute of 2 GB", with_first_attribute_size(lines, 0x7FFFFFF0), 0, true, true, 0,
       ImageSourceDefect::kNone},
  };
  test_support::ScratchDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir / "scene.exr";
    test_support::write_file_bytes(path, c.bytes);
    const auto refusal = image_source_refusal(path);
    ASSERT_EQ(refusal.has_value(), c.refused);
    if (refusal) {
      EXPECT_EQ(refusal->type, ImageSourceType::kOpenEXR);
      EXPECT_EQ(refusal->width, c.width);
      EXPECT_EQ(refusal->truncated, c.truncated);
      EXPECT_EQ(refusal->needed_bytes, c.needed_bytes);
      EXPECT_EQ(refusal->defect, c.defect);
    }
    // The library may read the header or not; what it reads says the same.
    if (const auto properties = read_image_source_properties(path)) {
      EXPECT_EQ(properties->width, c.width);
      EXPECT_EQ(properties->truncated, c.truncated);
      EXPECT_EQ(properties->defect, c.defect);
    } else {
      EXPECT_TRUE(c.refused);
    }
  }
}

}  // namespace
