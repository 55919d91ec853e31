#include "platform/imageio/jpeg2000_codestream.h"

#include <algorithm>
#include <vector>

#include "platform/codec/byte_reader.h"
#include "platform/imageio/iso_boxes.h"

namespace image_source_formats {
namespace {

// A box's type follows its 32-bit size.
constexpr uint64_t kBoxTypeAt = 4;
constexpr uint64_t kBoxTypeBytes = 4;

constexpr uint16_t kStartOfCodestream = 0xFF4F;
constexpr uint16_t kImageAndTileSize = 0xFF51;
constexpr uint16_t kStartOfTile = 0xFF90;
constexpr uint16_t kEndOfCodestream = 0xFFD9;
constexpr uint16_t kMarkerPrefix = 0xFF00;
constexpr uint64_t kMarkerBytes = 2;
// A marker segment's length counts its own two bytes.
constexpr uint16_t kSmallestSegmentLength = 2;

// SIZ: capabilities, sizes and offsets of the image and tile grids, the component count, then
// three bytes a component.
constexpr uint16_t kSizeFixedLength = 38;
constexpr uint16_t kSizeComponentBytes = 3;
constexpr uint32_t kMaxCodestreamComponents = 16384;
constexpr uint8_t kPrecisionBits = 0x7F;
// SOT: the tile index, the tile-part's length, its index and the tile's count of tile-parts.
constexpr uint16_t kStartOfTileLength = 10;
// A tile-part's length counts from its SOT marker: the SOT segment and the SOD marker at least.
constexpr uint32_t kSmallestTilePart = 2 + kStartOfTileLength + 2;
// A tile-part of length 0 runs to the EOC.
constexpr uint32_t kTilePartToEnd = 0;
// A tile-part names its tile in 16 bits, 65535 excluded.
constexpr uint64_t kMaxIndexedTiles = 65535;

uint64_t tiles_along(uint32_t end, uint32_t tile_offset, uint32_t tile_size) {
  return (uint64_t{end} - tile_offset + tile_size - 1) / tile_size;
}

// The SIZ segment after the SOC marker; nullopt when it is missing or declares a grid the
// decoder refuses.
std::optional<Jpeg2000Layout> read_size_segment(ByteReader& in) {
  if (in.u16() != kStartOfCodestream || in.u16() != kImageAndTileSize) return std::nullopt;
  const uint16_t length = in.u16();
  in.skip(2);  // capabilities
  const uint32_t width = in.u32(), height = in.u32();
  const uint32_t left = in.u32(), top = in.u32();
  const uint32_t tile_width = in.u32(), tile_height = in.u32();
  const uint32_t tile_left = in.u32(), tile_top = in.u32();
  const uint16_t components = in.u16();
  const uint8_t first_precision = in.u8();
  if (in.overrun() || components == 0 || components > kMaxCodestreamComponents ||
      length != kSizeFixedLength + uint32_t{kSizeComponentBytes} * components || width <= left ||
      height <= top || tile_width == 0 || tile_height == 0 || tile_left > left || tile_top > top ||
      uint64_t{tile_left} + tile_width <= left || uint64_t{tile_top} + tile_height <= top)
    return std::nullopt;
  in.skip(uint64_t{kSizeComponentBytes} * components - 1);
  Jpeg2000Layout layout;
  layout.width = width - left;
  layout.height = height - top;
  layout.components = components;
  layout.depth = (first_precision & kPrecisionBits) + 1u;
  layout.declared_tiles =
      tiles_along(width, tile_left, tile_width) * tiles_along(height, tile_top, tile_height);
  return layout;
}

// Passes the main header's marker segments and reads the first SOT marker; what the data are
// when the header does not lead to one.
std::optional<Jpeg2000Data> pass_main_header(ByteReader& in) {
  for (;;) {
    const uint16_t marker = in.u16();
    if (in.overrun()) return Jpeg2000Data::kCut;
    if (marker == kStartOfTile) return std::nullopt;
    if ((marker & kMarkerPrefix) != kMarkerPrefix) return Jpeg2000Data::kUnexplored;
    const uint16_t length = in.u16();
    if (length < kSmallestSegmentLength) return Jpeg2000Data::kUnexplored;
    if (!in.skip(length - kSmallestSegmentLength)) return Jpeg2000Data::kCut;
  }
}

// How many tile-parts each tile has and how many its tile-parts declare (0: not told).
struct TileParts {
  std::vector<uint16_t> seen;
  std::vector<uint8_t> declared;

