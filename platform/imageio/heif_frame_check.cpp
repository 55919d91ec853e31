#include "platform/imageio/heif_frame_check.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/codec/byte_reader.h"
#include "platform/imageio/heif_coded_size.h"
#include "platform/imageio/iso_boxes.h"

namespace image_source_formats {
namespace {

// A grid's flag for 32-bit frame sizes; an 'ipma' flag for 16-bit property indices.
constexpr uint32_t kWideFieldsFlag = 1;
constexpr uint16_t kWidePropertyIndexMask = 0x7FFF;
constexpr uint8_t kNarrowPropertyIndexMask = 0x7F;
// Where an item's extents lie: in the file, or in the 'meta' box's 'idat'.
constexpr uint8_t kFileOffsetConstruction = 0;
constexpr uint8_t kItemDataConstruction = 1;
constexpr uint8_t kConstructionMask = 0x0F;
// A grid's description: version, flags, rows and columns less one, two sizes of 16 or 32 bits.
constexpr uint64_t kGridDescriptionBytes = 12;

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
    const std::optional<IsoBoxHeader> header = read_iso_box_header(in);
    if (!header || header->size < header->header_bytes ||
        header->size - header->header_bytes > in.remaining())
      break;
    boxes.push_back({header->type, in.sub_reader(header->size - header->header_bytes)});
  }
  return boxes;
}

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
FullBoxHeader full_box_header(ByteReader& in) {
  const uint32_t word = in.u32();
  return {static_cast<uint8_t>(word >> 24), word & 0xFFFFFF};
}

uint32_t item_id(ByteReader& in, bool wide) { return wide ? in.u32() : in.u16(); }

// 'iloc' sizes its fields in 0, 4 or 8 bytes; other sizes are read as absent.
uint64_t field_bytes(uint8_t declared) { return declared == 8 || declared == 4 ? declared : 0; }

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
  return in->overrun() ? std::nullopt : std::optional<uint32_t>(id);
}

// The item's type, from its 'infe' entry; 0 when it has none of a version that tells.
uint32_t item_type(const MetaBoxes& meta, uint32_t id) {
  std::optional<ByteReader> in = find_box(meta.children, fourcc("iinf"));
  if (!in) return 0;
  const FullBoxHeader header = full_box_header(*in);
  in->skip(header.version == 0 ? 2 : 4);  // the entry count
  constexpr uint8_t kFirstTypedEntry = 2, kWideIdEntry = 3;
  for (Box& entry : boxes_in(*in)) {
    if (entry.type != fourcc("infe")) continue;
    const FullBoxHeader entry_header = full_box_header(entry.payload);
    if (entry_header.version < kFirstTypedEntry) continue;
    const uint32_t entry_id = item_id(entry.payload, entry_header.version >= kWideIdEntry);
    entry.payload.skip(2);  // the protection index
    if (entry_id == id && !entry.payload.overrun()) return entry.payload.u32();
  }
  return 0;
}

// The items the grid's 'dimg' reference names, in order.
std::vector<uint32_t> grid_tiles(const MetaBoxes& meta, uint32_t grid) {
  std::optional<ByteReader> in = find_box(meta.children, fourcc("iref"));
  if (!in) return {};
  const bool wide = full_box_header(*in).version != 0;
  for (Box& reference : boxes_in(*in)) {
    if (reference.type != fourcc("dimg") || item_id(reference.payload, wide) != grid) continue;
    const uint16_t count = reference.payload.u16();
    if (reference.payload.remaining() < uint64_t{count} * (wide ? 4 : 2)) return {};
    std::vector<uint32_t> tiles(count);
    for (uint32_t& tile : tiles) tile = item_id(reference.payload, wide);
    return tiles;
  }
  return {};
}

