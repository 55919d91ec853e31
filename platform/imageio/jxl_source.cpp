#include <jxl/decode.h>
#include <jxl/decode_cxx.h>

#include "platform/imageio/image_source_formats.h"

namespace image_source_formats {
namespace {

// The samples the decoder is asked for: 8 or 16-bit integers for integer sources of those
// depths, floats for deeper or floating-point ones.
JxlPixelFormat output_format(const JxlBasicInfo& basic) {
  const uint32_t channels = basic.num_color_channels + (basic.alpha_bits > 0 ? 1 : 0);
  JxlDataType type = JXL_TYPE_UINT8;
  if (basic.exponent_bits_per_sample > 0 || basic.bits_per_sample > 16)
    type = JXL_TYPE_FLOAT;
  else if (basic.bits_per_sample > 8)
    type = JXL_TYPE_UINT16;
  return JxlPixelFormat{channels, type, JXL_NATIVE_ENDIAN, 0};
}

uint32_t bits_of(JxlDataType type) {
  return type == JXL_TYPE_FLOAT ? 32 : type == JXL_TYPE_UINT16 ? 16 : 8;
}

}  // namespace

bool read_jxl(std::span<const uint8_t> bytes, ImageSourceProperties& properties,
              DecodedImage* image) {
  JxlDecoderPtr decoder = JxlDecoderMake(nullptr);
  if (!decoder) return false;
  int events = JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING;
  if (image != nullptr) events |= JXL_DEC_FULL_IMAGE;
  if (JxlDecoderSubscribeEvents(decoder.get(), events) != JXL_DEC_SUCCESS ||
      JxlDecoderSetInput(decoder.get(), bytes.data(), bytes.size()) != JXL_DEC_SUCCESS)
    return false;
  JxlDecoderCloseInput(decoder.get());
  JxlBasicInfo basic{};
  JxlPixelFormat format{};
  for (;;) {
    switch (JxlDecoderProcessInput(decoder.get())) {
      case JXL_DEC_BASIC_INFO: {
        if (JxlDecoderGetBasicInfo(decoder.get(), &basic) != JXL_DEC_SUCCESS) return false;
        format = output_format(basic);
        properties.type = ImageSourceType::kJPEGXL;
        properties.width = basic.xsize;
        properties.height = basic.ysize;
        properties.depth = basic.bits_per_sample;
        properties.color_model =
            basic.num_color_channels == 1 ? ImageColorModel::kGray : ImageColorModel::kRGB;
        if (properties.width == 0 || properties.height == 0) return false;
        break;
      }
      case JXL_DEC_COLOR_ENCODING: {
        size_t size = 0;
        if (JxlDecoderGetICCProfileSize(decoder.get(), &format, JXL_COLOR_PROFILE_TARGET_DATA,
                                        &size) == JXL_DEC_SUCCESS &&
            size > 0) {
          std::vector<uint8_t> icc(size);
          if (JxlDecoderGetColorAsICCProfile(decoder.get(), &format,
                                             JXL_COLOR_PROFILE_TARGET_DATA, icc.data(),
                                             size) == JXL_DEC_SUCCESS)
            properties.icc = std::move(icc);
        }
        if (image == nullptr) return true;
        break;
      }
      case JXL_DEC_NEED_IMAGE_OUT_BUFFER: {
        size_t size = 0;
        if (!allocate_decoded_image(*image, basic.xsize, basic.ysize, format.num_channels,
                                    bits_of(format.data_type), format.data_type == JXL_TYPE_FLOAT,
                                    bytes.size()) ||
            JxlDecoderImageOutBufferSize(decoder.get(), &format, &size) != JXL_DEC_SUCCESS ||
            size != image->pixels.size() ||
            JxlDecoderSetImageOutBuffer(decoder.get(), &format, image->pixels.data(), size) !=
                JXL_DEC_SUCCESS)
          return false;
        break;
      }
      case JXL_DEC_FULL_IMAGE:
        return true;
      default:
        return false;
    }
  }
}

}  // namespace image_source_formats
