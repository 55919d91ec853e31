#include "platform/imageio/exr_chunk_table.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>

#include "platform/codec/byte_reader.h"

namespace {

constexpr uint32_t kTiledFlag = 0x200;
constexpr uint32_t kDeepFlag = 0x800;
constexpr uint32_t kMultiPartFlag = 0x1000;
constexpr size_t kMaxNameBytes = 255;
constexpr uint64_t kOffsetBytes = sizeof(uint64_t);
constexpr uint64_t kScanLineChunkHeader = 8;  // first line and data size
constexpr uint64_t kTileChunkHeader = 20;     // tile x, y, level x, y and data size
constexpr uint8_t kOneLevel = 0;
// Lines in a chunk of each compression code, from none (0) to DWAB (9).
constexpr uint32_t kLinesPerChunk[] = {1, 1, 1, 16, 32, 16, 32, 32, 32, 256};
// Bytes of a sample of each channel type: unsigned int, half, float.
constexpr uint64_t kSampleBytes[] = {4, 2, 4};
// A channel's fields after its type: the linear flag, three reserved bytes, x and y sampling.
constexpr uint64_t kChannelFieldsAfterType = 12;

struct ExrLayout {
  bool tiled = false;
  uint8_t compression = 0;
  int64_t min_x = 0, min_y = 0, max_x = -1, max_y = -1;
  uint32_t tile_width = 0, tile_height = 0;
  uint8_t level_mode = kOneLevel;
  uint64_t pixel_bytes = 0;  // a sample of every channel, as if none were subsampled
};

// How the chunks cover the data window.
struct ChunkGrid {
  uint64_t count = 0;
  uint64_t lines = 0;         // scan lines in a chunk
  uint64_t columns = 0;       // tiles across
  uint64_t most_bytes = 0;    // the data of the largest chunk, uncompressed
  uint64_t header_bytes = 0;  // before each chunk's data
};

// A name or type text, ended by a zero byte; false when the file or the allowed length ends
// first.
bool read_text(ByteReader& in, std::string& text) {
  text.clear();
  while (text.size() <= kMaxNameBytes) {
    if (in.remaining() == 0) return false;
    const char c = static_cast<char>(in.u8());
    if (c == '\0') return true;
    text += c;
  }
  return false;
}

// The bytes a pixel takes in all the channels of a channel list; 0 when the list is unreadable.
uint64_t channel_list_pixel_bytes(ByteReader list) {
  uint64_t total = 0;
  std::string name;
  while (read_text(list, name)) {
    if (name.empty()) return total;
    const uint32_t type = list.u32();
    list.skip(kChannelFieldsAfterType);
    if (list.overrun() || type >= std::size(kSampleBytes)) return 0;
    total += kSampleBytes[type];
  }
  return 0;
}

// The attributes up to the header's end, keeping those that place and size the chunks.
bool read_layout(ByteReader& in, ExrLayout& layout) {
  std::string name, type;
  while (read_text(in, name)) {
    if (name.empty()) return true;
    if (!read_text(in, type)) return false;
    const uint32_t size = in.u32();
    ByteReader value = in.sub_reader(size);
    if (in.overrun()) return false;
    if (name == "compression" && size == 1) {
      layout.compression = value.u8();
    } else if (name == "dataWindow" && size == 16) {
      layout.min_x = value.s32();
      layout.min_y = value.s32();
      layout.max_x = value.s32();
      layout.max_y = value.s32();
    } else if (name == "tiles" && size == 9) {
      layout.tile_width = value.u32();
      layout.tile_height = value.u32();
      layout.level_mode = value.u8() & 0x0F;
    } else if (name == "channels" && type == "chlist") {
      layout.pixel_bytes = channel_list_pixel_bytes(value);
    }
  }
  return false;
}

// a + b and a * b, or the largest value when that does not fit.
uint64_t saturated_sum(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }
uint64_t saturated_product(uint64_t a, uint64_t b) {
  return b != 0 && a > UINT64_MAX / b ? UINT64_MAX : a * b;
}

uint64_t rounded_up_quotient(uint64_t a, uint64_t b) { return a / b + (a % b != 0); }

// No chunks for a layout this does not read.
ChunkGrid chunk_grid(const ExrLayout& layout) {
  ChunkGrid grid;
  if (layout.max_x < layout.min_x || layout.max_y < layout.min_y || layout.pixel_bytes == 0)
    return grid;
  const uint64_t width = uint64_t(layout.max_x - layout.min_x) + 1;
  const uint64_t height = uint64_t(layout.max_y - layout.min_y) + 1;
  if (layout.tiled) {
    if (layout.level_mode != kOneLevel || layout.tile_width == 0 || layout.tile_height == 0)
      return grid;
    grid.columns = rounded_up_quotient(width, layout.tile_width);
    grid.count = grid.columns * rounded_up_quotient(height, layout.tile_height);
    grid.most_bytes =
        saturated_product(uint64_t{layout.tile_width} * layout.tile_height, layout.pixel_bytes);
    grid.header_bytes = kTileChunkHeader;
    return grid;
  }
  if (size_t{layout.compression} >= std::size(kLinesPerChunk)) return grid;
  grid.lines = kLinesPerChunk[layout.compression];
  grid.count = rounded_up_quotient(height, grid.lines);
  grid.most_bytes = saturated_product(grid.lines * width, layout.pixel_bytes);
  grid.header_bytes = kScanLineChunkHeader;
  return grid;
}

// The data size stated by the chunk at `offset`, which the caller has checked holds a chunk
// header, when that chunk names itself as entry `index` and states no more than a chunk holds.
std::optional<uint64_t> chunk_data_bytes(std::span<const uint8_t> bytes, uint64_t offset,
                                         const ExrLayout& layout, const ChunkGrid& grid,
                                         uint64_t index) {
  ByteReader chunk(bytes.data() + offset, bytes.size() - offset, kByteOrderIntel);
  bool named = false;
  if (layout.tiled) {
    const int64_t x = chunk.s32(), y = chunk.s32(), level_x = chunk.s32(), level_y = chunk.s32();
    named = level_x == 0 && level_y == 0 && x >= 0 && y >= 0 &&
            uint64_t(y) * grid.columns + uint64_t(x) == index && uint64_t(x) < grid.columns;
  } else {
    named = chunk.s32() == layout.min_y + static_cast<int64_t>(index * grid.lines);
  }
  const uint64_t size = chunk.u32();
  if (!named || size > grid.most_bytes) return std::nullopt;
  return size;
}

// Each offset of the table that follows the header, against the file's bytes.
ExrChunkTable walk_table(std::span<const uint8_t> bytes, ByteReader& in, const ExrLayout& layout) {
  const ChunkGrid grid = chunk_grid(layout);
  if (grid.count == 0) return {};
  const uint64_t size = bytes.size();
  const uint64_t table_start = in.position();
  const uint64_t table_end =
      saturated_sum(table_start, saturated_product(grid.count, kOffsetBytes));
  // No chunk can end further than every chunk at its largest, one after another past the table.
  const uint64_t data_limit = saturated_sum(
      table_end, saturated_product(grid.count, saturated_sum(grid.header_bytes, grid.most_bytes)));
  uint64_t end = table_end;
  bool never_written = false;
  const uint64_t entries = std::min(grid.count, in.remaining() / kOffsetBytes);
  for (uint64_t index = 0; index < entries; ++index) {
    const uint64_t offset = in.u64();
    if (offset == 0) {  // what a writer leaves for a chunk it did not write
      never_written = true;
    } else if (offset < table_start || offset > data_limit) {
      return {ExrChunkState::kDamaged, 0};
    } else if (offset <= size && grid.header_bytes <= size - offset) {
      const std::optional<uint64_t> data = chunk_data_bytes(bytes, offset, layout, grid, index);
      if (!data) return {ExrChunkState::kDamaged, 0};
      // A chunk of its own where the header puts the table: the table is shorter than declared.
      if (offset < table_end) return {ExrChunkState::kBeyondItsData, 0};
      end = std::max(end, offset + grid.header_bytes + *data);
    } else {
      end = std::max(end, offset + grid.header_bytes);
    }
  }
  if (end > size) return {ExrChunkState::kCut, end};
  if (never_written) return {ExrChunkState::kCut, 0};
  return {ExrChunkState::kWhole, 0};
}

}  // namespace

ExrChunkTable read_exr_chunk_table(std::span<const uint8_t> bytes) {
  ByteReader in(bytes.data(), bytes.size(), kByteOrderIntel);
  in.skip(4);  // the magic number
  const uint32_t version = in.u32();
  if (in.overrun()) return {.state = ExrChunkState::kCut, .header_cut = true};
  if ((version & (kDeepFlag | kMultiPartFlag)) != 0) return {};
  ExrLayout layout;
  layout.tiled = (version & kTiledFlag) != 0;
  ExrChunkTable table;
  if (!read_layout(in, layout)) {
    table.header_cut = in.remaining() == 0;
    if (table.header_cut) table.state = ExrChunkState::kCut;
    return table;
  }
  if (layout.max_x >= layout.min_x && layout.max_y >= layout.min_y) {
    table.width = uint64_t(layout.max_x - layout.min_x) + 1;
    table.height = uint64_t(layout.max_y - layout.min_y) + 1;
  }
  const ExrChunkTable walked = walk_table(bytes, in, layout);
  table.state = walked.state;
  table.needed_bytes = walked.needed_bytes;
  return table;
}
