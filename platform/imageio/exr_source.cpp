#include <ImfChannelList.h>
#include <ImfHeader.h>
#include <ImfRgbaFile.h>
#include <ImfThreading.h>

#include <exception>

#include "platform/imageio/image_source_formats.h"

namespace image_source_formats {

// The header's data window and the depth of its colour channels. OpenEXR reports every
// failure by an exception, which ends here.
std::optional<ImageSourceProperties> exr_properties(const SourceFile& file) {
  try {
    Imf::RgbaInputFile input(file.path.c_str(), Imf::globalThreadCount());
    const Imath::Box2i window = input.dataWindow();
    const int64_t width = int64_t{window.max.x} - window.min.x + 1;
    const int64_t height = int64_t{window.max.y} - window.min.y + 1;
    if (width <= 0 || height <= 0 || width > UINT32_MAX || height > UINT32_MAX) return std::nullopt;
    // The loader reads half-float RGBA pixels: eight bytes each.
    constexpr uint64_t kRgbaHalfBytes = 8;
    if (!decoded_size_fits(uint64_t(width) * kRgbaHalfBytes, uint64_t(height), file.bytes.size()))
      return std::nullopt;
    ImageSourceProperties properties;
    properties.type = ImageSourceType::kOpenEXR;
    properties.width = static_cast<uint32_t>(width);
    properties.height = static_cast<uint32_t>(height);
    properties.color_model = ImageColorModel::kRGB;
    properties.depth = 16;
    for (auto channel = input.header().channels().begin();
         channel != input.header().channels().end(); ++channel)
      if (channel.channel().type == Imf::FLOAT) properties.depth = 32;
    return properties;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace image_source_formats
