#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "platform/codec/byte_reader.h"
#include "platform/imageio/heif_coded_size.h"

// The boxes of a HEIF file's 'meta' box that tell its items: their types ('iinf'), the primary
// one ('pitm'), the references between them ('iref') and where their data lie ('iloc', 'idat').
// Every reader is bounded by the box it reads; a box that runs past its parent ends the walk.
namespace image_source_formats {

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
std::vector<Box> boxes_in(ByteReader in);

std::optional<ByteReader> find_box(const std::vector<Box>& boxes, uint32_t type);

// A full box's version and flags, read off the front of its payload.
struct FullBoxHeader {
  uint8_t version;
  uint32_t flags;
};
FullBoxHeader full_box_header(ByteReader& in);

uint32_t item_id(ByteReader& in, bool wide);

struct MetaBoxes {
  std::vector<Box> children;
  std::optional<ByteReader> item_data;
};

// The file's top-level 'meta' box; nullopt when it has none.
std::optional<MetaBoxes> heif_meta_boxes(std::span<const uint8_t> file);

std::optional<uint32_t> primary_item(const MetaBoxes& meta);

// Each item's type, from its 'infe' entry; items without one of a version that tells have none.
std::unordered_map<uint32_t, uint32_t> item_types(const MetaBoxes& meta);

// The item's type; 0 when it has none.
uint32_t item_type(const MetaBoxes& meta, uint32_t id);

// For each item that has a reference of `type`, the items its first one names, in order; a
// reference cut short names none.
std::unordered_map<uint32_t, std::vector<uint32_t>> item_references(const MetaBoxes& meta,
                                                                    uint32_t type);

// The 'ipco' properties and each item's 'ipma' associations with them, by index, in the order
// it names them (indices past the properties are left out).
struct ItemPropertyTable {
  std::vector<Box> properties;  // from index 1: 0 names no property
  std::unordered_map<uint32_t, std::vector<uint16_t>> indices;

  // The item's properties, in its order.
  std::vector<Box> of(uint32_t id) const;
};
ItemPropertyTable item_property_table(const MetaBoxes& meta);

// The size an 'ispe' property declares; nullopt when it is cut.
std::optional<PictureSize> declared_extent(const Box& spatial_extent);

// Whether the item has a property that turns, mirrors or crops its picture ('irot', 'imir',
// 'clap').
bool is_transformed(const ItemPropertyTable& table, uint32_t id);

// The primary item, when it is of `type` and shown as coded: no property turns, mirrors or
// crops it.
struct UntransformedPrimary {
  MetaBoxes meta;
  uint32_t id = 0;
  std::vector<Box> properties;  // in its order
};
std::optional<UntransformedPrimary> untransformed_primary(std::span<const uint8_t> file,
                                                          uint32_t type);

// The item's data, its extents in order, cut after `most` bytes; nullopt when it has no extent,
// when one of them runs past its source or lies in another item, or when what is taken of them
// is more than the file holds (they may name the same bytes again and again).
std::optional<std::vector<uint8_t>> item_data(const MetaBoxes& meta, std::span<const uint8_t> file,
                                              uint32_t id, uint64_t most = UINT64_MAX);

// Whether the item's extents lie in another item's data, a construction not read here.
bool item_in_another_item(const MetaBoxes& meta, std::span<const uint8_t> file, uint32_t id);

// One past the furthest byte of the file that the extents of the item `id` (of every item when
// nullopt) name, by their declared lengths; 0 when they name none there.
uint64_t item_extents_end(const MetaBoxes& meta, std::span<const uint8_t> file,
                          std::optional<uint32_t> id);

// The bytes the file needs: up to its top-level boxes' declared end, and up to the end of every
// extent of the item `id` (of every item when nullopt), also when the file's end cuts its 'meta'
// box after the item locations. More than the file holds says it is cut; `at_least` says the
// file ends before its item locations, so that more may be needed than it tells.
struct HeifNeed {
  uint64_t bytes = 0;
  bool at_least = false;
};
HeifNeed heif_needed_bytes(std::span<const uint8_t> file, std::optional<uint32_t> id);

// The ICC profile a 'colr' property carries; empty for a colour description of another kind.
std::vector<uint8_t> colour_profile(const Box& colour);

// The matrix code an 'nclx' 'colr' property declares; nullopt for one of another kind, or cut.
std::optional<uint16_t> colour_matrix(const Box& colour);

// One extent of an item: its bytes, only when its source holds all of them, and one past its
// last byte in the file (0 for an extent in the 'idat' or in another item). An extent in another
// item's data is never read: it has no bytes.
struct ItemExtent {
  std::optional<ByteReader> bytes;
  uint64_t file_end = 0;
  bool in_another_item = false;
};

// Walks 'iloc' once. `located` is told of every item the walk reaches and says whether it wants
// its extents, which `use` is then handed in order until it says it wants no more; every other
// extent is passed over whole. An item located twice keeps its first location. Extents in an
// 'idat' the file lacks, or of a construction the format does not define, are not handed over.
void walk_item_locations(const MetaBoxes& meta, std::span<const uint8_t> file,
                         const std::function<bool(uint32_t)>& located,
                         const std::function<bool(uint32_t, const ItemExtent&)>& use);

}  // namespace image_source_formats
