#include "platform/imageio/exr_chunk_table.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "platform/codec/byte_reader.h"
#include "platform/imageio/exr_part_layout.h"

namespace {

constexpr uint32_t kTiledFlag = 0x200;
constexpr uint32_t kDeepFlag = 0x800;
constexpr uint32_t kMultiPartFlag = 0x1000;
constexpr uint64_t kMagicBytes = 4;
constexpr uint64_t kOffsetBytes = sizeof(uint64_t);

// How the file's version field says its parts are read.
struct FileKind {
  bool multi_part = false;
  // A single flat part: tiled or not by the version's flag, whatever its header's type says.
  bool flat = false;
  bool tiled = false;
};

// A part's header and what it declares of its chunks; false when the header cannot be read.
bool read_part(ByteReader& in, const FileKind& file, ExrPartLayout& layout, ExrChunkGrid& grid) {
  layout = {};
  if (!read_exr_part_layout(in, layout)) return false;
  if (file.flat) layout.kind = file.tiled ? ExrPartKind::kTiles : ExrPartKind::kScanLines;
  grid = exr_chunk_grid(layout, file.multi_part);
  return true;
}

// After a multi-part file's header: true at the empty header that ends the list, which is read.
bool at_headers_end(ByteReader& in) {
  ByteReader next = in;
  if (next.u8() != 0) return false;
  in.skip(1);
  return true;
}

// What the headers declare of the tables together: they follow the headers, one entry a chunk.
struct TablesExtent {
  uint64_t parts = 0;
  uint64_t chunks = 0;
  // No chunk can end further than every chunk at its largest, one after another past the
  // tables.
  uint64_t data_limit = 0;
};

// The data size stated by the chunk at `offset`, which the caller has checked holds a chunk
// header, when that chunk names itself as `expected` of part `part` and states no more than a
// chunk holds.
std::optional<uint64_t> chunk_data_bytes(std::span<const uint8_t> bytes, uint64_t offset,
                                         const FileKind& file, const ExrPartLayout& layout,
                                         const ExrChunkGrid& grid, uint64_t part,
                                         const ExrChunkName& expected) {
  ByteReader chunk(bytes.data() + offset, bytes.size() - offset, kByteOrderIntel);
  if (file.multi_part && chunk.u32() != part) return std::nullopt;
  ExrChunkName name;
  const bool tiled = layout.kind == ExrPartKind::kTiles || layout.kind == ExrPartKind::kDeepTiles;
  if (tiled) {
    name.x = chunk.s32(), name.y = chunk.s32();
    name.level_x = chunk.s32(), name.level_y = chunk.s32();
  } else {
    name.y = chunk.s32();
  }
  if (name != expected) return std::nullopt;
  if (layout.kind == ExrPartKind::kScanLines || layout.kind == ExrPartKind::kTiles) {
    const uint64_t size = chunk.u32();
    if (size > grid.most_bytes) return std::nullopt;
    return size;
  }
  const uint64_t counts = chunk.u64(), samples = chunk.u64();
  if (counts > exr_sample_count_bytes(grid)) return std::nullopt;
  return saturated_sum(counts, samples);
}

// Walks each part's offsets against the file's bytes: `headers` at the first part's header,
// `table` at the first table's first entry.
class TablesWalk {
 public:
  TablesWalk(std::span<const uint8_t> bytes, const FileKind& file, const TablesExtent& extent,
             uint64_t table_start)
      : bytes_(bytes),
        file_(file),
        extent_(extent),
        table_start_(table_start),
        table_end_(saturated_sum(table_start, saturated_product(extent.chunks, kOffsetBytes))),
        end_(table_end_) {}

  ExrChunkTable walk(ByteReader& headers, ByteReader& table) {
    uint64_t read = 0;
    for (uint64_t part = 0; part < extent_.parts && table.remaining() >= kOffsetBytes; ++part) {
      ExrPartLayout layout;
      ExrChunkGrid grid;
      read_part(headers, file_, layout, grid);
      ExrChunkOrder order(layout);
      for (uint64_t index = 0; index < grid.count && table.remaining() >= kOffsetBytes; ++index) {
        if (const auto refused = check(table.u64(), layout, grid, part, order.name()))
          return {*refused};
        order.advance();
        ++read;
      }
    }
    const uint64_t size = bytes_.size();
    if (end_ > size)
      return {ExrChunkState::kCut, end_, read == extent_.chunks && sizes_known_ && !never_written_};
    if (never_written_) return {ExrChunkState::kCut};
    return {ExrChunkState::kWhole};
  }

