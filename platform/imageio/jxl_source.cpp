#include <cstring>

#include "platform/codec/jxl_library.h"
#include "platform/imageio/decoded_rows.h"
#include "platform/imageio/image_source_formats.h"
#include "platform/imageio/iso_boxes.h"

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

// Pixels of one row as the decoder hands them over, for a reduced picture; those outside the
// frame are dropped. Without a parallel runner the calls come one at a time.
void put_pixels(void* opaque, size_t x, size_t y, size_t count, const void* pixels) {
  auto* rows = static_cast<DecodedRows*>(opaque);
  if (y >= rows->height() || x > rows->width() || count > rows->width() - x || !rows->keeps(y))
    return;
  const uint64_t pixel_bytes = rows->row_bytes() / rows->width();
  std::memcpy(rows->row(y) + x * pixel_bytes, pixels, count * pixel_bytes);
}

// Where the decoder puts the frame: straight into the whole image, or row by row into a
// reduced one.
bool set_image_out(const JxlLibrary& jxl, JxlDecoder* decoder, const JxlPixelFormat& format,
                   DecodedRows& rows) {
  DecodedImage* whole = rows.whole();
  if (whole == nullptr)
    return jxl.decoder_set_image_out_callback(decoder, &format, put_pixels, &rows) ==
           JXL_DEC_SUCCESS;
  size_t size = 0;
  return jxl.decoder_image_out_buffer_size(decoder, &format, &size) == JXL_DEC_SUCCESS &&
         size == whole->pixels.size() &&
         jxl.decoder_set_image_out_buffer(decoder, &format, whole->pixels.data(), size) ==
             JXL_DEC_SUCCESS;
}

// The container's signature box; a bare codestream has none and does not tell its length.
constexpr uint8_t kContainerSignature[] = {0, 0, 0, 0x0C, 'J', 'X', 'L', ' ', '\r', '\n', 0x87, '\n'};

// The bytes a container's boxes declare, when the file ends inside one; 0 otherwise.
uint64_t container_needed_bytes(std::span<const uint8_t> bytes) {
  if (bytes.size() < sizeof kContainerSignature ||
      std::memcmp(bytes.data(), kContainerSignature, sizeof kContainerSignature) != 0)
    return 0;
  const uint64_t declared_end = declared_boxes_end(bytes);
  return declared_end > bytes.size() ? declared_end : 0;
}

}  // namespace

// libjxl prints a line of its own for each failure it meets: a decoder whose input is left
// open asks for more input where a closed one would fail, so a file whose data ends early is
// told without a word from it. Without `rows` the reading stops at the first frame's header:
// libjxl tells no more of a frame's data than decoding it does.
bool read_jxl(std::span<const uint8_t> bytes, ImageSourceProperties& properties,
              DecodedRows* rows) {
  // Null also when libjxl cannot be opened: the file then reads as unreadable.
  JxlDecoderOwner decoder = make_jxl_decoder();
  if (!decoder) return false;
  const JxlLibrary* jxl = jxl_library();
  int events = JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING | JXL_DEC_FRAME;
  if (rows != nullptr) events |= JXL_DEC_FULL_IMAGE;
  // The pixels come as stored, and the orientation as a property, as every other reader gives
  // them: the develop turns the image by the record's orientation.
  if (jxl->decoder_set_keep_orientation(decoder.get(), JXL_TRUE) != JXL_DEC_SUCCESS ||
      jxl->decoder_subscribe_events(decoder.get(), events) != JXL_DEC_SUCCESS ||
      jxl->decoder_set_input(decoder.get(), bytes.data(), bytes.size()) != JXL_DEC_SUCCESS)
    return false;
  JxlBasicInfo basic{};
  JxlPixelFormat format{};
  bool header_read = false;
  for (;;) {
    switch (jxl->decoder_process_input(decoder.get())) {
      case JXL_DEC_BASIC_INFO: {
        if (jxl->decoder_get_basic_info(decoder.get(), &basic) != JXL_DEC_SUCCESS) return false;
        format = output_format(basic);
        properties.type = ImageSourceType::kJPEGXL;
        properties.width = basic.xsize;
        properties.height = basic.ysize;
        properties.depth = basic.bits_per_sample;
        properties.orientation = static_cast<uint16_t>(basic.orientation);
        properties.color_model =
            basic.num_color_channels == 1 ? ImageColorModel::kGray : ImageColorModel::kRGB;
        if (properties.width == 0 || properties.height == 0) return false;
        break;
      }
      case JXL_DEC_COLOR_ENCODING: {
        size_t size = 0;
        if (jxl->decoder_get_icc_profile_size(decoder.get(), &format, JXL_COLOR_PROFILE_TARGET_DATA,
                                              &size) == JXL_DEC_SUCCESS &&
            size > 0) {
          std::vector<uint8_t> icc(size);
          if (jxl->decoder_get_color_as_icc_profile(decoder.get(), &format,
                                                    JXL_COLOR_PROFILE_TARGET_DATA, icc.data(),
                                                    size) == JXL_DEC_SUCCESS)
            properties.icc = std::move(icc);
        }
        header_read = true;
        break;
      }
      case JXL_DEC_FRAME:
        if (rows == nullptr) return true;
        break;
      case JXL_DEC_NEED_IMAGE_OUT_BUFFER:
        if (!rows->allocate(basic.xsize, basic.ysize, format.num_channels,
                            bits_of(format.data_type), format.data_type == JXL_TYPE_FLOAT,
                            RowsStart::kWrittenByDecoder) ||
            !set_image_out(*jxl, decoder.get(), format, *rows))
          return false;
        break;
      case JXL_DEC_FULL_IMAGE:
        return true;
      case JXL_DEC_NEED_MORE_INPUT:
        // The whole file was given: its data end before the picture does.
        properties.truncated = true;
        properties.needed_bytes = container_needed_bytes(bytes);
        // A file whose image header is whole opens for its properties.
        return rows == nullptr && header_read;
      case JXL_DEC_ERROR:
        properties.defect = ImageSourceDefect::kUnreadableData;
        return rows == nullptr && header_read;
      default:
        return false;
    }
  }
}

}  // namespace image_source_formats
