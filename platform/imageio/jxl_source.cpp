#include <cstring>
#include <optional>
#include <vector>

#include "platform/codec/jxl_library.h"
#include "platform/imageio/decoded_rows.h"
#include "platform/imageio/image_source_formats.h"
#include "platform/imageio/iso_boxes.h"

namespace image_source_formats {
namespace {

// The colour channels a CMYK picture keeps beside its black ink.
constexpr uint32_t kCmyInks = 3;

// The samples the decoder is asked for: 8 or 16-bit integers for integer sources of those
// depths, floats for deeper or floating-point ones; CMYK inks are integers, as the CMYK road
// takes them.
JxlPixelFormat output_format(const JxlBasicInfo& basic, bool cmyk) {
  const uint32_t channels = basic.num_color_channels + (basic.alpha_bits > 0 ? 1 : 0);
  JxlDataType type = JXL_TYPE_UINT8;
  if (!cmyk && (basic.exponent_bits_per_sample > 0 || basic.bits_per_sample > 16))
    type = JXL_TYPE_FLOAT;
  else if (basic.bits_per_sample > 8)
    type = JXL_TYPE_UINT16;
  return JxlPixelFormat{channels, type, JXL_NATIVE_ENDIAN, 0};
}

// The index of the extra channel holding a CMYK picture's black ink beside its three colour
// inks; none for other pictures.
std::optional<uint32_t> black_channel(const JxlLibrary& jxl, const JxlDecoder* decoder,
                                      const JxlBasicInfo& basic) {
  if (basic.num_color_channels != kCmyInks) return std::nullopt;
  for (uint32_t i = 0; i < basic.num_extra_channels; ++i) {
    JxlExtraChannelInfo info{};
    if (jxl.decoder_get_extra_channel_info(decoder, i, &info) == JXL_DEC_SUCCESS &&
        info.type == JXL_CHANNEL_BLACK)
      return i;
  }
  return std::nullopt;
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

// A CMYK picture as libjxl hands it over: the colour inks (and alpha) in one buffer, black in
// another, each ink 0 for full ink.
struct CmykBuffers {
  std::vector<uint8_t> colour, black;
};

bool set_cmyk_out(const JxlLibrary& jxl, JxlDecoder* decoder, const JxlPixelFormat& format,
                  uint32_t black, const DecodedRows& rows, CmykBuffers& buffers) {
  const uint64_t pixels = rows.width() * rows.height();
  const uint64_t sample_bytes = bits_of(format.data_type) / 8u;
  size_t colour_size = 0, black_size = 0;
  if (jxl.decoder_image_out_buffer_size(decoder, &format, &colour_size) != JXL_DEC_SUCCESS ||
      jxl.decoder_extra_channel_buffer_size(decoder, &format, &black_size, black) !=
          JXL_DEC_SUCCESS ||
      colour_size != pixels * format.num_channels * sample_bytes ||
      black_size != pixels * sample_bytes)
    return false;
  buffers.colour.resize(colour_size);
  buffers.black.resize(black_size);
  return jxl.decoder_set_image_out_buffer(decoder, &format, buffers.colour.data(), colour_size) ==
             JXL_DEC_SUCCESS &&
         jxl.decoder_set_extra_channel_buffer(decoder, &format, buffers.black.data(), black_size,
                                              black) == JXL_DEC_SUCCESS;
}

uint32_t sample_at(const std::vector<uint8_t>& samples, uint64_t index, uint64_t sample_bytes) {
  if (sample_bytes == 1) return samples[index];
  uint16_t value;
  std::memcpy(&value, samples.data() + index * 2, sizeof value);
  return value;
}

// The inks as the CMYK road takes them, 0 for no ink, black after the colour inks and alpha
// last, into the kept rows.
void put_cmyk_rows(const CmykBuffers& buffers, const JxlPixelFormat& format, DecodedRows& rows) {
  const uint64_t sample_bytes = bits_of(format.data_type) / 8u;
  const uint32_t full = sample_bytes == 2 ? 0xFFFF : 0xFF;
  const uint32_t in_channels = format.num_channels;
  for (uint64_t y = 0; y < rows.height(); ++y) {
    if (!rows.keeps(y)) continue;
    uint8_t* out = rows.row(y);
    for (uint64_t x = 0; x < rows.width(); ++x) {
      const uint64_t pixel = y * rows.width() + x;
      for (uint32_t c = 0; c <= in_channels; ++c) {
        uint32_t value = 0;
        if (c < kCmyInks)
          value = full - sample_at(buffers.colour, pixel * in_channels + c, sample_bytes);
        else if (c == kCmyInks)
          value = full - sample_at(buffers.black, pixel, sample_bytes);
        else
          value = sample_at(buffers.colour, pixel * in_channels + kCmyInks, sample_bytes);
        const uint64_t at = (x * (in_channels + 1) + c) * sample_bytes;
        if (sample_bytes == 1) {
          out[at] = static_cast<uint8_t>(value);
        } else {
          const auto wide = static_cast<uint16_t>(value);
          std::memcpy(out + at, &wide, sizeof wide);
        }
      }
    }
  }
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
  // Colours stored multiplied by their alpha come divided out, as every other picture has them.
  if (jxl->decoder_set_keep_orientation(decoder.get(), JXL_TRUE) != JXL_DEC_SUCCESS ||
      jxl->decoder_set_unpremultiply_alpha(decoder.get(), JXL_TRUE) != JXL_DEC_SUCCESS ||
      jxl->decoder_subscribe_events(decoder.get(), events) != JXL_DEC_SUCCESS ||
      jxl->decoder_set_input(decoder.get(), bytes.data(), bytes.size()) != JXL_DEC_SUCCESS)
    return false;
  JxlBasicInfo basic{};
  JxlPixelFormat format{};
  std::optional<uint32_t> black;
  CmykBuffers cmyk;
  bool header_read = false;
  for (;;) {
    switch (jxl->decoder_process_input(decoder.get())) {
      case JXL_DEC_BASIC_INFO: {
        if (jxl->decoder_get_basic_info(decoder.get(), &basic) != JXL_DEC_SUCCESS) return false;
        black = black_channel(*jxl, decoder.get(), basic);
        format = output_format(basic, black.has_value());
        properties.type = ImageSourceType::kJPEGXL;
        properties.width = basic.xsize;
        properties.height = basic.ysize;
        properties.depth = basic.bits_per_sample;
        properties.orientation = static_cast<uint16_t>(basic.orientation);
        properties.color_model = black                           ? ImageColorModel::kCMYK
                                 : basic.num_color_channels == 1 ? ImageColorModel::kGray
                                                                 : ImageColorModel::kRGB;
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
      case JXL_DEC_NEED_IMAGE_OUT_BUFFER: {
        const uint32_t components = format.num_channels + (black ? 1 : 0);
        if (!rows->allocate(basic.xsize, basic.ysize, components, bits_of(format.data_type),
                            format.data_type == JXL_TYPE_FLOAT, RowsStart::kWrittenByDecoder))
          return false;
        const bool out_set = black ? set_cmyk_out(*jxl, decoder.get(), format, *black, *rows, cmyk)
                                   : set_image_out(*jxl, decoder.get(), format, *rows);
        if (!out_set) return false;
        break;
      }
      case JXL_DEC_FULL_IMAGE:
        if (black) put_cmyk_rows(cmyk, format, *rows);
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
