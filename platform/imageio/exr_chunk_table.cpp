#include "platform/imageio/exr_chunk_table.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/codec/byte_reader.h"

namespace {

constexpr uint64_t kMagicAndVersionBytes = 8;
constexpr uint32_t kTiledFlag = 0x200;
constexpr uint32_t kDeepFlag = 0x800;
constexpr uint32_t kMultiPartFlag = 0x1000;
constexpr size_t kMaxNameBytes = 255;
constexpr uint64_t kScanLineChunkHeader = 8;  // first line and data size
constexpr uint64_t kTileChunkHeader = 20;     // tile x, y, level x, y and data size
constexpr uint8_t kOneLevel = 0;
// Lines in a chunk of each compression code, from none (0) to DWAB (9).
constexpr uint32_t kLinesPerChunk[] = {1, 1, 1, 16, 32, 16, 32, 32, 32, 256};

struct ExrLayout {
  bool tiled = false;
  uint8_t compression = 0;
  int64_t min_x = 0, min_y = 0, max_x = -1, max_y = -1;
  uint32_t tile_width = 0, tile_height = 0;
  uint8_t level_mode = kOneLevel;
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

// The attributes up to the header's end, keeping those that place the chunks.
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
      layout.min_x = static_cast<int32_t>(value.u32());
      layout.min_y = static_cast<int32_t>(value.u32());
      layout.max_x = static_cast<int32_t>(value.u32());
      layout.max_y = static_cast<int32_t>(value.u32());
    } else if (name == "tiles" && size == 9) {
      layout.tile_width = value.u32();
      layout.tile_height = value.u32();
      layout.level_mode = value.u8() & 0x0F;
    }
  }
  return false;
}

// a + b, or the largest value when that does not fit.
uint64_t saturated_sum(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

uint64_t chunk_count(const ExrLayout& layout) {
  if (layout.max_x < layout.min_x || layout.max_y < layout.min_y) return 0;
  const uint64_t width = uint64_t(layout.max_x - layout.min_x) + 1;
  const uint64_t height = uint64_t(layout.max_y - layout.min_y) + 1;
  if (layout.tiled) {
    if (layout.level_mode != kOneLevel || layout.tile_width == 0 || layout.tile_height == 0)
      return 0;
    return ((width + layout.tile_width - 1) / layout.tile_width) *
           ((height + layout.tile_height - 1) / layout.tile_height);
  }
  if (size_t{layout.compression} >= std::size(kLinesPerChunk)) return 0;
  const uint32_t lines = kLinesPerChunk[layout.compression];
  return (height + lines - 1) / lines;
}

}  // namespace

uint64_t exr_declared_end(std::span<const uint8_t> bytes) {
  ByteReader in(bytes.data(), bytes.size(), kByteOrderIntel);
  in.skip(4);  // the magic number
  const uint32_t version = in.u32();
  if (in.overrun() || (version & (kDeepFlag | kMultiPartFlag)) != 0) return 0;
  ExrLayout layout;
  layout.tiled = (version & kTiledFlag) != 0;
  in.seek(kMagicAndVersionBytes);
  if (!read_layout(in, layout)) return 0;
  const uint64_t chunks = chunk_count(layout);
  if (chunks == 0) return 0;
  constexpr uint64_t kOffsetBytes = sizeof(uint64_t);
  if (chunks > in.remaining() / kOffsetBytes)
    return chunks > UINT64_MAX / kOffsetBytes ? UINT64_MAX
                                              : saturated_sum(in.position(), chunks * kOffsetBytes);
  const uint64_t table_end = in.position() + chunks * kOffsetBytes;
  const uint64_t chunk_header = layout.tiled ? kTileChunkHeader : kScanLineChunkHeader;
  uint64_t end = table_end;
  for (uint64_t i = 0; i < chunks; ++i) {
    const uint64_t offset = in.u64();
    if (offset == 0) return std::max<uint64_t>(end, bytes.size() + 1);
    if (offset > bytes.size() || chunk_header > bytes.size() - offset)
      return std::max(end, saturated_sum(offset, chunk_header));
    ByteReader chunk(bytes.data() + offset, bytes.size() - offset, kByteOrderIntel);
    chunk.skip(chunk_header - 4);
    end = std::max(end, offset + chunk_header + chunk.u32());
  }
  return end;
}
