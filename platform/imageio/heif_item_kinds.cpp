#include "platform/imageio/heif_item_kinds.h"

#include <cstddef>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/codec/byte_reader.h"
#include "platform/imageio/heif_meta_boxes.h"
#include "platform/imageio/heif_uncompressed_item.h"

namespace image_source_formats {
namespace {

using ItemReferences = std::unordered_map<uint32_t, std::vector<uint32_t>>;

struct NamedKind {
  uint32_t type;
  const char* form;
};

// Codings of image items that no decoder here has.
constexpr NamedKind kCodingsNotDecoded[] = {
    {fourcc("avc1"), "a HEIF file of an AVC-coded image"},
    {fourcc("j2k1"), "a HEIF file of a JPEG 2000-coded image"},
    {fourcc("vvc1"), "a HEIF file of a VVC-coded image"},
    {fourcc("hvt1"), "a HEIF file of an HEVC tile-coded image"},
    {fourcc("lhv1"), "a HEIF file of a layered HEVC image"},
};
constexpr const char* kOtherCoding = "a HEIF file of an image of a coding not known here";
constexpr const char* kPredictivelyCoded = "a HEIF file of a predictively coded image";
constexpr const char* kUnlocatedIdentity =
    "a HEIF file of an identity-derived image without an item location";
constexpr const char* kSequence = "a HEIF image sequence";
// Codings read here, not by libheif, of a primary item shown as coded: a JPEG stream, and
// uncompressed samples in their plain layouts.
struct CodingReadHere {
  uint32_t type;
  const char* derived_from;  // an item of the coding taken into another
  const char* transformed;   // a primary item turned, mirrored or cropped by its properties
};
constexpr CodingReadHere kCodingsReadHere[] = {
    {fourcc("jpeg"), "a HEIF file of an image derived from JPEG-coded ones",
     "a HEIF file of a JPEG-coded image turned, mirrored or cropped by its properties"},
    {fourcc("unci"), "a HEIF file of an image derived from uncompressed ones",
     "a HEIF file of an uncompressed image turned, mirrored or cropped by its properties"},
};
constexpr const char* kUncompressedLayout =
    "a HEIF file of an uncompressed image whose sample layout or compression is not read here";

// Items libheif decodes itself, and those derived from the items their 'dimg' reference names.
constexpr uint32_t kCodedPictures[] = {fourcc("hvc1"), fourcc("av01")};
constexpr uint32_t kDerivedPictures[] = {fourcc("grid"), fourcc("iden"), fourcc("iovl")};
// Items that hold no picture: a primary item of these is damage, not an unknown coding.
constexpr uint32_t kNotPictures[] = {fourcc("Exif"), fourcc("mime"), fourcc("uri ")};

template <size_t N>
bool listed(const uint32_t (&types)[N], uint32_t type) {
  for (const uint32_t listed_type : types)
    if (listed_type == type) return true;
  return false;
}

const CodingReadHere* coding_read_here(uint32_t type) {
  for (const CodingReadHere& coding : kCodingsReadHere)
    if (coding.type == type) return &coding;
  return nullptr;
}

// What the boxes tell of every item.
struct FileItems {
  std::unordered_map<uint32_t, uint32_t> types;
  ItemReferences inputs;       // 'dimg': what a derived item is made of
  ItemReferences predictions;  // 'pred': what a predictively coded item is predicted from
  std::unordered_set<uint32_t> located;
  ItemPropertyTable properties;
  bool plain_uncompressed_primary = false;
};

// The form of the first item, of `primary` and every one it is derived from, that is not decoded
// here; null when all are, or the items are not ones that can be told.
const char* first_undecoded_form(const FileItems& items, uint32_t primary) {
  std::vector<uint32_t> pending = {primary};
  std::unordered_set<uint32_t> walked;
  while (!pending.empty()) {
    const uint32_t item = pending.back();
    pending.pop_back();
    if (!walked.insert(item).second) continue;
    const auto typed = items.types.find(item);
    if (typed == items.types.end()) continue;
    const uint32_t type = typed->second;
    if (items.predictions.contains(item)) return kPredictivelyCoded;
    if (listed(kCodedPictures, type)) continue;
    if (const CodingReadHere* read_here = coding_read_here(type)) {
      if (item != primary) return read_here->derived_from;
      if (is_transformed(items.properties, item)) return read_here->transformed;
      if (type == fourcc("unci") && !items.plain_uncompressed_primary) return kUncompressedLayout;
      continue;
    }
    if (listed(kDerivedPictures, type)) {
      if (type == fourcc("iden") && !items.located.contains(item)) return kUnlocatedIdentity;
      const auto named = items.inputs.find(item);
      if (named != items.inputs.end())
        pending.insert(pending.end(), named->second.rbegin(), named->second.rend());
      continue;
    }
    if (type == 0 || listed(kNotPictures, type)) continue;
    for (const NamedKind& coding : kCodingsNotDecoded)
      if (coding.type == type) return coding.form;
    return kOtherCoding;
  }
  return nullptr;
}

bool has_top_level_box(std::span<const uint8_t> bytes, uint32_t type) {
  return find_box(boxes_in(ByteReader(bytes.data(), bytes.size())), type).has_value();
}

}  // namespace

const char* heif_undecoded_form(std::span<const uint8_t> bytes, HeifItemsTold told) {
  const std::optional<MetaBoxes> meta = heif_meta_boxes(bytes);
  const std::optional<uint32_t> primary = meta ? primary_item(*meta) : std::nullopt;
  FileItems items;
  if (primary) items.types = item_types(*meta);
  // A sequence's pictures are samples of a track; a file may also hold a still image to show.
  if (!primary || !items.types.contains(*primary))
    return has_top_level_box(bytes, fourcc("moov")) ? kSequence : nullptr;
  items.inputs = item_references(*meta, fourcc("dimg"));
  items.predictions = item_references(*meta, fourcc("pred"));
  items.properties = item_property_table(*meta);
  items.plain_uncompressed_primary = heif_uncompressed_item(bytes).has_value();
  walk_item_locations(
      *meta, bytes,
      [&](uint32_t id) {
        items.located.insert(id);
        return false;
      },
      [](uint32_t, const ItemExtent&) { return false; });
  if (const char* form = first_undecoded_form(items, *primary)) return form;
  if (told == HeifItemsTold::kEveryItem)
    for (const auto& [id, type] : items.types)
      if (type == fourcc("iden") && !items.located.contains(id)) return kUnlocatedIdentity;
  return nullptr;
}

}  // namespace image_source_formats
