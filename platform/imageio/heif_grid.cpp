/*
 * Decides from a HEIF file's boxes alone, without decoding, whether a grid picture's tiles fail to
 * fill its frame. heif_grid_leaves_gaps splits the 'meta' box into its children once, and the
 * helpers then search that list by box type and item number: the primary item, its type, its grid
 * description, its tiles and their declared sizes. Each lookup reads through its own copy of a
 * box's reader, so one does not move another's position. A file without a primary grid item, a
 * readable description or a matching tile list gives false.
 */
#include "platform/imageio/heif_grid.h"

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/codec/byte_reader.h"
#include "platform/imageio/iso_boxes.h"

namespace image_source_formats {
namespace {

// A grid's flag for 32-bit frame sizes; an 'ipma' flag for 16-bit property indices.
constexpr uint32_t kWideFieldsFlag = 1;
// The top bit of an association marks the property as essential and is not part of its index:
// 0x8003 names property 3.
constexpr uint16_t kWidePropertyIndexMask = 0x7FFF;
constexpr uint8_t kNarrowPropertyIndexMask = 0x7F;
// Where an item's extents lie: in the file, or in the 'meta' box's 'idat'.
constexpr uint8_t kFileOffsetConstruction = 0;
constexpr uint8_t kItemDataConstruction = 1;
// The method takes the low four bits of a 16-bit field.
constexpr uint8_t kConstructionMask = 0x0F;
// A grid's description: version, flags, rows and columns less one, two sizes of 16 or 32 bits.
constexpr uint64_t kGridDescriptionBytes = 12;

// Packs the text first letter highest, so "grid" is 0x67726964. The casts keep a char with its top
// bit set from spreading sign bits over the other letters.
constexpr uint32_t fourcc(const char (&text)[5]) {
  return uint32_t{static_cast<uint8_t>(text[0])} << 24 |
         uint32_t{static_cast<uint8_t>(text[1])} << 16 |
         uint32_t{static_cast<uint8_t>(text[2])} << 8 | uint32_t{static_cast<uint8_t>(text[3])};
}

struct Box {
  uint32_t type = 0;
  ByteReader payload{nullptr, 0};
};

// The boxes that follow one another in `in`, up to one that runs past its end.
std::vector<Box> boxes_in(ByteReader in) {
  std::vector<Box> boxes;
  while (in.remaining() >= kIsoBoxHeaderBytes) {
    // The size must be compared with the header first: a declared size of 4 under an 8-byte header
    // would wrap in the subtraction. A sound box of size 20 gives a 12-byte payload. Boxes read
    // before a bad one are kept.
    const std::optional<IsoBoxHeader> header = read_iso_box_header(in);
    if (!header || header->size < header->header_bytes ||
        header->size - header->header_bytes > in.remaining())
      break;
    boxes.push_back({header->type, in.sub_reader(header->size - header->header_bytes)});
  }
  return boxes;
}

// The first box of the type wins. The reader comes back by value, so reading from it leaves the
// list unchanged.
std::optional<ByteReader> find_box(const std::vector<Box>& boxes, uint32_t type) {
  for (const Box& box : boxes)
    if (box.type == type) return box.payload;
  return std::nullopt;
}

// A full box's version and flags, read off the front of its payload.
struct FullBoxHeader {
  uint8_t version;
  uint32_t flags;
};
// Advances the caller's reader by four bytes, which is why some callers use it and ignore the
// result. The word 0x01000003 is version 1 with flags 3.
FullBoxHeader full_box_header(ByteReader& in) {
  const uint32_t word = in.u32();
  return {static_cast<uint8_t>(word >> 24), word & 0xFFFFFF};
}

// Which version widens item numbers differs by box, so each caller decides: above 0 for 'pitm',
// 'iref' and 'ipma', from 3 for 'infe', and 2 for 'iloc'.
uint32_t item_id(ByteReader& in, bool wide) { return wide ? in.u32() : in.u16(); }

// 'iloc' sizes its fields in 0, 4 or 8 bytes; other sizes are read as absent.
uint64_t field_bytes(uint8_t declared) { return declared == 8 || declared == 4 ? declared : 0; }

// An absent field reads as 0 and takes no bytes.
uint64_t sized_field(ByteReader& in, uint8_t declared) {
  const uint64_t bytes = field_bytes(declared);
  return bytes == 8 ? in.u64() : bytes == 4 ? in.u32() : 0;
}

struct MetaBoxes {
  std::vector<Box> children;
  std::optional<ByteReader> item_data;
};

std::optional<uint32_t> primary_item(const MetaBoxes& meta) {
  std::optional<ByteReader> in = find_box(meta.children, fourcc("pitm"));
  if (!in) return std::nullopt;
  const FullBoxHeader header = full_box_header(*in);
  const uint32_t id = item_id(*in, header.version != 0);
  // Tested after the read, so a cut box gives no item rather than a made-up number.
  return in->overrun() ? std::nullopt : std::optional<uint32_t>(id);
}

bool is_grid_item(const MetaBoxes& meta, uint32_t id) {
  std::optional<ByteReader> in = find_box(meta.children, fourcc("iinf"));
  if (!in) return false;
  const FullBoxHeader header = full_box_header(*in);
  // The count is passed over because the entries are walked as boxes; its width still matters, or
  // the first entry would be read from the wrong place.
  in->skip(header.version == 0 ? 2 : 4);  // the entry count
  constexpr uint8_t kFirstTypedEntry = 2, kWideIdEntry = 3;
  for (Box& entry : boxes_in(*in)) {
    if (entry.type != fourcc("infe")) continue;
    const FullBoxHeader entry_header = full_box_header(entry.payload);
    // Earlier versions of the entry hold no four-letter type.
    if (entry_header.version < kFirstTypedEntry) continue;
    const uint32_t entry_id = item_id(entry.payload, entry_header.version >= kWideIdEntry);
    entry.payload.skip(2);  // the protection index
    // The first entry with the number decides, whether or not it is a grid.
    if (entry_id == id && !entry.payload.overrun()) return entry.payload.u32() == fourcc("grid");
  }
  return false;
}

// The items the grid's 'dimg' reference names, in order.
std::vector<uint32_t> grid_tiles(const MetaBoxes& meta, uint32_t grid) {
  std::optional<ByteReader> in = find_box(meta.children, fourcc("iref"));
  if (!in) return {};
  const bool wide = full_box_header(*in).version != 0;
  for (Box& reference : boxes_in(*in)) {
    // The order of the test matters: the number of the referring item is read only from a 'dimg'
    // box, and the count comes straight after it.
    if (reference.type != fourcc("dimg") || item_id(reference.payload, wide) != grid) continue;
    const uint16_t count = reference.payload.u16();
    // Checked before the list is allocated and filled: three narrow numbers need 6 bytes. A cut
    // list counts as no list.
    if (reference.payload.remaining() < uint64_t{count} * (wide ? 4 : 2)) return {};
    std::vector<uint32_t> tiles(count);
    for (uint32_t& tile : tiles) tile = item_id(reference.payload, wide);
    return tiles;
  }
  return {};
}

// The first kGridDescriptionBytes of the item's data, from its extents in the file or the
// 'idat'; fewer when the item holds fewer or its extents lie elsewhere.
std::vector<uint8_t> item_head(const MetaBoxes& meta, std::span<const uint8_t> file,
                               uint32_t id) {
  std::optional<ByteReader> in = find_box(meta.children, fourcc("iloc"));
  if (!in) return {};
  const FullBoxHeader header = full_box_header(*in);
  // Only these versions carry a construction method and an extent index size; version 0 takes its
  // offsets from the start of the file.
  const bool indexed = header.version == 1 || header.version == 2;
  const uint8_t sizes = in->u8(), more_sizes = in->u8();
  // Two sizes share each byte: 0x44 means 4-byte offsets and 4-byte lengths.
  const uint8_t offset_bytes = sizes >> 4, length_bytes = sizes & 0x0F;
  const uint8_t base_bytes = more_sizes >> 4, index_bytes = indexed ? more_sizes & 0x0F : 0;
  const uint32_t items = header.version < 2 ? in->u16() : in->u32();
  for (uint32_t i = 0; i < items && !in->overrun(); ++i) {
    const uint32_t entry_id = item_id(*in, header.version == 2);
    const uint8_t construction = indexed ? in->u16() & kConstructionMask : kFileOffsetConstruction;
    in->skip(2);  // the data reference index
    const uint64_t base = sized_field(*in, base_bytes);
    const uint16_t extents = in->u16();
    // Other items' extents are passed over whole: their fields may take no bytes at all.
    if (entry_id != id) {
      // The skip must match the fields exactly or the next entry is misread: three extents with
      // 4-byte offsets and lengths and no index take 24 bytes.
      in->skip(extents *
               (field_bytes(index_bytes) + field_bytes(offset_bytes) + field_bytes(length_bytes)));
      continue;
    }
    std::vector<uint8_t> head;
    for (uint16_t e = 0; e < extents && head.size() < kGridDescriptionBytes && !in->overrun();
         ++e) {
      // The extent index is read only to reach the offset behind it.
      sized_field(*in, index_bytes);
      const uint64_t offset = sized_field(*in, offset_bytes);
      const uint64_t length = sized_field(*in, length_bytes);
      if (construction != kFileOffsetConstruction &&
          !(construction == kItemDataConstruction && meta.item_data))
        return {};
      // A fresh reader for each extent, since offsets count from the start of the source and not
      // from the previous extent.
      ByteReader source = construction == kItemDataConstruction
                              ? *meta.item_data
                              : ByteReader(file.data(), file.size());
      // The first test keeps base + offset from wrapping round to a small, valid-looking position.
      if (offset > UINT64_MAX - base || !source.seek(base + offset)) return {};
      // A length of 0 takes the rest of the source.
      uint64_t take = length == 0 ? source.remaining() : std::min(length, source.remaining());
      // Extents are joined until the description is complete: if the first gave 8 bytes, the next
      // adds at most 4.
      take = std::min(take, kGridDescriptionBytes - head.size());
      const ByteReader part = source.sub_reader(take);
      head.insert(head.end(), part.data(), part.data() + part.size());
    }
    return head;
  }
  return {};
}

struct DeclaredSize {
  uint64_t width = 0;
  uint64_t height = 0;
  bool operator==(const DeclaredSize&) const = default;
};

// Each item's spatial extent, by its 'ipma' associations with the 'ipco' properties.
std::unordered_map<uint32_t, DeclaredSize> item_extents(const MetaBoxes& meta) {
  std::unordered_map<uint32_t, DeclaredSize> extents;
  std::optional<ByteReader> properties_box = find_box(meta.children, fourcc("iprp"));
  if (!properties_box) return extents;
  const std::vector<Box> parts = boxes_in(*properties_box);
  std::optional<ByteReader> container = find_box(parts, fourcc("ipco"));
  std::optional<ByteReader> associations = find_box(parts, fourcc("ipma"));
  if (!container || !associations) return extents;
  // Property indices count from 1; 0 names no property.
  std::vector<std::optional<DeclaredSize>> sizes(1);
  // Every property takes a slot, with or without a size, so that positions match the indices: an
  // 'ispe' that comes second in the container is sizes[2].
  for (Box& property : boxes_in(*container)) {
    std::optional<DeclaredSize> size;
    if (property.type == fourcc("ispe")) {
      full_box_header(property.payload);
      const uint32_t width = property.payload.u32(), height = property.payload.u32();
      if (!property.payload.overrun()) size = DeclaredSize{width, height};
    }
    sizes.push_back(size);
  }
  const FullBoxHeader header = full_box_header(*associations);
  const bool wide_indices = (header.flags & kWideFieldsFlag) != 0;
  const uint32_t entries = associations->u32();
  for (uint32_t e = 0; e < entries && !associations->overrun(); ++e) {
    const uint32_t id = item_id(*associations, header.version >= 1);
    const uint8_t count = associations->u8();
    for (uint8_t a = 0; a < count; ++a) {
      const uint32_t index = wide_indices ? associations->u16() & kWidePropertyIndexMask
                                          : associations->u8() & kNarrowPropertyIndexMask;
      // Index 0, an index past the list and a property that is not a size are all ignored, as is a
      // value read past the end of the box. try_emplace keeps the first size an item names.
      if (index < sizes.size() && sizes[index] && !associations->overrun())
        extents.try_emplace(id, *sizes[index]);
    }
  }
  return extents;
}

// The 64-bit fields let rows or columns, at most 256, be multiplied by a 32-bit tile size without
// overflow.
struct GridDescription {
  uint64_t rows = 0;
  uint64_t columns = 0;
  DeclaredSize frame;
};

std::optional<GridDescription> grid_description(std::span<const uint8_t> head) {
  ByteReader in(head.data(), head.size());
  in.skip(1);  // the version
  const bool wide = (in.u8() & kWideFieldsFlag) != 0;
  GridDescription grid;
  // The stored byte is one less than the number: 3 means 4 rows.
  grid.rows = in.u8() + uint64_t{1};
  grid.columns = in.u8() + uint64_t{1};
  // The narrow form ends after 8 bytes and the wide one after 12, so a short head is enough for a
  // narrow grid. One overrun test at the end covers all the reads.
  grid.frame.width = wide ? in.u32() : in.u16();
  grid.frame.height = wide ? in.u32() : in.u16();
  if (in.overrun()) return std::nullopt;
  return grid;
}

}  // namespace

bool heif_grid_leaves_gaps(std::span<const uint8_t> bytes) {
  std::optional<ByteReader> meta_box =
      find_box(boxes_in(ByteReader(bytes.data(), bytes.size())), fourcc("meta"));
  if (!meta_box) return false;
  // 'meta' is a full box; its version and flags must be passed before its children can be split.
  full_box_header(*meta_box);
  MetaBoxes meta{boxes_in(*meta_box), std::nullopt};
  meta.item_data = find_box(meta.children, fourcc("idat"));
  const std::optional<uint32_t> primary = primary_item(meta);
  if (!primary || !is_grid_item(meta, *primary)) return false;
  const std::optional<GridDescription> grid =
      grid_description(item_head(meta, bytes, *primary));
  const std::vector<uint32_t> tiles = grid_tiles(meta, *primary);
  // A 2 by 3 grid must name exactly six tiles. Any other count gives false, as the cells cannot be
  // matched to tiles.
  if (!grid || tiles.empty() || tiles.size() != grid->rows * grid->columns) return false;
  const std::unordered_map<uint32_t, DeclaredSize> extents = item_extents(meta);
  const auto first = extents.find(tiles.front());
  if (first == extents.end()) return false;
  const DeclaredSize tile = first->second;
  // A tile that declares another size than the first counts as a gap at once, while one that
  // declares none is passed over.
  for (const uint32_t id : tiles) {
    const auto extent = extents.find(id);
    if (extent != extents.end() && !(extent->second == tile)) return true;
  }
  // Four columns of 512 cover 2048, so a frame 2050 wide leaves a gap. Tiles that reach past the
  // frame are no gap.
  return grid->columns * tile.width < grid->frame.width ||
         grid->rows * tile.height < grid->frame.height;
}

}  // namespace image_source_formats