// Walks 'iloc' once. Each item `wanted` says it wants has its extents handed to `use` in order,
// each cut to the bytes its source holds, until `use` says it wants no more; every other extent
// is passed over whole. An item located twice keeps its first location.
void walk_item_locations(const MetaBoxes& meta, std::span<const uint8_t> file,
                         const std::function<bool(uint32_t)>& wanted,
                         const std::function<bool(uint32_t, ByteReader)>& use) {
  std::optional<ByteReader> in = find_box(meta.children, fourcc("iloc"));
  if (!in) return;
  const FullBoxHeader header = full_box_header(*in);
  const bool indexed = header.version == 1 || header.version == 2;
  const uint8_t sizes = in->u8(), more_sizes = in->u8();
  const uint8_t offset_bytes = sizes >> 4, length_bytes = sizes & 0x0F;
  const uint8_t base_bytes = more_sizes >> 4, index_bytes = indexed ? more_sizes & 0x0F : 0;
  const uint64_t extent_bytes =
      field_bytes(index_bytes) + field_bytes(offset_bytes) + field_bytes(length_bytes);
  const uint32_t items = header.version < 2 ? in->u16() : in->u32();
  for (uint32_t i = 0; i < items && !in->overrun(); ++i) {
    const uint32_t entry_id = item_id(*in, header.version == 2);
    const uint8_t construction = indexed ? in->u16() & kConstructionMask : kFileOffsetConstruction;
    in->skip(2);  // the data reference index
    const uint64_t base = sized_field(*in, base_bytes);
    const uint16_t extents = in->u16();
    const bool readable = construction == kFileOffsetConstruction ||
                          (construction == kItemDataConstruction && meta.item_data);
    uint16_t read = 0;
    bool more = readable && wanted(entry_id);
    while (more && read < extents && !in->overrun()) {
      sized_field(*in, index_bytes);
      const uint64_t offset = sized_field(*in, offset_bytes);
      const uint64_t length = sized_field(*in, length_bytes);
      ++read;
      ByteReader source = construction == kItemDataConstruction
                              ? *meta.item_data
                              : ByteReader(file.data(), file.size());
      if (offset > UINT64_MAX - base || !source.seek(base + offset)) break;
      // A length of 0 takes the rest of the source.
      more = use(entry_id, source.sub_reader(length == 0 ? source.remaining()
                                                         : std::min(length, source.remaining())));
    }
    // The extents not read are passed over whole: their fields may take no bytes at all.
    in->skip(uint64_t{static_cast<uint16_t>(extents - read)} * extent_bytes);
  }
}

// The first kGridDescriptionBytes of the item's data, from its extents in the file or the
// 'idat'; fewer when the item holds fewer or its extents lie elsewhere.
std::vector<uint8_t> item_head(const MetaBoxes& meta, std::span<const uint8_t> file, uint32_t id) {
  std::vector<uint8_t> head;
  bool located = false;
  walk_item_locations(
      meta, file, [&](uint32_t entry) { return entry == id && !located; },
      [&](uint32_t, ByteReader part) {
        located = true;
        const ByteReader taken =
            part.sub_reader(std::min(part.remaining(), kGridDescriptionBytes - head.size()));
        head.insert(head.end(), taken.data(), taken.data() + taken.size());
        return head.size() < kGridDescriptionBytes;
      });
  return head;
}

// Each item's first extent, where its parameter sets lie.
std::unordered_map<uint32_t, ByteReader> first_extents(const MetaBoxes& meta,
                                                       std::span<const uint8_t> file,
                                                       const std::vector<uint32_t>& ids) {
  const std::unordered_set<uint32_t> wanted(ids.begin(), ids.end());
  std::unordered_map<uint32_t, ByteReader> extents;
  walk_item_locations(
      meta, file, [&](uint32_t id) { return wanted.contains(id) && !extents.contains(id); },
      [&](uint32_t id, ByteReader part) {
        extents.try_emplace(id, part);
        return false;
      });
  return extents;
}

// What an item's properties tell: the size its 'ispe' declares and its decoder configuration.
struct ItemProperties {
  std::optional<PictureSize> extent;
  std::optional<Box> configuration;
};

