#include "platform/codec/exr_library.h"
#include "platform/imageio/exr_chunk_table.h"
#include "platform/imageio/image_source_formats.h"

namespace image_source_formats {

namespace {
void ignore_exr_text(void*, ExrHeaderText, const char*, size_t) {}
}  // namespace

// The header's data window and the depth of its colour channels, and whether the chunks its
// offset table declares are all in the file.
std::optional<ImageSourceProperties> exr_properties(const SourceFile& file) {
  const ExrLibrary* exr = exr_library();
  ExrHeaderValues header{};
  if (exr == nullptr || !exr->read_header(file.path.c_str(), &header, ignore_exr_text, nullptr))
    return std::nullopt;
  const int64_t width = int64_t{header.window_max_x} - header.window_min_x + 1;
  const int64_t height = int64_t{header.window_max_y} - header.window_min_y + 1;
  if (width <= 0 || height <= 0 || width > UINT32_MAX || height > UINT32_MAX) return std::nullopt;
  // The loader reads half-float RGBA pixels: eight bytes each.
  constexpr uint64_t kRgbaHalfBytes = 8;
  if (!decoded_size_fits(uint64_t(width) * kRgbaHalfBytes, uint64_t(height)))
    return std::nullopt;
  ImageSourceProperties properties;
  properties.type = ImageSourceType::kOpenEXR;
  properties.width = static_cast<uint32_t>(width);
  properties.height = static_cast<uint32_t>(height);
  properties.color_model = ImageColorModel::kRGB;
  properties.depth = header.has_float_channel ? 32 : 16;
  if (const uint64_t needed = exr_declared_end(file.bytes); needed > file.bytes.size()) {
    properties.truncated = true;
    properties.needed_bytes = needed;
  }
  return properties;
}

}  // namespace image_source_formats
