#include "platform/imageio/heif_frame_check.h"

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/codec/byte_reader.h"
#include "platform/imageio/heif_coded_size.h"
#include "platform/imageio/heif_meta_boxes.h"

namespace image_source_formats {
namespace {

// A grid's flag for 32-bit frame sizes.
constexpr uint32_t kWideFieldsFlag = 1;
// A grid's description: version, flags, rows and columns less one, two sizes of 16 or 32 bits.
constexpr uint64_t kGridDescriptionBytes = 12;

// The first kGridDescriptionBytes of the item's data, from its extents in the file or the
// 'idat'; fewer when the item holds fewer, its extents lie elsewhere or one runs past its source.
std::vector<uint8_t> item_head(const MetaBoxes& meta, std::span<const uint8_t> file, uint32_t id) {
  std::vector<uint8_t> head;
  bool located = false;
  walk_item_locations(
      meta, file, [&](uint32_t entry) { return entry == id && !located; },
      [&](uint32_t, const ItemExtent& extent) {
        located = true;
        if (!extent.bytes) return false;
        ByteReader part = *extent.bytes;
        const ByteReader taken =
            part.sub_reader(std::min(part.remaining(), kGridDescriptionBytes - head.size()));
        head.insert(head.end(), taken.data(), taken.data() + taken.size());
        return head.size() < kGridDescriptionBytes;
      });
  return head;
}

// Each item's first extent, where its parameter sets lie, when its source holds all of it.
std::unordered_map<uint32_t, ByteReader> first_extents(const MetaBoxes& meta,
                                                       std::span<const uint8_t> file,
                                                       const std::vector<uint32_t>& ids) {
  const std::unordered_set<uint32_t> wanted(ids.begin(), ids.end());
  std::unordered_map<uint32_t, ByteReader> extents;
  walk_item_locations(
      meta, file, [&](uint32_t id) { return wanted.contains(id) && !extents.contains(id); },
      [&](uint32_t id, const ItemExtent& extent) {
        if (extent.bytes) extents.try_emplace(id, *extent.bytes);
        return false;
      });
  return extents;
}

// What an item's properties tell: the size its 'ispe' declares and its decoder configuration.
struct ItemProperties {
  std::optional<PictureSize> extent;
  std::optional<Box> configuration;
};

bool is_configuration(uint32_t type) { return type == fourcc("hvcC") || type == fourcc("av1C"); }

// Each item's properties; the first of each kind an item names is its own.
std::unordered_map<uint32_t, ItemProperties> item_properties(const MetaBoxes& meta) {
  std::unordered_map<uint32_t, ItemProperties> items;
  const ItemPropertyTable table = item_property_table(meta);
  for (const auto& [id, indices] : table.indices) {
    ItemProperties& item = items[id];
    for (const uint16_t index : indices) {
      const Box& property = table.properties[index];
      if (property.type == fourcc("ispe") && !item.extent)
        item.extent = declared_extent(property);
      else if (is_configuration(property.type) && !item.configuration)
        item.configuration = property;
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
    defect = graver(defect, heif_picture_defect(*frame, *coded));
    if (defect == ImageSourceDefect::kFrameBeyondItsData) break;
  }
  return defect;
}

ImageSourceDefect grid_defect(const MetaBoxes& meta, std::span<const uint8_t> file,
                              uint32_t grid_item) {
  const std::optional<GridDescription> grid = grid_description(item_head(meta, file, grid_item));
  // The items the grid's 'dimg' reference names, in order.
  const std::unordered_map<uint32_t, std::vector<uint32_t>> inputs =
      item_references(meta, fourcc("dimg"));
  const auto named = inputs.find(grid_item);
  const std::vector<uint32_t> tiles =
      named == inputs.end() ? std::vector<uint32_t>{} : named->second;
  if (!grid || tiles.empty() || tiles.size() != grid->rows * grid->columns)
    return ImageSourceDefect::kNone;
  const std::unordered_map<uint32_t, ItemProperties> properties = item_properties(meta);
  // libheif makes a frame of the size the grid's data give, which its own 'ispe' declares too.
  const auto own = properties.find(grid_item);
  const ImageSourceDefect frame = own != properties.end() && own->second.extent
                                      ? heif_picture_defect(*own->second.extent, grid->frame)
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

ImageSourceDefect heif_picture_defect(const PictureSize& declared, const PictureSize& made) {
  if (made.width < declared.width || made.height < declared.height)
    return ImageSourceDefect::kFrameBeyondItsData;
  if (made.width > declared.width || made.height > declared.height)
    return ImageSourceDefect::kFrameSmallerThanItsPicture;
  return ImageSourceDefect::kNone;
}

ImageSourceDefect heif_frame_defect(std::span<const uint8_t> bytes) {
  const std::optional<MetaBoxes> meta = heif_meta_boxes(bytes);
  if (!meta) return ImageSourceDefect::kNone;
  const std::optional<uint32_t> primary = primary_item(*meta);
  if (!primary) return ImageSourceDefect::kNone;
  const uint32_t type = item_type(*meta, *primary);
  if (type == fourcc("grid")) return grid_defect(*meta, bytes, *primary);
  if (type == fourcc("hvc1") || type == fourcc("av01"))
    return coded_pictures_defect(*meta, bytes, item_properties(*meta), {*primary}, std::nullopt);
  return ImageSourceDefect::kNone;
}

}  // namespace image_source_formats
