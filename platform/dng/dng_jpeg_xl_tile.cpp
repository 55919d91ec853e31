/*
 * Decodes one JPEG XL tile into a pixel buffer. The decoder runs as a loop of events: the header
 * is checked against the tile, then an output vector is supplied, then the finished frame is
 * noted, until the decoder reports success. Only after that are the rows copied to `out` and
 * integer samples scaled back to their stored depth. Any other status, or a failed call, ends in
 * an exception.
 */
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/codec/jxl_library.h"
#include "platform/dng/dng_errors.h"
#include "platform/dng/dng_tag_types.h"
#include "platform/dng/dng_tile_decoders.h"

namespace {

JxlDataType output_type(uint32_t pixel_type) {
  switch (pixel_type) {
    case ttByte:
      return JXL_TYPE_UINT8;
    case ttShort:
      return JXL_TYPE_UINT16;
    case ttFloat:
      return JXL_TYPE_FLOAT;
    default:
      ThrowBadFormat("JPEG XL pixel type");
  }
}

// The decoder widens integer samples of fewer bits to the whole output range; take them back
// to the depth the codestream stores.
template <class T>
void narrow_to_depth(T* samples, uint64_t count, uint32_t bits, double full) {
  // With 10 bits in 16-bit output, top is 1023 and full 65535: a sample of 65535 becomes 1023, and
  // 32768 becomes 511.51, rounded to 512.
  const double top = std::ldexp(1.0, static_cast<int>(bits)) - 1.0;
  // A depth of 0 gives nothing to scale by, and a depth that fills the type needs no change.
  if (bits == 0 || top >= full) return;
  for (uint64_t i = 0; i < count; ++i) {
    samples[i] = static_cast<T>(std::floor(samples[i] * top / full + 0.5));
  }
}

}  // namespace

void DecodeJpegXLTile(std::span<const uint8_t> data, const dng_tile_spec& spec,
                      dng_pixel_buffer& out) {
  const JxlLibrary* jxl = jxl_library();
  if (jxl == nullptr) ThrowBadFormat("JPEG XL library not installed");
  JxlDecoderOwner decoder = make_jxl_decoder();
  if (!decoder) ThrowMemoryFull();
  JxlDecoder* dec = decoder.get();
  // Keeping the orientation stops the decoder from turning the pixels, so rows and columns stay as
  // coded.
  if (jxl->decoder_subscribe_events(dec, JXL_DEC_BASIC_INFO | JXL_DEC_FULL_IMAGE) !=
          JXL_DEC_SUCCESS ||
      jxl->decoder_set_keep_orientation(dec, JXL_TRUE) != JXL_DEC_SUCCESS ||
      jxl->decoder_set_input(dec, data.data(), data.size()) != JXL_DEC_SUCCESS) {
    ThrowBadFormat("JPEG XL decoder set-up");
  }
  // No more bytes will follow, so a truncated tile ends in the error branch below instead of
  // waiting for input.
  jxl->decoder_close_input(dec);

  // The last field, an alignment of 0, packs the rows without padding, which the row offsets in
  // the copy loop depend on.
  const JxlPixelFormat format{spec.planes, output_type(out.fPixelType), JXL_NATIVE_ENDIAN, 0};
  JxlBasicInfo info{};
  std::vector<uint8_t> pixels;
  bool have_image = false;
  for (;;) {
    const JxlDecoderStatus status = jxl->decoder_process_input(dec);
    if (status == JXL_DEC_BASIC_INFO) {
      if (jxl->decoder_get_basic_info(dec, &info) != JXL_DEC_SUCCESS)
        ThrowBadFormat("JPEG XL header");
      // One frame per tile, of the tile's size (a last strip may be coded at full length).
      if (info.xsize != spec.cols || info.ysize < spec.rows || info.ysize > spec.fullRows ||
          info.num_color_channels != spec.planes) {
        ThrowBadFormat("JPEG XL frame does not fit the tile");
      }
    } else if (status == JXL_DEC_NEED_IMAGE_OUT_BUFFER) {
      size_t size = 0;
      if (jxl->decoder_image_out_buffer_size(dec, &format, &size) != JXL_DEC_SUCCESS) {
        ThrowBadFormat("JPEG XL output");
      }
      // The decoder writes into this memory during later calls, so the vector must not be resized
      // or freed before the loop ends.
      pixels.resize(size);
      if (jxl->decoder_set_image_out_buffer(dec, &format, pixels.data(), size) != JXL_DEC_SUCCESS) {
        ThrowBadFormat("JPEG XL output");
      }
    } else if (status == JXL_DEC_FULL_IMAGE) {
      have_image = true;
    } else if (status == JXL_DEC_SUCCESS) {
      break;
    } else {
      ThrowBadFormat("JPEG XL data");
    }
  }
  const uint64_t row_samples = uint64_t{spec.cols} * spec.planes;
  const uint64_t row_bytes = row_samples * out.fPixelSize;
  // Success can come without a full image. A frame with more rows than the tile is accepted and
  // its surplus rows are dropped.
  if (!have_image || pixels.size() < row_bytes * spec.rows) ThrowBadFormat("JPEG XL data");
  for (uint32_t r = 0; r < spec.rows; ++r) {
    void* dst = out.DirtyPixel(out.fArea.t + static_cast<int32_t>(r), out.fArea.l, out.fPlane);
    // Whole rows are copied, so `out` must be interleaved without gaps and cover at least
    // spec.cols by spec.rows.
    std::memcpy(dst, pixels.data() + r * row_bytes, row_bytes);
    // Float samples are left as decoded.
    if (out.fPixelType == ttShort) {
      narrow_to_depth(static_cast<uint16_t*>(dst), row_samples, info.bits_per_sample, 65535.0);
    } else if (out.fPixelType == ttByte) {
      narrow_to_depth(static_cast<uint8_t*>(dst), row_samples, info.bits_per_sample, 255.0);
    }
  }
}
