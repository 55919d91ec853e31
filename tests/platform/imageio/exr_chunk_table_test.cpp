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
#include "tests/platform/imageio/exr_layout_files.h"
#include "tests/platform/imageio/standard_image_files.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/temp_file.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// 64 x 160 pixels: ten chunks of 16 lines (the writer's ZIP), or 4 x 10 tiles of 16 x 16.
constexpr int kWidth = 64, kHeight = 160;
constexpr uint64_t kChunkHeaderBytes = 8, kTileHeaderBytes = 20;

// 72 x 40 pixels: tiles of 16 x 16, five across and three down in the first level.
constexpr int kLayoutWidth = 72, kLayoutHeight = 40;

Bytes layout_bytes(test_support::ExrFileLayout layout) {
  test_support::ScratchDir dir;
  test_support::write_exr_layout(dir / "layout.exr", layout, kLayoutWidth, kLayoutHeight);
  return test_support::read_file_bytes(dir / "layout.exr");
}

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

// Where the header's attributes end: the offset table's first byte. A multi-part file's headers
// end with an empty one.
size_t table_start(const Bytes& bytes) {
  constexpr uint32_t kMultiPartFlag = 0x1000;
  const bool multi_part = (u32_at(bytes, 4) & kMultiPartFlag) != 0;
  size_t at = 8;
  do {
    while (bytes.at(at) != 0) {
      const size_t name_end =
          std::find(bytes.begin() + int64_t(at), bytes.end(), 0) - bytes.begin();
      const size_t type_end =
          std::find(bytes.begin() + int64_t(name_end) + 1, bytes.end(), 0) - bytes.begin();
      at = type_end + 1 + 4 + u32_at(bytes, type_end + 1);
    }
    ++at;
  } while (multi_part && bytes.at(at) != 0);
  return multi_part ? at + 1 : at;
}

uint64_t entry(const Bytes& bytes, size_t index) {
  uint64_t offset = 0;
  std::memcpy(&offset, bytes.data() + table_start(bytes) + index * 8, sizeof offset);
  return offset;
}

// The furthest offset the tables hold: they end where the first chunk begins.
uint64_t furthest_entry(const Bytes& bytes) {
  const size_t start = table_start(bytes);
  uint64_t first = UINT64_MAX, furthest = 0;
  for (size_t index = 0; start + index * 8 < first; ++index) {
    first = std::min(first, entry(bytes, index));
    furthest = std::max(furthest, entry(bytes, index));
  }
  return furthest;
}

Bytes with_entry(Bytes bytes, size_t index, uint64_t offset) {
  std::memcpy(bytes.data() + table_start(bytes) + index * 8, &offset, sizeof offset);
  return bytes;
}

Bytes cut(Bytes bytes, size_t keep) {
  bytes.resize(keep);
  return bytes;
}

// Where the first attribute's size field lies.
size_t first_attribute_size_at(const Bytes& bytes) {
  const auto name_end = std::find(bytes.begin() + 8, bytes.end(), 0);
  return size_t(std::find(name_end + 1, bytes.end(), 0) - bytes.begin()) + 1;
}

// The first attribute's size field set to `size`.
Bytes with_first_attribute_size(Bytes bytes, uint32_t size) {
  std::memcpy(bytes.data() + first_attribute_size_at(bytes), &size, sizeof size);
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

// Tiled files of many levels, files of two parts and deep files: their tables are walked level
// by level and part by part, each chunk held to its own part, place and level. A cut gives the
// whole file's need when every offset is there and every chunk's header tells its size, and
// otherwise what it needs at least.
TEST(ExrChunkTable, TheTablesOfEveryLayoutAreHeldToTheFile) {
  using test_support::ExrFileLayout;
  const struct {
    const char* name;
    ExrFileLayout layout;
    size_t first_level_chunks;  // of the first level, or the first part
    uint64_t first_header_bytes, last_header_bytes;  // of the file's first and last chunks
  } layouts[] = {
      {"mipmap", ExrFileLayout::kMipmap, 15, 20, 20},
      {"mipmap rounded up", ExrFileLayout::kMipmapRoundedUp, 15, 20, 20},
      {"ripmap", ExrFileLayout::kRipmap, 15, 20, 20},
      {"two parts", ExrFileLayout::kTwoParts, 3, 12, 24},
      {"deep lines", ExrFileLayout::kDeepScanLines, 1, 28, 28},
      {"deep tiles", ExrFileLayout::kDeepTiles, 1, 40, 40},
  };
  for (const auto& layout : layouts) {
    SCOPED_TRACE(layout.name);
    const Bytes whole = layout_bytes(layout.layout);
    const bool deep = layout.layout == ExrFileLayout::kDeepScanLines ||
                      layout.layout == ExrFileLayout::kDeepTiles;
    const uint64_t at_least = furthest_entry(whole) + layout.last_header_bytes;
    const struct {
      const char* name;
      Bytes bytes;
      ExrChunkState state;
      uint64_t needed_bytes;
      bool needed_bytes_whole;
    } cases[] = {
        {"whole", whole, ExrChunkState::kWhole, 0, false},
        {"cut by a byte", cut(whole, whole.size() - 1), ExrChunkState::kCut, whole.size(), true},
        {"cut in the first chunks", cut(whole, entry(whole, 1) + 10), ExrChunkState::kCut,
         at_least, false},
        {"cut at 3/5", cut(whole, whole.size() * 3 / 5), ExrChunkState::kCut, at_least, false},
        {"cut inside the tables", cut(whole, table_start(whole) + 12), ExrChunkState::kCut,
         entry(whole, 0) + layout.first_header_bytes, false},
        {"a chunk never written", with_entry(whole, 2, 0), ExrChunkState::kCut, 0, false},
        {"the next level's or part's first offset at the first chunk",
         with_entry(whole, layout.first_level_chunks, entry(whole, 0)), ExrChunkState::kDamaged,
         0, false},
    };
    test_support::ScratchDir dir;
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      const ExrChunkTable table = read_exr_chunk_table(c.bytes);
      EXPECT_EQ(table.state, c.state);
      EXPECT_EQ(table.needed_bytes, c.needed_bytes);
      EXPECT_EQ(table.needed_bytes_whole, c.needed_bytes_whole);
      EXPECT_EQ(table.width, uint64_t{kLayoutWidth});
      EXPECT_EQ(table.height, uint64_t{kLayoutHeight});
      EXPECT_EQ(table.deep, deep);
      // The image reader says the same, whether or not OpenEXR reads the header; it hands no
      // deep file whose tables do not hold to OpenEXR, which keeps what it allocated for it.
      if (c.state != ExrChunkState::kCut) continue;
      const fs::path path = dir / "layout.exr";
      test_support::write_file_bytes(path, c.bytes);
      const auto refusal = image_source_refusal(path);
      ASSERT_TRUE(refusal.has_value());
      EXPECT_EQ(refusal->type, ImageSourceType::kOpenEXR);
      EXPECT_TRUE(refusal->truncated);
      EXPECT_EQ(refusal->needed_bytes, c.needed_bytes);
      EXPECT_EQ(refusal->needed_at_least, c.needed_bytes != 0 && !c.needed_bytes_whole);
    }
  }
}

