#include <libheif/heif.h>

#include <cstring>
#include <memory>
#include <vector>

#include "platform/imageio/image_source_formats.h"

namespace image_source_formats {
namespace {

constexpr uint32_t kRgbaComponents = 4;

struct ContextFree {
  void operator()(heif_context* context) const noexcept { heif_context_free(context); }
};
struct HandleRelease {
  void operator()(heif_image_handle* handle) const noexcept { heif_image_handle_release(handle); }
};
struct ImageRelease {
  void operator()(heif_image* image) const noexcept { heif_image_release(image); }
};
using Context = std::unique_ptr<heif_context, ContextFree>;
using Handle = std::unique_ptr<heif_image_handle, HandleRelease>;
using Image = std::unique_ptr<heif_image, ImageRelease>;

Context read_context(std::span<const uint8_t> bytes) {
  Context context(heif_context_alloc());
  if (!context) return nullptr;
  const heif_error error = heif_context_read_from_memory_without_copy(
      context.get(), bytes.data(), bytes.size(), nullptr);
  return error.code == heif_error_Ok ? std::move(context) : nullptr;
}

// The primary image, which need not be the file's first: both the properties and the pixels
// are its own.
Handle primary_image(heif_context* context) {
  heif_image_handle* handle = nullptr;
  if (heif_context_get_primary_image_handle(context, &handle).code != heif_error_Ok) return nullptr;
  return Handle(handle);
}

std::vector<uint8_t> embedded_profile(heif_image_handle* handle) {
  std::vector<uint8_t> icc(heif_image_handle_get_raw_color_profile_size(handle));
  if (icc.empty() || heif_image_handle_get_raw_color_profile(handle, icc.data()).code != heif_error_Ok)
    return {};
  return icc;
}

}  // namespace

std::optional<ImageSourceProperties> heif_properties(const SourceFile& file) {
  Context context = read_context(file.bytes);
  if (!context) return std::nullopt;
  Handle handle = primary_image(context.get());
  if (!handle) return std::nullopt;
  ImageSourceProperties properties;
  properties.type = ImageSourceType::kHEIF;
  const int width = heif_image_handle_get_width(handle.get());
  const int height = heif_image_handle_get_height(handle.get());
  const int depth = heif_image_handle_get_luma_bits_per_pixel(handle.get());
  if (width <= 0 || height <= 0 || depth <= 0) return std::nullopt;
  properties.width = static_cast<uint32_t>(width);
  properties.height = static_cast<uint32_t>(height);
  properties.depth = static_cast<uint32_t>(depth);
  properties.color_model = ImageColorModel::kRGB;
  properties.icc = embedded_profile(handle.get());
  return properties;
}

// The primary image as 8-bit RGBA, whatever its depth, as the platform's decoder gives it.
std::optional<DecodedImage> heif_decode(const SourceFile& file) {
  Context context = read_context(file.bytes);
  if (!context) return std::nullopt;
  Handle handle = primary_image(context.get());
  if (!handle) return std::nullopt;
  heif_image* decoded = nullptr;
  if (heif_decode_image(handle.get(), &decoded, heif_colorspace_RGB, heif_chroma_interleaved_RGBA,
                        nullptr)
          .code != heif_error_Ok)
    return std::nullopt;
  Image owned(decoded);
  const int width = heif_image_get_width(decoded, heif_channel_interleaved);
  const int height = heif_image_get_height(decoded, heif_channel_interleaved);
  int stride = 0;
  const uint8_t* plane = heif_image_get_plane_readonly(decoded, heif_channel_interleaved, &stride);
  DecodedImage image;
  if (plane == nullptr || width <= 0 || height <= 0 ||
      !allocate_decoded_image(image, static_cast<uint64_t>(width), static_cast<uint64_t>(height),
                              kRgbaComponents, 8, false, file.bytes.size()) ||
      static_cast<uint64_t>(stride) < image.row_bytes)
    return std::nullopt;
  for (uint32_t y = 0; y < image.height; ++y)
    std::memcpy(image.pixels.data() + y * image.row_bytes,
                plane + static_cast<uint64_t>(y) * static_cast<uint64_t>(stride), image.row_bytes);
  image.color_model = ImageColorModel::kRGB;
  image.icc = embedded_profile(handle.get());
  return image;
}

}  // namespace image_source_formats