std::optional<PictureSize> declared_size(const Box& spatial_extent) {
  ByteReader payload = spatial_extent.payload;
  full_box_header(payload);
  const uint32_t width = payload.u32(), height = payload.u32();
  if (payload.overrun()) return std::nullopt;
  return PictureSize{width, height};
}

bool is_configuration(uint32_t type) { return type == fourcc("hvcC") || type == fourcc("av1C"); }

// Each item's properties, by its 'ipma' associations with the 'ipco' properties; the first of
// each kind an item names is its own.
std::unordered_map<uint32_t, ItemProperties> item_properties(const MetaBoxes& meta) {
  std::unordered_map<uint32_t, ItemProperties> items;
  std::optional<ByteReader> properties_box = find_box(meta.children, fourcc("iprp"));
  if (!properties_box) return items;
  const std::vector<Box> parts = boxes_in(*properties_box);
  std::optional<ByteReader> container = find_box(parts, fourcc("ipco"));
  std::optional<ByteReader> associations = find_box(parts, fourcc("ipma"));
  if (!container || !associations) return items;
  // Property indices count from 1; 0 names no property.
  std::vector<Box> properties = boxes_in(*container);
  properties.insert(properties.begin(), Box{});
  const FullBoxHeader header = full_box_header(*associations);
  const bool wide_indices = (header.flags & kWideFieldsFlag) != 0;
  const uint32_t entries = associations->u32();
  for (uint32_t e = 0; e < entries && !associations->overrun(); ++e) {
    const uint32_t id = item_id(*associations, header.version >= 1);
    const uint8_t count = associations->u8();
    for (uint8_t a = 0; a < count; ++a) {
      const uint32_t index = wide_indices ? associations->u16() & kWidePropertyIndexMask
                                          : associations->u8() & kNarrowPropertyIndexMask;
      if (index >= properties.size() || associations->overrun()) continue;
      const Box& property = properties[index];
      if (property.type == fourcc("ispe")) {
        const std::optional<PictureSize> size = declared_size(property);
        if (size && !items[id].extent) items[id].extent = size;
      } else if (is_configuration(property.type) && !items[id].configuration) {
        items[id].configuration = property;
      }
    }
  }
  return items;
}

struct GridDescription {
  uint64_t rows = 0;
  uint64_t columns = 0;
  PictureSize frame;
};

std::optional<GridDescription> grid_description(std::span<const uint8_t> head) {
  ByteReader in(head.data(), head.size());
  in.skip(1);  // the version
  const bool wide = (in.u8() & kWideFieldsFlag) != 0;
  GridDescription grid;
  grid.rows = in.u8() + uint64_t{1};
  grid.columns = in.u8() + uint64_t{1};
  grid.frame.width = wide ? in.u32() : in.u16();
  grid.frame.height = wide ? in.u32() : in.u16();
  if (in.overrun()) return std::nullopt;
  return grid;
}

// The picture the item's decoder makes, as its parameter sets declare it.
std::optional<PictureSize> coded_size(const ItemProperties& item, const ByteReader& data) {
  if (!item.configuration) return std::nullopt;
  if (item.configuration->type == fourcc("hvcC"))
    return hevc_coded_size(item.configuration->payload, data);
  return av1_coded_size(item.configuration->payload, data);
}

// A picture that falls short of its declared frame either way cannot fill it; one that
// overreaches it is not the picture declared either.
ImageSourceDefect picture_defect(const PictureSize& declared, const PictureSize& made) {
  if (made.width < declared.width || made.height < declared.height)
    return ImageSourceDefect::kFrameBeyondItsData;
  if (made.width > declared.width || made.height > declared.height)
    return ImageSourceDefect::kFrameSmallerThanItsPicture;
  return ImageSourceDefect::kNone;
}

// The defect that tells more: a frame its data cannot fill over one they overfill.
ImageSourceDefect graver(ImageSourceDefect a, ImageSourceDefect b) {
  for (const ImageSourceDefect defect :
       {ImageSourceDefect::kFrameBeyondItsData, ImageSourceDefect::kFrameSmallerThanItsPicture})
    if (a == defect || b == defect) return defect;
  return ImageSourceDefect::kNone;
}

