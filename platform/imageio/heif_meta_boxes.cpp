/*
 * Reads the box structure of a HEIF file and answers questions about its items: which is primary,
 * their types, references, properties and where their data lie. A query starts from the children
 * of the top-level 'meta' box, which heif_meta_boxes gives only when the file holds that box
 * whole; heif_needed_bytes alone also works from a cut one. walk_item_locations is the one reader
 * of 'iloc', and the functions for an item's data and its end pass it callbacks. Where a box or an
 * item is repeated, the first one counts.
 */
#include "platform/imageio/heif_meta_boxes.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "platform/imageio/iso_boxes.h"

namespace image_source_formats {
namespace {

// Where an item's extents lie: in the file, or in the 'meta' box's 'idat'.
constexpr uint8_t kFileOffsetConstruction = 0;
constexpr uint8_t kItemDataConstruction = 1;
constexpr uint8_t kItemOffsetConstruction = 2;  // offsets into another item's data
// The method is the low four bits of a 16-bit field; the mask drops the rest.
constexpr uint8_t kConstructionMask = 0x0F;
// An 'ipma' flag for 16-bit property indices, whose top bit (as a 7-bit index's) marks a
// property essential.
constexpr uint32_t kWidePropertyIndicesFlag = 1;
constexpr uint16_t kWidePropertyIndexMask = 0x7FFF;
constexpr uint8_t kNarrowPropertyIndexMask = 0x7F;
// 'colr' colour types that carry an ICC profile.
constexpr uint32_t kRestrictedProfile = fourcc("rICC");
constexpr uint32_t kUnrestrictedProfile = fourcc("prof");
// The 'colr' colour type of a description by codes.
constexpr uint32_t kColourDescription = fourcc("nclx");

// 'iloc' sizes its fields in 0, 4 or 8 bytes; other sizes are read as absent.
uint64_t field_bytes(uint8_t declared) { return declared == 8 || declared == 4 ? declared : 0; }

// A size that is not 4 or 8 moves the reader by nothing and gives 0, so the fields after it are
// read from the same place.
uint64_t sized_field(ByteReader& in, uint8_t declared) {
  const uint64_t bytes = field_bytes(declared);
  return bytes == 8 ? in.u64() : bytes == 4 ? in.u32() : 0;
}

}  // namespace

// Stops at the first box whose header cannot be read or whose size does not fit, and keeps those
// before it. The size is compared with the header's first, as the unsigned subtraction would wrap:
// a box of size 20 with an 8-byte header needs 12 more bytes, and with 10 left it is not listed.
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

// Gives a copy of the first match's reader, so reading it does not move the one in `boxes` and the
// same box can be searched for again.
std::optional<ByteReader> find_box(const std::vector<Box>& boxes, uint32_t type) {
  for (const Box& box : boxes)
    if (box.type == type) return box.payload;
  return std::nullopt;
}

// The top byte is the version and the low 24 bits the flags: 0x01000001 is version 1 with flags 1.
FullBoxHeader full_box_header(ByteReader& in) {
  const uint32_t word = in.u32();
  return {static_cast<uint8_t>(word >> 24), word & 0xFFFFFF};
}

uint32_t item_id(ByteReader& in, bool wide) { return wide ? in.u32() : in.u16(); }

namespace {

// The file's top-level 'meta' box, and whether the file holds all of it: a box the file's end
// cuts holds the children that are whole.
struct TopLevelMeta {
  MetaBoxes meta;
  bool whole = false;
};

// Walks the top-level boxes up to 'meta'. A box before it that runs past the file's end ends the
// search, since nothing after it can be found.
std::optional<TopLevelMeta> top_level_meta(std::span<const uint8_t> file) {
  ByteReader in(file.data(), file.size());
  while (in.remaining() >= kIsoBoxHeaderBytes) {
    const std::optional<IsoBoxHeader> header = read_iso_box_header(in);
    if (!header || header->size < header->header_bytes) return std::nullopt;
    const uint64_t payload_bytes = header->size - header->header_bytes;
    const bool whole = payload_bytes <= in.remaining();
    if (header->type == fourcc("meta")) {
      // A cut 'meta' is read as far as the file goes; boxes_in then leaves out the child that the
      // cut falls in.
      ByteReader payload = in.sub_reader(std::min(payload_bytes, in.remaining()));
      // The version and flags stand before the children and must be read past, or boxes_in would
      // take them for a box header.
      full_box_header(payload);
      TopLevelMeta top{{boxes_in(payload), std::nullopt}, whole};
      top.meta.item_data = find_box(top.meta.children, fourcc("idat"));
      return top;
    }
    if (!whole) return std::nullopt;
    in.skip(payload_bytes);
  }
  return std::nullopt;
}

}  // namespace

std::optional<MetaBoxes> heif_meta_boxes(std::span<const uint8_t> file) {
  std::optional<TopLevelMeta> top = top_level_meta(file);
  if (!top || !top->whole) return std::nullopt;
  return std::move(top->meta);
}

std::optional<uint32_t> primary_item(const MetaBoxes& meta) {
  std::optional<ByteReader> in = find_box(meta.children, fourcc("pitm"));
  if (!in) return std::nullopt;
  const FullBoxHeader header = full_box_header(*in);
  const uint32_t id = item_id(*in, header.version != 0);
  // The overrun is asked after the read, so an id whose bytes are not there is not given as one.
  return in->overrun() ? std::nullopt : std::optional<uint32_t>(id);
}

std::unordered_map<uint32_t, uint32_t> item_types(const MetaBoxes& meta) {
  std::unordered_map<uint32_t, uint32_t> types;
  std::optional<ByteReader> in = find_box(meta.children, fourcc("iinf"));
  if (!in) return types;
  const FullBoxHeader header = full_box_header(*in);
  // The count is not used: the entries are boxes and are walked to the end of the payload.
  in->skip(header.version == 0 ? 2 : 4);  // the entry count
  constexpr uint8_t kFirstTypedEntry = 2, kWideIdEntry = 3;
  for (Box& entry : boxes_in(*in)) {
    if (entry.type != fourcc("infe")) continue;
    const FullBoxHeader entry_header = full_box_header(entry.payload);
    // Entries of versions 0 and 1 hold no item type in this place, so their items are absent from
    // the map.
    if (entry_header.version < kFirstTypedEntry) continue;
    const uint32_t id = item_id(entry.payload, entry_header.version >= kWideIdEntry);
    entry.payload.skip(2);  // the protection index
    const uint32_t type = entry.payload.u32();
    // try_emplace keeps the type of the first entry when an id is listed twice.
    if (!entry.payload.overrun()) types.try_emplace(id, type);
  }
  return types;
}

// 0 stands for an item without a typed entry. Each call parses 'iinf' anew; item_types serves
// better for many items.
uint32_t item_type(const MetaBoxes& meta, uint32_t id) {
  const std::unordered_map<uint32_t, uint32_t> types = item_types(meta);
  const auto found = types.find(id);
  return found == types.end() ? 0 : found->second;
}

std::unordered_map<uint32_t, std::vector<uint32_t>> item_references(const MetaBoxes& meta,
                                                                    uint32_t type) {
  std::unordered_map<uint32_t, std::vector<uint32_t>> references;
  std::optional<ByteReader> in = find_box(meta.children, fourcc("iref"));
  if (!in) return references;
  const bool wide = full_box_header(*in).version != 0;
  for (Box& reference : boxes_in(*in)) {
    if (reference.type != type) continue;
    const uint32_t from = item_id(reference.payload, wide);
    const uint16_t count = reference.payload.u16();
    if (reference.payload.overrun() || references.contains(from)) continue;
    // The entry is made before the list is checked, so an item whose list is cut short has an
    // empty one, and a later reference box from the same item is still passed over.
    std::vector<uint32_t>& to = references[from];
    // Checked before the resize, so that the list is never larger than the bytes that fill it: a
    // count of 3 needs 12 bytes with wide ids, 6 with narrow ones.
    if (reference.payload.remaining() < uint64_t{count} * (wide ? 4 : 2)) continue;
    to.resize(count);
    for (uint32_t& id : to) id = item_id(reference.payload, wide);
  }
  return references;
}

// The boxes come in the order the item's associations name them. The indices need no check here,
// as item_property_table keeps only those within `properties`.
std::vector<Box> ItemPropertyTable::of(uint32_t id) const {
  std::vector<Box> boxes;
  if (const auto named = indices.find(id); named != indices.end())
    for (const uint16_t index : named->second) boxes.push_back(properties[index]);
  return boxes;
}

ItemPropertyTable item_property_table(const MetaBoxes& meta) {
  ItemPropertyTable table;
  std::optional<ByteReader> properties_box = find_box(meta.children, fourcc("iprp"));
  if (!properties_box) return table;
  const std::vector<Box> parts = boxes_in(*properties_box);
  std::optional<ByteReader> container = find_box(parts, fourcc("ipco"));
  std::optional<ByteReader> associations = find_box(parts, fourcc("ipma"));
  if (!container || !associations) return table;
  table.properties = boxes_in(*container);
  // Associations count properties from 1, so an empty box takes place 0: index 1 then gives the
  // first box of 'ipco' without any shift.
  table.properties.insert(table.properties.begin(), Box{});
  const FullBoxHeader header = full_box_header(*associations);
  const bool wide_indices = (header.flags & kWidePropertyIndicesFlag) != 0;
  const uint32_t entries = associations->u32();
  // The overrun test ends the loop early when the declared entry count is larger than the box
  // holds.
  for (uint32_t e = 0; e < entries && !associations->overrun(); ++e) {
    const uint32_t id = item_id(*associations, header.version >= 1);
    const uint8_t count = associations->u8();
    for (uint8_t a = 0; a < count; ++a) {
      // The mask takes off the essential mark: a narrow 0x83 is property 3.
      const uint16_t index = wide_indices ? associations->u16() & kWidePropertyIndexMask
                                          : associations->u8() & kNarrowPropertyIndexMask;
      // An index beyond the properties is skipped without leaving the loop, so the entry's other
      // indices are still consumed and the next entry starts at its right place.
      if (index >= table.properties.size() || associations->overrun()) continue;
      table.indices[id].push_back(index);
    }
  }
  return table;
}

std::optional<PictureSize> declared_extent(const Box& spatial_extent) {
  ByteReader payload = spatial_extent.payload;
  full_box_header(payload);
  const uint32_t width = payload.u32(), height = payload.u32();
  if (payload.overrun()) return std::nullopt;
  return PictureSize{width, height};
}

// Looks for a rotation, a mirroring or a crop by its presence alone: a property that would change
// nothing counts too.
bool is_transformed(const ItemPropertyTable& table, uint32_t id) {
  for (const Box& property : table.of(id))
    if (property.type == fourcc("irot") || property.type == fourcc("imir") ||
        property.type == fourcc("clap"))
      return true;
  return false;
}

// Calls `located` once for each 'iloc' entry reached, and `use` for its extents in order when
// `located` returned true. `use` returning false ends that entry only; the walk goes on to the
// next, so a caller that wants one item must turn the others down in `located`.
void walk_item_locations(const MetaBoxes& meta, std::span<const uint8_t> file,
                         const std::function<bool(uint32_t)>& located,
                         const std::function<bool(uint32_t, const ItemExtent&)>& use) {
  std::optional<ByteReader> in = find_box(meta.children, fourcc("iloc"));
  if (!in) return;
  const FullBoxHeader header = full_box_header(*in);
  const bool indexed = header.version == 1 || header.version == 2;
  // Each byte packs two field sizes, the first in its high four bits: 0x44 gives 4-byte offsets
  // and 4-byte lengths. The low half of the second byte is an index size only in versions 1 and 2.
  const uint8_t sizes = in->u8(), more_sizes = in->u8();
  const uint8_t offset_bytes = sizes >> 4, length_bytes = sizes & 0x0F;
  const uint8_t base_bytes = more_sizes >> 4, index_bytes = indexed ? more_sizes & 0x0F : 0;
  const uint64_t extent_bytes =
      field_bytes(index_bytes) + field_bytes(offset_bytes) + field_bytes(length_bytes);
  const uint32_t items = header.version < 2 ? in->u16() : in->u32();
  for (uint32_t i = 0; i < items && !in->overrun(); ++i) {
    const uint32_t entry_id = item_id(*in, header.version == 2);
    // The construction field is read only in the versions that have it; in others no bytes are
    // taken and the offsets are the file's.
    const uint8_t construction = indexed ? in->u16() & kConstructionMask : kFileOffsetConstruction;
    in->skip(2);  // the data reference index
    const uint64_t base = sized_field(*in, base_bytes);
    const uint16_t extents = in->u16();
    if (in->overrun()) break;
    const bool in_another_item = construction == kItemOffsetConstruction;
    // An 'idat' construction needs the 'idat' box; this is what lets the loop below dereference
    // meta.item_data.
    const bool readable = construction == kFileOffsetConstruction ||
                          (construction == kItemDataConstruction && meta.item_data) ||
                          in_another_item;
    uint16_t read = 0;
    // `located` stands first so that it hears of the entry even when its extents cannot be read
    // here.
    bool more = located(entry_id) && readable;
    while (more && read < extents && !in->overrun()) {
      sized_field(*in, index_bytes);
      const uint64_t offset = sized_field(*in, offset_bytes);
      const uint64_t length = sized_field(*in, length_bytes);
      ++read;
      // Another item's data are not read: the extent has no bytes here.
      if (in_another_item) {
        // Told without bytes and with a file end of 0, so it adds nothing to the end of the file's
        // data.
        more = use(entry_id, ItemExtent{std::nullopt, 0, true});
        continue;
      }
      const bool in_file = construction == kFileOffsetConstruction;
      const ByteReader source = in_file ? ByteReader(file.data(), file.size()) : *meta.item_data;
      // A start that does not fit 64 bits ends this entry's extents; the skip below then passes
      // over the ones left.
      if (offset > UINT64_MAX - base) break;
      const uint64_t start = base + offset;
      // A length of 0 takes the rest of the source; an extent is never cut to what it holds.
      const uint64_t end = length == 0                   ? std::max(start, source.size())
                           : length > UINT64_MAX - start ? UINT64_MAX
                                                         : start + length;
      // The bytes are set only when the source holds the whole extent, while the end is told
      // either way. In a file of 120 bytes, an extent at 100 of length 50 has no bytes and a file
      // end of 150, which is how a cut is found.
      ItemExtent extent;
      if (start <= source.size() && end <= source.size())
        extent.bytes = ByteReader(source.data() + start, end - start);
      extent.file_end = in_file ? end : 0;
      more = use(entry_id, extent);
    }
    // The extents not read are passed over whole: their fields may take no bytes at all.
    in->skip(uint64_t{static_cast<uint16_t>(extents - read)} * extent_bytes);
  }
}

// The type is compared before the properties are read, so files with another kind of primary item
// are turned down early. The table is built while `meta` is still here, before it is moved into
// the result.
std::optional<UntransformedPrimary> untransformed_primary(std::span<const uint8_t> file,
                                                          uint32_t type) {
  std::optional<MetaBoxes> meta = heif_meta_boxes(file);
  const std::optional<uint32_t> primary = meta ? primary_item(*meta) : std::nullopt;
  if (!primary || item_type(*meta, *primary) != type) return std::nullopt;
  const ItemPropertyTable table = item_property_table(*meta);
  if (is_transformed(table, *primary)) return std::nullopt;
  return UntransformedPrimary{std::move(*meta), *primary, table.of(*primary)};
}

namespace {

// Hands the extents of the item's first location to `use`, as walk_item_locations does.
void walk_item_extents(const MetaBoxes& meta, std::span<const uint8_t> file, uint32_t id,
                       const std::function<bool(const ItemExtent&)>& use) {
  // An id may have several entries; this flag lets the first through and turns down the rest, even
  // when the first has no extents to hand on.
  bool located = false;
  walk_item_locations(
      meta, file,
      [&](uint32_t entry) {
        const bool first = entry == id && !located;
        located = located || entry == id;
        return first;
      },
      [&](uint32_t, const ItemExtent& extent) { return use(extent); });
}

}  // namespace

// Joins the item's extents in order, up to `most` bytes. Gives nullopt when the item has no extent
// that was handed over, or when one that was has no bytes here, so partial data are never
// returned.
std::optional<std::vector<uint8_t>> item_data(const MetaBoxes& meta, std::span<const uint8_t> file,
                                              uint32_t id, uint64_t most) {
  std::vector<uint8_t> data;
  bool extended = false, unread = false;
  walk_item_extents(meta, file, id, [&](const ItemExtent& extent) {
    extended = true;
    unread = !extent.bytes;
    if (unread) return false;
    // With a `most` of 10 and extents of 6 and 8 bytes, 6 are taken and then 4; later extents add
    // nothing but must still have their bytes.
    const uint64_t taken = std::min(extent.bytes->size(), most - data.size());
    // Extents may overlap, so their sum is held to the file's size: in a file of 100 bytes, two
    // extents of 60 fail at the second, as only 40 are left.
    unread = taken > file.size() - data.size();
    if (!unread) data.insert(data.end(), extent.bytes->data(), extent.bytes->data() + taken);
    return !unread;
  });
  if (!extended || unread) return std::nullopt;
  return data;
}

// Judged by the first extent alone; false also when the item has no location or no extent.
bool item_in_another_item(const MetaBoxes& meta, std::span<const uint8_t> file, uint32_t id) {
  bool in_another_item = false;
  walk_item_extents(meta, file, id, [&](const ItemExtent& extent) {
    in_another_item = extent.in_another_item;
    return false;
  });
  return in_another_item;
}

// The farthest file end among the extents of the item, or of all items when `id` is not given.
// Extents in 'idat' count as 0, so the result is 0 when no extent lies in the file.
uint64_t item_extents_end(const MetaBoxes& meta, std::span<const uint8_t> file,
                          std::optional<uint32_t> id) {
  std::unordered_set<uint32_t> located;
  uint64_t end = 0;
  // The insert succeeds once for each id, so a repeated entry for an item adds nothing to the end.
  walk_item_locations(
      meta, file,
      [&](uint32_t entry) { return (!id || entry == *id) && located.insert(entry).second; },
      [&](uint32_t, const ItemExtent& extent) {
        end = std::max(end, extent.file_end);
        return true;
      });
  return end;
}

// The larger of where the top-level boxes end and where the item data end. The second value is
// true when the item locations could not be reached, so that the data may end farther on.
HeifNeed heif_needed_bytes(std::span<const uint8_t> file, std::optional<uint32_t> id) {
  const uint64_t boxes_end = declared_boxes_end(file);
  const std::optional<TopLevelMeta> top = top_level_meta(file);
  if (!top) return {boxes_end, true};
  // A 'meta' box cut after its item locations still tells where every item's data end.
  const bool located = top->whole || find_box(top->meta.children, fourcc("iloc")).has_value();
  // boxes_in drops a child that is not whole, so an 'iloc' that the cut falls in counts as not
  // found.
  return {std::max(boxes_end, item_extents_end(top->meta, file, id)), !located};
}

// The profile is all that follows the four bytes of the colour type. Empty for other colour types,
// which lets a caller go on to the next 'colr' box.
std::vector<uint8_t> colour_profile(const Box& colour) {
  ByteReader payload = colour.payload;
  const uint32_t colour_type = payload.u32();
  if (payload.overrun() ||
      (colour_type != kRestrictedProfile && colour_type != kUnrestrictedProfile))
    return {};
  return std::vector<uint8_t>(payload.data() + payload.position(), payload.data() + payload.size());
}

// The matrix is at bytes 8 and 9 of the payload, after the colour type and two 16-bit codes. A box
// too short for it gives nullopt, as does one that carries a profile.
std::optional<uint16_t> colour_matrix(const Box& colour) {
  ByteReader payload = colour.payload;
  const uint32_t colour_type = payload.u32();
  payload.skip(4);  // the primaries and the transfer
  const uint16_t matrix = payload.u16();
  if (payload.overrun() || colour_type != kColourDescription) return std::nullopt;
  return matrix;
}

}  // namespace image_source_formats
