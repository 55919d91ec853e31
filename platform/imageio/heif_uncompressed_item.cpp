/*
 * Recognises a HEIF primary item of raw samples, tells its properties and copies its pixels into
 * rows. Detection runs first: it gathers the item's properties, accepts a plain layout and takes a
 * bounded copy of the data into a HeifUncompressedItem, which the other two entry points then read
 * without parsing the boxes again. Decoding calls the properties step itself, so the checks on
 * size, cuts and defects have filled `seen` before any sample is touched. Both steps measure the
 * data against the same byte count, worked out from extent, components and depth.
 */
#include "platform/imageio/heif_uncompressed_item.h"

#include <cstring>

#include "platform/codec/byte_reader.h"
#include "platform/imageio/decoded_rows.h"
#include "platform/imageio/heif_meta_boxes.h"

namespace image_source_formats {
namespace {

// 'cmpd' component types.
enum class ComponentType : uint16_t {
  kMonochrome = 0,
  kLuma = 1,
  kRed = 4,
  kGreen = 5,
  kBlue = 6,
  kAlpha = 7,
};
// 'uncC' values of the plain layouts.
constexpr uint8_t kUnsignedIntegerFormat = 0;
constexpr uint8_t kNoSubsampling = 0;
constexpr uint8_t kComponentInterleave = 0;  // one plane a component
constexpr uint8_t kPixelInterleave = 1;
constexpr uint32_t kMostComponents = 4;
constexpr const char* kDataInAnotherItem =
    "a HEIF file of an uncompressed image whose data lie in another item's data";

bool is_type(uint16_t type, ComponentType wanted) { return type == static_cast<uint16_t>(wanted); }

// The component types 'cmpd' lists, in order; nullopt when one is named by a URI or it is cut.
std::optional<std::vector<uint16_t>> component_types(ByteReader in) {
  // The count comes from the file, so it is held against the bytes left, two for each type, before
  // it sizes the vector: a count of 3 needs at least 6 bytes.
  const uint32_t count = in.u32();
  if (in.overrun() || count > in.remaining() / 2) return std::nullopt;
  std::vector<uint16_t> types(count);
  constexpr uint16_t kFirstUriType = 0x8000;
  for (uint16_t& type : types) {
    type = in.u16();
    if (type >= kFirstUriType) return std::nullopt;
  }
  return types;
}

// The colour model of the components, in their order in the samples: grey or red, green, blue,
// each optionally followed by alpha.
std::optional<ImageColorModel> model_of(const std::vector<uint16_t>& order) {
  // Two or four components can only mean a trailing alpha, so red, green, blue, alpha leaves three
  // colours to match. The order must match exactly: blue, green, red gives nullopt, since the
  // decoder copies components in stored order without rearranging them.
  const bool alpha = order.size() == 2 || order.size() == 4;
  if (alpha && !is_type(order.back(), ComponentType::kAlpha)) return std::nullopt;
  const size_t colours = alpha ? order.size() - 1 : order.size();
  if (colours == 1 &&
      (is_type(order[0], ComponentType::kMonochrome) || is_type(order[0], ComponentType::kLuma)))
    return ImageColorModel::kGray;
  if (colours == 3 && is_type(order[0], ComponentType::kRed) &&
      is_type(order[1], ComponentType::kGreen) && is_type(order[2], ComponentType::kBlue))
    return ImageColorModel::kRGB;
  return std::nullopt;
}

// The layout 'uncC' (version 0) gives, when it is a plain one: the item's components, their
// depth, planes or not, and the colour model.
bool read_layout(ByteReader in, const std::vector<uint16_t>& types, HeifUncompressedItem& item) {
  // The reads below follow the box's field order, so none may be moved or dropped, even where the
  // value goes unused.
  if (full_box_header(in).version != 0) return false;
  in.u32();  // the profile, which the fields below spell out
  const uint32_t count = in.u32();
  if (in.overrun() || count == 0 || count > kMostComponents) return false;
  std::vector<uint16_t> order;
  for (uint32_t c = 0; c < count; ++c) {
    const uint16_t index = in.u16();
    // The depth is stored less one: 7 means 8 bits and 15 means 16. Adding in unsigned int keeps a
    // stored 255 from wrapping to 0; it becomes 256 and is refused.
    const uint32_t bits = in.u8() + 1u;
    const uint8_t format = in.u8(), align = in.u8();
    // `index` counts from 0 into the 'cmpd' list. All components must share one depth, because the
    // offsets used in decoding rest on a single sample size.
    if (index >= types.size() || format != kUnsignedIntegerFormat || align != 0 ||
        (bits != 8 && bits != 16) || (c > 0 && bits != item.bits))
      return false;
    order.push_back(types[index]);
    item.bits = bits;
  }
  const uint8_t sampling = in.u8(), interleave = in.u8(), block_size = in.u8(), flags = in.u8();
  const uint32_t pixel_size = in.u32(), row_align = in.u32(), tile_align = in.u32();
  const uint32_t tile_columns_less_one = in.u32(), tile_rows_less_one = in.u32();
  if (in.overrun() || sampling != kNoSubsampling ||
      (interleave != kComponentInterleave && interleave != kPixelInterleave) || block_size != 0 ||
      flags != 0 || pixel_size != 0 || row_align != 0 || tile_align != 0 ||
      tile_columns_less_one != 0 || tile_rows_less_one != 0)
    return false;
  const std::optional<ImageColorModel> model = model_of(order);
  if (!model) return false;
  item.components = count;
  item.planar = interleave == kComponentInterleave;
  item.color_model = *model;
  return true;
}

uint64_t sample_bytes(const HeifUncompressedItem& item) { return item.bits / 8; }

// The bytes the samples take; 0 for a frame above the pixel limit, which is refused unread.
uint64_t needed_bytes(const HeifUncompressedItem& item) {
  // A 2 by 2 frame of three 16-bit components needs 4 * 3 * 2 = 24 bytes. Valid only once
  // read_layout has set the components and bits and the extent is known.
  const uint64_t pixels = item.extent.width * item.extent.height;
  if (pixels > kMaxStandardImagePixels) return 0;
  return pixels * item.components * sample_bytes(item);
}

}  // namespace

std::optional<HeifUncompressedItem> heif_uncompressed_item(std::span<const uint8_t> file) {
  const std::optional<UntransformedPrimary> primary = untransformed_primary(file, fourcc("unci"));
  if (!primary) return std::nullopt;
  HeifUncompressedItem item;
  std::optional<PictureSize> extent;
  std::optional<std::vector<uint16_t>> types;
  std::optional<ByteReader> layout;
  // The first readable property of a type wins. A 'colr' that yields no ICC profile leaves `icc`
  // empty, so a later one may still supply it.
  for (const Box& property : primary->properties) {
    if (property.type == fourcc("ispe") && !extent)
      extent = declared_extent(property);
    else if (property.type == fourcc("cmpd") && !types)
      types = component_types(property.payload);
    else if (property.type == fourcc("uncC") && !layout)
      layout = property.payload;
    else if (property.type == fourcc("colr") && item.icc.empty())
      item.icc = colour_profile(property);
    else if (property.type == fourcc("cmpC") || property.type == fourcc("icef"))
      return std::nullopt;  // its samples are compressed
  }
  // The layout is read only after the loop because it looks up component types, and 'uncC' may
  // come before 'cmpd' in the item's order.
  if (!extent || !types || !layout || !read_layout(*layout, *types, item)) return std::nullopt;
  item.extent = *extent;
  item.id = primary->id;
  item.data_in_another_item = item_in_another_item(primary->meta, file, primary->id);
  // Bytes past the frame's are not the picture's: extents may give more, also by overlapping.
  if (std::optional<std::vector<uint8_t>> data =
          item_data(primary->meta, file, primary->id, needed_bytes(item)))
    item.data = std::move(*data);
  return item;
}

std::optional<ImageSourceProperties> heif_uncompressed_item_properties(
    std::span<const uint8_t> file, const HeifUncompressedItem& item, ImageSourceProperties& seen) {
  seen.type = ImageSourceType::kHEIF;
  if (item.data_in_another_item) {
    refuse_undecoded_form(seen, kDataInAnotherItem);
    return std::nullopt;
  }
  seen.width = static_cast<uint32_t>(item.extent.width);
  seen.height = static_cast<uint32_t>(item.extent.height);
  seen.depth = item.bits;
  seen.color_model = item.color_model;
  seen.icc = item.icc;
  if (seen.width == 0 || seen.height == 0) {
    seen.defect = ImageSourceDefect::kUnreadableData;
    return std::nullopt;
  }
  // Samples short of the frame are cut where the boxes or the item's extents run past the file's
  // end.
  if (item.data.size() < needed_bytes(item)) {
    // Extents that end past the file mean a cut, and their end is the size reported. If the file
    // holds them whole and they are still too short, more bytes would not help, so it is a defect
    // instead.
    const uint64_t needed = heif_needed_bytes(file, item.id).bytes;
    seen.truncated = needed > file.size();
    seen.needed_bytes = seen.truncated ? needed : 0;
    if (!seen.truncated) seen.defect = ImageSourceDefect::kFrameBeyondItsData;
  }
  // Returned for cut or short data too: the size, depth and profile are known even when the pixels
  // can't be decoded.
  return seen;
}

std::optional<DecodedImage> heif_uncompressed_item_decode(std::span<const uint8_t> file,
                                                          const HeifUncompressedItem& item,
                                                          ImageSourceProperties& seen,
                                                          uint32_t max_long_side) {
  if (!heif_uncompressed_item_properties(file, item, seen)) return std::nullopt;
  const uint64_t needed = needed_bytes(item);
  // A frame above the pixel limit passes the properties step, as its need counts as 0, and is
  // stopped here. Past this line `data` holds at least `needed` bytes, which keeps every offset
  // below inside it.
  if (seen.truncated || seen.defect != ImageSourceDefect::kNone || needed == 0) return std::nullopt;
  DecodedImage image;
  DecodedRows rows(image, max_long_side);
  if (!rows.allocate(item.extent.width, item.extent.height, item.components, item.bits, false,
                     RowsStart::kWrittenByDecoder))
    return std::nullopt;
  const uint64_t bytes = sample_bytes(item);
  const uint64_t plane = item.extent.width * item.extent.height * bytes;
  // Where sample (x, y) of component c lies.
  const auto at = [&](uint64_t x, uint64_t y, uint64_t c) {
    const uint64_t pixel = y * item.extent.width + x;
    return item.planar ? c * plane + pixel * bytes : (pixel * item.components + c) * bytes;
  };
  for (uint64_t y = 0; y < item.extent.height; ++y) {
    if (!rows.keeps(y)) continue;
    uint8_t* row = rows.row(y);
    for (uint64_t x = 0; x < item.extent.width; ++x)
      for (uint64_t c = 0; c < item.components; ++c) {
        const uint8_t* sample = item.data.data() + at(x, y, c);
        // Output is pixel-interleaved whichever way the source is laid out.
        uint8_t* out = row + (x * item.components + c) * bytes;
        if (bytes == 1) {
          *out = *sample;
        } else {
          // 16-bit samples are stored high byte first and handed on in the host's order: bytes
          // 0x12, 0x34 become the value 0x1234. memcpy writes it without needing `out` to be
          // aligned.
          const uint16_t value = static_cast<uint16_t>(sample[0] << 8 | sample[1]);
          std::memcpy(out, &value, sizeof value);
        }
      }
  }
  rows.finish();
  image.color_model = item.color_model;
  image.icc = item.icc;
  return image;
}

}  // namespace image_source_formats