// What the coded items' parameter sets tell of the frames their 'ispe' declare: `declared` for
// each item when given, else the item's own.
ImageSourceDefect coded_pictures_defect(
    const MetaBoxes& meta, std::span<const uint8_t> file,
    const std::unordered_map<uint32_t, ItemProperties>& properties,
    const std::vector<uint32_t>& ids, const std::optional<PictureSize>& declared) {
  const std::unordered_map<uint32_t, ByteReader> data = first_extents(meta, file, ids);
  ImageSourceDefect defect = ImageSourceDefect::kNone;
  for (const uint32_t id : ids) {
    const auto item = properties.find(id);
    const auto head = data.find(id);
    if (item == properties.end() || head == data.end()) continue;
    const std::optional<PictureSize> frame = declared ? declared : item->second.extent;
    const std::optional<PictureSize> coded = coded_size(item->second, head->second);
    if (!frame || !coded) continue;
    defect = graver(defect, picture_defect(*frame, *coded));
    if (defect == ImageSourceDefect::kFrameBeyondItsData) break;
  }
  return defect;
}

ImageSourceDefect grid_defect(const MetaBoxes& meta, std::span<const uint8_t> file,
                              uint32_t grid_item) {
  const std::optional<GridDescription> grid = grid_description(item_head(meta, file, grid_item));
  const std::vector<uint32_t> tiles = grid_tiles(meta, grid_item);
  if (!grid || tiles.empty() || tiles.size() != grid->rows * grid->columns)
    return ImageSourceDefect::kNone;
  const std::unordered_map<uint32_t, ItemProperties> properties = item_properties(meta);
  // libheif makes a frame of the size the grid's data give, which its own 'ispe' declares too.
  const auto own = properties.find(grid_item);
  const ImageSourceDefect frame = own != properties.end() && own->second.extent
                                      ? picture_defect(*own->second.extent, grid->frame)
                                      : ImageSourceDefect::kNone;
  const auto first = properties.find(tiles.front());
  if (first == properties.end() || !first->second.extent) return ImageSourceDefect::kNone;
  const PictureSize tile = *first->second.extent;
  for (const uint32_t id : tiles) {
    const auto item = properties.find(id);
    if (item != properties.end() && item->second.extent && !(*item->second.extent == tile))
      return ImageSourceDefect::kFrameBeyondItsData;
  }
  if (frame == ImageSourceDefect::kFrameBeyondItsData ||
      grid->columns * tile.width < grid->frame.width ||
      grid->rows * tile.height < grid->frame.height)
    return ImageSourceDefect::kFrameBeyondItsData;
  // libheif places each tile by the size its 'ispe' declares and pastes the picture its decoder
  // makes: a smaller one leaves a gap, a larger one reaches into its neighbours' cells.
  return graver(frame, coded_pictures_defect(meta, file, properties, tiles, tile));
}

}  // namespace

ImageSourceDefect heif_frame_defect(std::span<const uint8_t> bytes) {
  std::optional<ByteReader> meta_box =
      find_box(boxes_in(ByteReader(bytes.data(), bytes.size())), fourcc("meta"));
  if (!meta_box) return ImageSourceDefect::kNone;
  full_box_header(*meta_box);
  MetaBoxes meta{boxes_in(*meta_box), std::nullopt};
  meta.item_data = find_box(meta.children, fourcc("idat"));
  const std::optional<uint32_t> primary = primary_item(meta);
  if (!primary) return ImageSourceDefect::kNone;
  const uint32_t type = item_type(meta, *primary);
  if (type == fourcc("grid")) return grid_defect(meta, bytes, *primary);
  if (type == fourcc("hvc1") || type == fourcc("av01"))
    return coded_pictures_defect(meta, bytes, item_properties(meta), {*primary}, std::nullopt);
  return ImageSourceDefect::kNone;
}

}  // namespace image_source_formats
