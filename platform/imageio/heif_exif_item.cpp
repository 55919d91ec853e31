/*
 * Locates the EXIF item through the file's 'meta' boxes and extracts the TIFF stream from its
 * data. heif_exif_block chains optional lookups, each made only if the one before succeeded, so a
 * missing link ends in an empty result.
 */
#include "platform/imageio/heif_exif_item.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <unordered_map>

#include "platform/codec/byte_reader.h"
#include "platform/imageio/heif_meta_boxes.h"
#include "platform/imageio/image_source_formats.h"

namespace image_source_formats {
namespace {

// The EXIF item that describes `primary`, else the one of the lowest number.
std::optional<uint32_t> exif_item(const MetaBoxes& meta, uint32_t primary) {
  const std::unordered_map<uint32_t, std::vector<uint32_t>> described =
      item_references(meta, fourcc("cdsc"));
  std::optional<uint32_t> first;
  // An item that refers to the primary one returns at once. The lowest number is tracked by
  // comparison, so the fallback does not depend on the order of the walk.
  for (const auto& [id, type] : item_types(meta)) {
    if (type != fourcc("Exif")) continue;
    const auto named = described.find(id);
    if (named != described.end() && std::find(named->second.begin(), named->second.end(),
                                              primary) != named->second.end())
      return id;
    if (!first || id < *first) first = id;
  }
  return first;
}

}  // namespace

bool starts_with_tiff_header(std::span<const uint8_t> stream) {
  static constexpr uint64_t kTiffHeaderBytes = 8;
  static constexpr uint8_t kIntel[] = {'I', 'I', 42, 0};
  static constexpr uint8_t kMotorola[] = {'M', 'M', 0, 42};
  // The length test comes first so that the comparisons stay within the stream. Eight bytes cover
  // the four compared here and the offset of the first directory.
  return stream.size() >= kTiffHeaderBytes && (std::memcmp(stream.data(), kIntel, 4) == 0 ||
                                               std::memcmp(stream.data(), kMotorola, 4) == 0);
}

std::vector<uint8_t> heif_exif_block(std::span<const uint8_t> file) {
  const std::optional<MetaBoxes> meta = heif_meta_boxes(file);
  const std::optional<uint32_t> primary = meta ? primary_item(*meta) : std::nullopt;
  const std::optional<uint32_t> id = primary ? exif_item(*meta, *primary) : std::nullopt;
  const std::optional<std::vector<uint8_t>> data =
      id ? item_data(*meta, file, *id) : std::nullopt;
  if (!data) return {};
  ByteReader in(data->data(), data->size());
  // With a count of 6 the stream starts at byte 10, after the four count bytes. Data shorter than
  // the count field, or a count past the end, gives an empty result.
  const uint64_t before = in.u32();
  if (in.overrun() || !in.skip(before)) return {};
  std::vector<uint8_t> stream =
      exif_block(std::span(*data).subspan(static_cast<size_t>(in.position())));
  return starts_with_tiff_header(stream) ? stream : std::vector<uint8_t>{};
}

}  // namespace image_source_formats
