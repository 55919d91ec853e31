#include "tests/platform/imageio/heif_grid_files.h"

#include <gtest/gtest.h>

#include "platform/imageio/big_endian_bytes.h"
#include "tests/platform/imageio/heif_box_bytes.h"

namespace test_support {
namespace {

using Bytes = std::vector<uint8_t>;

// What a grid takes of a tile's file: libheif writes the tile alone, so its decoder
// configuration is the file's only one and its coded data the only item in its media data.
struct CodedTile {
  Bytes configuration;
  Bytes data;
  bool av1 = false;
};

CodedTile coded_tile(const Bytes& file) {
  CodedTile tile;
  tile.configuration = find_box(file, "hvcC");
  if (tile.configuration.empty()) {
    tile.configuration = find_box(file, "av1C");
    tile.av1 = true;
  }
  const Bytes media = find_box(file, "mdat");
  EXPECT_FALSE(tile.configuration.empty());
  EXPECT_GT(media.size(), 8u);
  if (media.size() > 8) tile.data.assign(media.begin() + 8, media.end());
  return tile;
}

}  // namespace

std::vector<uint8_t> heif_grid(const HeifGridLayout& layout, const std::vector<HeifGridTile>& tiles,
                               const std::vector<size_t>& cells) {
  std::vector<CodedTile> coded;
  for (const HeifGridTile& tile : tiles) coded.push_back(coded_tile(tile.file));
  EXPECT_FALSE(coded.empty());
  EXPECT_LE(coded.size(), 63u) << "property indices of 7 bits";
  EXPECT_EQ(cells.size(), size_t{layout.rows} * layout.columns);
  EXPECT_LE(layout.rows, 256u);
  EXPECT_LE(layout.columns, 256u);
  const bool av1 = !coded.empty() && coded.front().av1;
  // Item 1 is the grid; items 2 onward its cells' tiles, which decoders refuse to share one item.
  const auto cell_count = static_cast<uint16_t>(cells.size());
  const auto named =
      static_cast<uint16_t>(layout.tiles_named != 0 ? layout.tiles_named : cell_count);
  constexpr uint16_t kGridItem = 1, kFirstTile = 2;
  // Tile t's configuration is property 2t + 1 and its extent 2t + 2; the frame's extent follows.
  Bytes properties;
  for (size_t t = 0; t < coded.size(); ++t)
    properties = concatenated({properties, coded[t].configuration,
                               spatial_extent(tiles[t].declared_width, tiles[t].declared_height)});
  properties = concatenated({properties, spatial_extent(layout.width, layout.height)});
  BigEndianBytes items, references, associations;
  items.u16(static_cast<uint16_t>(cell_count + 1));
  items.append(item_entry(kGridItem, "grid"));
  references.u16(kGridItem);
  references.u16(named);
  associations.u32(cell_count + 1u);
  associations.u16(kGridItem);
  associations.u8(1);
  associations.u8(static_cast<uint8_t>(2 * coded.size() + 1));
  for (uint16_t c = 0; c < cell_count; ++c) {
    const auto id = static_cast<uint16_t>(kFirstTile + c);
    items.append(item_entry(id, av1 ? "av01" : "hvc1"));
    if (c < named) references.u16(id);
    associations.u16(id);
    associations.u8(2);
    associations.u8(static_cast<uint8_t>(0x80 | (2 * cells[c] + 1)));  // essential
    associations.u8(static_cast<uint8_t>(2 * cells[c] + 2));
  }
  BigEndianBytes handler, primary;
  handler.u32(0);
  handler.text("pict");
  handler.zeros(13);  // reserved words and an empty name
  primary.u16(kGridItem);
  const Bytes item_properties = box(
      "iprp", concatenated({box("ipco", properties), full_box("ipma", 0, associations.bytes())}));
  // The media data: the grid's description, then each tile's coded bytes.
  BigEndianBytes media;
  media.u8(0);  // version
  media.u8(0);  // 16-bit output sizes
  media.u8(static_cast<uint8_t>(layout.rows - 1));
  media.u8(static_cast<uint8_t>(layout.columns - 1));
  media.u16(static_cast<uint16_t>(layout.width));
  media.u16(static_cast<uint16_t>(layout.height));
  constexpr uint32_t kGridBytes = 8;
  std::vector<uint32_t> tile_at;
  for (const CodedTile& tile : coded) {
    tile_at.push_back(static_cast<uint32_t>(media.bytes().size()));
    media.append(tile.data);
  }
  const auto meta = [&](uint32_t media_start) {
    BigEndianBytes locations;
    locations.u8(0x44);  // 4-byte offsets and lengths
    locations.u8(0);
    locations.u16(static_cast<uint16_t>(cell_count + 1));
    const auto locate = [&](uint16_t id, uint32_t offset, uint32_t length) {
      locations.u16(id);
      locations.u16(0);  // in this file
      locations.u16(1);  // one extent
      locations.u32(offset);
      locations.u32(length);
    };
    locate(kGridItem, media_start, kGridBytes);
    for (uint16_t c = 0; c < cell_count; ++c)
      locate(static_cast<uint16_t>(kFirstTile + c), media_start + tile_at[cells[c]],
             static_cast<uint32_t>(coded[cells[c]].data.size()));
    return full_box(
        "meta", 0,
        concatenated({full_box("hdlr", 0, handler.bytes()), full_box("pitm", 0, primary.bytes()),
                      full_box("iinf", 0, items.bytes()),
                      full_box("iref", 0, box("dimg", references.bytes())), item_properties,
                      full_box("iloc", 0, locations.bytes())}));
  };
  BigEndianBytes brands;
  brands.text(av1 ? "avif" : "heic");
  brands.u32(0);
  brands.text(av1 ? "mif1avif" : "mif1heic");
  const Bytes file_type = box("ftyp", brands.bytes());
  const auto media_start = static_cast<uint32_t>(file_type.size() + meta(0).size() + 8);
  return concatenated({file_type, meta(media_start), box("mdat", media.bytes())});
}

}  // namespace test_support