// A header the file ends inside is never handed to the library, which allocates what each
// attribute declares before it reads the attribute's bytes.
TEST(ExrChunkTable, AHeaderTheFileEndsInsideIsToldApart) {
  const Bytes lines = exr_bytes();
  // Two parts: the first of a type not read here, the second's first attribute of 2 GB.
  Bytes parts = layout_bytes(test_support::ExrFileLayout::kTwoParts);
  const std::string type = "scanlineimage", list = std::string("channels") + '\0' + "chlist";
  std::search(parts.begin(), parts.end(), type.begin(), type.end())[12] = 'X';
  const auto second_list = std::search(
      std::search(parts.begin(), parts.end(), list.begin(), list.end()) + 1, parts.end(),
      list.begin(), list.end());
  constexpr uint32_t kTwoGigabytes = 0x7FFFFFF0;
  std::memcpy(&*(second_list + int64_t(list.size()) + 1), &kTwoGigabytes, sizeof kTwoGigabytes);
  const struct {
    const char* name;
    Bytes bytes;
    bool header_cut;
  } cases[] = {
      {"whole", lines, false},
      {"a second part's attribute of 2 GB after a part not read here", parts, true},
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

// A value OpenEXR would read past its attribute's end (its reader of a channel list reads to the
// list's end, whatever the attribute declares) would have it take what follows for further
// attributes, whose sizes it allocates: such a header is damaged, and never handed to it.
TEST(ExrChunkTable, AHeaderOpenExrWouldMisreadIsDamaged) {
  const Bytes lines = exr_bytes();
  ASSERT_EQ(std::string(reinterpret_cast<const char*>(lines.data()) + 8), "channels");
  const uint32_t list_bytes = u32_at(lines, first_attribute_size_at(lines));
  const struct {
    const char* name;
    Bytes bytes;
    bool misread;
  } cases[] = {
      {"whole", lines, false},
      {"a channel list past its attribute", with_first_attribute_size(lines, list_bytes - 1), true},
      {"a channel list short of its attribute", with_first_attribute_size(lines, list_bytes + 1),
       true},
  };
  test_support::ScratchDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ExrChunkTable table = read_exr_chunk_table(c.bytes);
    EXPECT_EQ(table.header_misread, c.misread);
    EXPECT_FALSE(table.header_cut);
    if (!c.misread) continue;
    EXPECT_EQ(table.state, ExrChunkState::kDamaged);
    const fs::path path = dir / "scene.exr";
    test_support::write_file_bytes(path, c.bytes);
    const auto refusal = image_source_refusal(path);
    ASSERT_TRUE(refusal.has_value());
    EXPECT_FALSE(refusal->truncated);
    EXPECT_EQ(refusal->defect, ImageSourceDefect::kUnreadableData);
  }
}

// Through the image reader: a lying window is named by what the file holds, never by a figure
// read past its table, whether or not the library reads the header; a window over the pixel
// limit is too large, its data not looked into; a file cut inside its header is truncated; one
// whose header the library cannot read, for no fault the reader names, is refused as such.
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
      {"garbled", garbled, 0, true, false, 0, ImageSourceDefect::kUnexplained},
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