 private:
  // A refusal the offset tells by itself.
  std::optional<ExrChunkState> check(uint64_t offset, const ExrPartLayout& layout,
                                     const ExrChunkGrid& grid, uint64_t part,
                                     const ExrChunkName& expected) {
    const uint64_t size = bytes_.size();
    if (offset == 0) {  // what a writer leaves for a chunk it did not write
      never_written_ = true;
    } else if (offset < table_start_ || offset > extent_.data_limit) {
      return ExrChunkState::kDamaged;
    } else if (offset <= size && grid.header_bytes <= size - offset) {
      const std::optional<uint64_t> data =
          chunk_data_bytes(bytes_, offset, file_, layout, grid, part, expected);
      if (!data) return ExrChunkState::kDamaged;
      // A chunk of its own where the headers put a table: the tables are shorter than declared.
      if (offset < table_end_) return ExrChunkState::kBeyondItsData;
      end_ = std::max(end_, saturated_sum(offset + grid.header_bytes, *data));
    } else {
      end_ = std::max(end_, saturated_sum(offset, grid.header_bytes));
      sizes_known_ = false;
    }
    return std::nullopt;
  }

  std::span<const uint8_t> bytes_;
  const FileKind& file_;
  const TablesExtent& extent_;
  uint64_t table_start_;
  uint64_t table_end_;
  uint64_t end_;
  bool never_written_ = false;
  bool sizes_known_ = true;
};

}  // namespace

ExrChunkTable read_exr_chunk_table(std::span<const uint8_t> bytes) {
  ByteReader in(bytes.data(), bytes.size(), kByteOrderIntel);
  in.skip(kMagicBytes);
  const uint32_t version = in.u32();
  if (in.overrun()) return {.state = ExrChunkState::kCut, .header_cut = true};
  const FileKind file{.multi_part = (version & kMultiPartFlag) != 0,
                      .flat = (version & (kMultiPartFlag | kDeepFlag)) == 0,
                      .tiled = (version & kTiledFlag) != 0};
  ByteReader headers = in;
  ExrChunkTable table;
  TablesExtent extent;
  // Every header is read, also past a part whose chunks are not counted here: the library reads
  // them all.
  bool counted = true;
  do {
    ExrPartLayout layout;
    ExrChunkGrid grid;
    if (!read_part(in, file, layout, grid) || (file.multi_part && in.remaining() == 0)) {
      table.header_misread = layout.misread;
      table.header_cut = !layout.misread && in.remaining() == 0;
      if (table.header_misread) table.state = ExrChunkState::kDamaged;
      if (table.header_cut) table.state = ExrChunkState::kCut;
      return table;
    }
    if (extent.parts == 0) {
      table.width = exr_window_width(layout);
      table.height = exr_window_height(layout);
      table.deep =
          layout.kind == ExrPartKind::kDeepScanLines || layout.kind == ExrPartKind::kDeepTiles;
      table.compression_unknown = !exr_compression_known(layout);
    }
    counted = counted && grid.count != 0;
    ++extent.parts;
    extent.chunks = saturated_sum(extent.chunks, grid.count);
    extent.data_limit = saturated_sum(
        extent.data_limit,
        saturated_product(grid.count, saturated_sum(grid.header_bytes, grid.most_bytes)));
  } while (file.multi_part && !at_headers_end(in));
  if (!counted) return table;
  const uint64_t table_start = in.position();
  extent.data_limit = saturated_sum(
      saturated_sum(table_start, saturated_product(extent.chunks, kOffsetBytes)),
      extent.data_limit);
  const ExrChunkTable walked = TablesWalk(bytes, file, extent, table_start).walk(headers, in);
  table.state = walked.state;
  table.needed_bytes = walked.needed_bytes;
  table.needed_bytes_whole = walked.needed_bytes_whole;
  return table;
}