  bool every_tile_whole() const {
    for (size_t tile = 0; tile < seen.size(); ++tile)
      if (seen[tile] == 0 || seen[tile] < declared[tile]) return false;
    return true;
  }
};

// Walks the tile-parts from the first SOT marker, which `in` has just read, and tells what they
// say of the data. A tile-part running past the codestream's end sets `needed_end`, the end of
// the codestream it declares.
Jpeg2000Data walk_tile_parts(ByteReader& in, uint64_t declared_tiles, uint64_t& needed_end) {
  TileParts parts{std::vector<uint16_t>(declared_tiles), std::vector<uint8_t>(declared_tiles)};
  for (uint64_t start = in.position() - kMarkerBytes;;) {
    const uint16_t length = in.u16();
    const uint16_t tile = in.u16();
    const uint32_t tile_part_bytes = in.u32();
    in.skip(1);  // the tile-part's index
    const uint8_t declared = in.u8();
    if (in.overrun()) return Jpeg2000Data::kCut;
    if (length != kStartOfTileLength || tile >= declared_tiles ||
        (tile_part_bytes != kTilePartToEnd && tile_part_bytes < kSmallestTilePart))
      return Jpeg2000Data::kUnexplored;
    const uint64_t end = start + tile_part_bytes;
    if (tile_part_bytes != kTilePartToEnd && end > in.size()) {
      needed_end = end + kMarkerBytes;
      return Jpeg2000Data::kCut;
    }
    parts.seen[tile] = static_cast<uint16_t>(std::min<uint32_t>(parts.seen[tile] + 1u, UINT16_MAX));
    parts.declared[tile] = std::max(parts.declared[tile], declared);
    // A tile-part running to the end is the last: the EOC is the codestream's last two bytes.
    in.seek(tile_part_bytes == kTilePartToEnd ? in.size() - kMarkerBytes : end);
    const uint16_t marker = in.u16();
    if (in.overrun()) return Jpeg2000Data::kCut;
    if (marker == kEndOfCodestream) break;
    if (tile_part_bytes == kTilePartToEnd) return Jpeg2000Data::kCut;
    if (marker != kStartOfTile) return Jpeg2000Data::kUnexplored;
    start = end;
  }
  return parts.every_tile_whole() ? Jpeg2000Data::kWhole : Jpeg2000Data::kCut;
}

// The codestream: the whole file, or a JP2 file's codestream box; `start` gets its offset.
std::span<const uint8_t> codestream_of(std::span<const uint8_t> file, uint64_t& start) {
  start = 0;
  if (file.size() >= kMarkerBytes && file[0] == (kStartOfCodestream >> 8) &&
      file[1] == (kStartOfCodestream & 0xFF))
    return file;
  std::span<const uint8_t> codestream;
  for_each_jp2_box(file, [&](const Jp2Box& box) {
    if (box.type != "jp2c") return true;
    codestream = box.payload;
    start = box.offset;
    return false;
  });
  return codestream;
}

}  // namespace

void for_each_jp2_box(std::span<const uint8_t> file,
                      const std::function<bool(const Jp2Box&)>& visit) {
  ByteReader in(file.data(), file.size(), kByteOrderMotorola);
  while (in.remaining() >= kIsoBoxHeaderBytes) {
    const uint64_t box_start = in.position();
    const std::optional<IsoBoxHeader> header = read_iso_box_header(in);
    if (!header || header->size < header->header_bytes) return;
    const uint64_t offset = in.position();
    const ByteReader payload = in.sub_reader(header->size - header->header_bytes);
    const std::string_view type(reinterpret_cast<const char*>(file.data() + box_start + kBoxTypeAt),
                                kBoxTypeBytes);
    const Jp2Box box{type, {payload.data(), payload.size()}, offset, in.overrun()};
    if (!visit(box) || box.cut) return;
  }
}

std::optional<Jpeg2000Layout> scan_jpeg2000(std::span<const uint8_t> file) {
  uint64_t start = 0;
  const std::span<const uint8_t> codestream = codestream_of(file, start);
  ByteReader in(codestream.data(), codestream.size(), kByteOrderMotorola);
  std::optional<Jpeg2000Layout> layout = read_size_segment(in);
  if (!layout) return std::nullopt;
  if (layout->declared_tiles > kMaxIndexedTiles) {
    layout->data = Jpeg2000Data::kTilesPastIndex;
    return layout;
  }
  if (const std::optional<Jpeg2000Data> without_tiles = pass_main_header(in)) {
    layout->data = *without_tiles;
    return layout;
  }
  uint64_t needed_end = 0;
  layout->data = walk_tile_parts(in, layout->declared_tiles, needed_end);
  if (needed_end > 0) layout->needed_bytes = start + needed_end;
  return layout;
}

}  // namespace image_source_formats
