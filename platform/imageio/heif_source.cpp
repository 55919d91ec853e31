#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/codec/heif_library.h"
#include "platform/imageio/decoded_rows.h"
#include "platform/imageio/image_source_formats.h"

namespace image_source_formats {
namespace {

constexpr uint32_t kRgbaComponents = 4;

// Null also when libheif cannot be opened: the file then reads as unreadable.
HeifContextOwner read_context(std::span<const uint8_t> bytes) {
  HeifContextOwner context = make_heif_context();
  if (!context) return nullptr;
  const heif_error error = heif_library()->context_read_from_memory_without_copy(
      context.get(), bytes.data(), bytes.size(), nullptr);
  return error.code == heif_error_Ok ? std::move(context) : nullptr;
}

// The primary image, which need not be the file's first: both the properties and the pixels
// are its own.
HeifHandleOwner primary_image(heif_context* context) {
  heif_image_handle* handle = nullptr;
  if (heif_library()->context_get_primary_image_handle(context, &handle).code != heif_error_Ok)
    return nullptr;
  return HeifHandleOwner(handle);
}

std::vector<uint8_t> embedded_profile(heif_image_handle* handle) {
  const HeifLibrary* heif = heif_library();
  std::vector<uint8_t> icc(heif->image_handle_get_raw_color_profile_size(handle));
  if (icc.empty() ||
      heif->image_handle_get_raw_color_profile(handle, icc.data()).code != heif_error_Ok)
    return {};
  return icc;
}

}  // namespace

std::optional<ImageSourceProperties> heif_properties(const SourceFile& file) {
  HeifContextOwner context = read_context(file.bytes);
  if (!context) return std::nullopt;
  HeifHandleOwner handle = primary_image(context.get());
  if (!handle) return std::nullopt;
  const HeifLibrary* heif = heif_library();
  ImageSourceProperties properties;
  properties.type = ImageSourceType::kHEIF;
  const int width = heif->image_handle_get_width(handle.get());
  const int height = heif->image_handle_get_height(handle.get());
  const int depth = heif->image_handle_get_luma_bits_per_pixel(handle.get());
  if (width <= 0 || height <= 0 || depth <= 0) return std::nullopt;
  properties.width = static_cast<uint32_t>(width);
  properties.height = static_cast<uint32_t>(height);
  properties.depth = static_cast<uint32_t>(depth);
  properties.color_model = ImageColorModel::kRGB;
  properties.icc = embedded_profile(handle.get());
  return properties;
}

// The smallest thumbnail the file stores for the primary image that still holds `end`; null
// when it stores none as large.
HeifHandleOwner stored_thumbnail(heif_image_handle* primary, ImageSize end) {
  const HeifLibrary* heif = heif_library();
  const int count = heif->image_handle_get_number_of_thumbnails(primary);
  if (count <= 0) return nullptr;
  std::vector<heif_item_id> ids(static_cast<size_t>(count));
  const int listed = heif->image_handle_get_list_of_thumbnail_ids(primary, ids.data(), count);
  HeifHandleOwner smallest;
  for (int i = 0; i < std::min(listed, count); ++i) {
    heif_image_handle* found = nullptr;
    if (heif->image_handle_get_thumbnail(primary, ids[static_cast<size_t>(i)], &found).code !=
        heif_error_Ok)
      continue;
    HeifHandleOwner thumbnail(found);
    const int width = heif->image_handle_get_width(found);
    const int height = heif->image_handle_get_height(found);
    if (width < 0 || height < 0 || static_cast<uint32_t>(width) < end.width ||
        static_cast<uint32_t>(height) < end.height)
      continue;
    if (!smallest || width < heif->image_handle_get_width(smallest.get()))
      smallest = std::move(thumbnail);
  }
  return smallest;
}

// The primary image as 8-bit RGBA, whatever its depth, as the platform's decoder gives it; a
// reduced one from the file's stored thumbnail when it has one large enough.
std::optional<DecodedImage> heif_decode(const SourceFile& file, uint32_t max_long_side) {
  HeifContextOwner context = read_context(file.bytes);
  if (!context) return std::nullopt;
  HeifHandleOwner handle = primary_image(context.get());
  if (!handle) return std::nullopt;
  const HeifLibrary* heif = heif_library();
  DecodedImage image;
  DecodedRows rows(image, max_long_side);
  const int frame_width = heif->image_handle_get_width(handle.get());
  const int frame_height = heif->image_handle_get_height(handle.get());
  HeifHandleOwner thumbnail;
  if (rows.reduces() && frame_width > 0 && frame_height > 0)
    thumbnail = stored_thumbnail(handle.get(), rows.end_size(static_cast<uint64_t>(frame_width),
                                                             static_cast<uint64_t>(frame_height)));
  heif_image* decoded = nullptr;
  if (heif->decode_image(thumbnail ? thumbnail.get() : handle.get(), &decoded, heif_colorspace_RGB,
                         heif_chroma_interleaved_RGBA, nullptr)
          .code != heif_error_Ok)
    return std::nullopt;
  HeifImageOwner owned(decoded);
  const int width = heif->image_get_width(decoded, heif_channel_interleaved);
  const int height = heif->image_get_height(decoded, heif_channel_interleaved);
  int stride = 0;
  const uint8_t* plane = heif->image_get_plane_readonly(decoded, heif_channel_interleaved, &stride);
  if (plane == nullptr || width <= 0 || height <= 0) return std::nullopt;
  // The full decode is checked at the size it decodes to, a thumbnail at its frame's.
  const uint64_t checked_width = static_cast<uint64_t>(thumbnail ? frame_width : width);
  const uint64_t checked_height = static_cast<uint64_t>(thumbnail ? frame_height : height);
  if (!rows.allocate_delivered(checked_width, checked_height, kRgbaComponents, 8, false,
                               RowsStart::kWrittenByDecoder,
                               {static_cast<uint32_t>(width), static_cast<uint32_t>(height)}) ||
      static_cast<uint64_t>(stride) < rows.row_bytes())
    return std::nullopt;
  for (uint64_t y = 0; y < rows.height(); ++y)
    if (rows.keeps(y))
      std::memcpy(rows.row(y), plane + y * static_cast<uint64_t>(stride), rows.row_bytes());
  rows.finish();
  image.color_model = ImageColorModel::kRGB;
  image.icc = embedded_profile(handle.get());
  return image;
}

}  // namespace image_source_formats
