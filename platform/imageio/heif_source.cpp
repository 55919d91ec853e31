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

// The primary image as 8-bit RGBA, whatever its depth, as the platform's decoder gives it.
std::optional<DecodedImage> heif_decode(const SourceFile& file, uint32_t max_long_side) {
  HeifContextOwner context = read_context(file.bytes);
  if (!context) return std::nullopt;
  HeifHandleOwner handle = primary_image(context.get());
  if (!handle) return std::nullopt;
  const HeifLibrary* heif = heif_library();
  heif_image* decoded = nullptr;
  if (heif->decode_image(handle.get(), &decoded, heif_colorspace_RGB, heif_chroma_interleaved_RGBA,
                         nullptr)
          .code != heif_error_Ok)
    return std::nullopt;
  HeifImageOwner owned(decoded);
  const int width = heif->image_get_width(decoded, heif_channel_interleaved);
  const int height = heif->image_get_height(decoded, heif_channel_interleaved);
  int stride = 0;
  const uint8_t* plane = heif->image_get_plane_readonly(decoded, heif_channel_interleaved, &stride);
  DecodedImage image;
  DecodedRows rows(image, max_long_side);
  if (plane == nullptr || width <= 0 || height <= 0 ||
      !rows.allocate(static_cast<uint64_t>(width), static_cast<uint64_t>(height), kRgbaComponents,
                     8, false, file.bytes.size()) ||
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
