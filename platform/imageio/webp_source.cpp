// WebP over libwebp, as 8-bit RGBA. This reader walks the RIFF chunks itself for the profile,
// the EXIF block and an animation's first frame (decoded from its bitstream and placed on the
// canvas; its alpha chunk is not read).
#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/codec/byte_reader.h"
#include "platform/codec/webp_library.h"
#include "platform/imageio/decoded_rows.h"
#include "platform/imageio/image_source_formats.h"

namespace image_source_formats {
namespace {

constexpr uint32_t kWebpComponents = 4;
constexpr uint64_t kRiffHeaderBytes = 12;
// The RIFF size field, which counts the bytes after it.
constexpr uint64_t kRiffSizeAt = 4, kRiffSizeEnd = 8;
constexpr uint64_t kChunkHeaderBytes = 8;
constexpr uint64_t kFrameHeaderBytes = 16;
constexpr uint64_t kCanvasHeaderBytes = 10;
constexpr uint8_t kAnimationFlag = 0x02;

struct WebpChunks {
  uint32_t canvas_width = 0, canvas_height = 0;  // from VP8X; 0 without it
  bool animated = false;                         // as VP8X flags it
  std::span<const uint8_t> icc, exif;
  std::span<const uint8_t> first_frame;  // an ANMF chunk's payload
  std::span<const uint8_t> still_frame;  // a still image's VP8 or VP8L chunk payload
};

uint32_t u24(ByteReader& in) {
  const uint32_t low = in.u16();
  return low | (uint32_t{in.u8()} << 16);
}

bool chunk_is(const char (&type)[4], const char* name) { return std::memcmp(type, name, 4) == 0; }

bool is_bitstream(const char (&type)[4]) {
  return chunk_is(type, "VP8 ") || chunk_is(type, "VP8L");
}

// Calls `take(type, payload)` for each chunk of `in`; false when a chunk overruns.
template <class Take>
bool walk_chunks(ByteReader in, Take take) {
  while (in.remaining() >= kChunkHeaderBytes) {
    char type[4];
    in.read_bytes(type, sizeof type);
    const uint32_t size = in.u32();
    ByteReader payload = in.sub_reader(size);
    if (size % 2 != 0 && in.remaining() > 0) in.skip(1);
    if (in.overrun()) return false;
    take(type, payload);
  }
  return true;
}

bool read_chunks(std::span<const uint8_t> bytes, WebpChunks& chunks) {
  ByteReader in(bytes.data(), bytes.size(), kByteOrderIntel);
  if (bytes.size() < kRiffHeaderBytes) return false;
  in.skip(kRiffHeaderBytes);
  return walk_chunks(in, [&chunks](const char(&type)[4], ByteReader payload) {
    if (chunk_is(type, "VP8X") && payload.remaining() >= kCanvasHeaderBytes) {
      chunks.animated = (payload.u8() & kAnimationFlag) != 0;
      payload.skip(3);
      chunks.canvas_width = u24(payload) + 1;
      chunks.canvas_height = u24(payload) + 1;
    } else if (chunk_is(type, "ICCP")) {
      chunks.icc = {payload.data(), payload.remaining()};
    } else if (chunk_is(type, "EXIF")) {
      chunks.exif = {payload.data(), payload.remaining()};
    } else if (chunk_is(type, "ANMF") && chunks.first_frame.empty()) {
      chunks.first_frame = {payload.data(), payload.remaining()};
    } else if (is_bitstream(type) && chunks.still_frame.empty()) {
      chunks.still_frame = {payload.data(), payload.remaining()};
    }
  });
}

bool decode_into(std::span<const uint8_t> bitstream, uint32_t width, uint32_t height, uint8_t* out,
                 uint64_t stride) {
  const WebpLibrary* webp = webp_library();
  const uint64_t size = stride * (height - 1) + uint64_t{width} * kWebpComponents;
  return webp->decode_rgba_into(bitstream.data(), bitstream.size(), out, size,
                                static_cast<int>(stride)) != nullptr;
}

// An animation's first frame, at its place on the canvas.
bool decode_first_frame(std::span<const uint8_t> frame, DecodedImage& image) {
  ByteReader in(frame.data(), frame.size(), kByteOrderIntel);
  const uint64_t x = uint64_t{u24(in)} * 2, y = uint64_t{u24(in)} * 2;
  const uint64_t width = uint64_t{u24(in)} + 1, height = uint64_t{u24(in)} + 1;
  in.skip(kFrameHeaderBytes - 12);
  if (in.overrun() || x + width > image.width || y + height > image.height) return false;
  std::span<const uint8_t> bitstream;
  if (!walk_chunks(in,
                   [&bitstream](const char(&type)[4], ByteReader payload) {
                     if (is_bitstream(type) && bitstream.empty())
                       bitstream = {payload.data(), payload.remaining()};
                   }) ||
      bitstream.empty())
    return false;
  WebPBitstreamFeatures features{};
  if (webp_features(bitstream.data(), bitstream.size(), &features) != VP8_STATUS_OK ||
      static_cast<uint64_t>(features.width) != width ||
      static_cast<uint64_t>(features.height) != height)
    return false;
  return decode_into(bitstream, static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                     image.pixels.data() + y * image.row_bytes + x * kWebpComponents,
                     image.row_bytes);
}

// A container that declares more bytes than the file holds was cut short.
void note_cut_container(std::span<const uint8_t> bytes, ImageSourceProperties& properties) {
  ByteReader in(bytes.data(), bytes.size(), kByteOrderIntel);
  in.skip(kRiffSizeAt);
  const uint64_t needed = uint64_t{in.u32()} + kRiffSizeEnd;
  if (in.overrun() || needed <= bytes.size()) return;
  properties.truncated = true;
  properties.needed_bytes = needed;
}

// False, noting damage: libwebp refuses a bitstream whose header it has read, or a frame that
// does not lie on its canvas.
bool bitstream_refused(ImageSourceProperties& properties) {
  properties.defect = ImageSourceDefect::kUnreadableData;
  return false;
}

// A still image decoded by libwebp straight to the reduced size.
bool decode_scaled(std::span<const uint8_t> bytes, ImageSourceProperties& properties,
                   DecodedRows& rows) {
  const WebpLibrary* webp = webp_library();
  const ImageSize end = rows.end_size(properties.width, properties.height);
  if (!rows.allocate_delivered(properties.width, properties.height, kWebpComponents, 8, false,
                               RowsStart::kWrittenByDecoder, end))
    return false;
  WebPDecoderConfig config;
  if (!webp->init_decoder_config_internal(&config, WEBP_DECODER_ABI_VERSION)) return false;
  std::vector<uint8_t> scaled(static_cast<size_t>(rows.row_bytes() * rows.height()));
  config.options.use_scaling = 1;
  config.options.scaled_width = static_cast<int>(end.width);
  config.options.scaled_height = static_cast<int>(end.height);
  config.output.colorspace = MODE_RGBA;
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = scaled.data();
  config.output.u.RGBA.stride = static_cast<int>(rows.row_bytes());
  config.output.u.RGBA.size = scaled.size();
  if (webp->decode(bytes.data(), bytes.size(), &config) != VP8_STATUS_OK)
    return bitstream_refused(properties);
  for (uint64_t y = 0; y < rows.height(); ++y)
    std::memcpy(rows.row(y), scaled.data() + y * rows.row_bytes(), rows.row_bytes());
  return true;
}

void set_properties(const WebpChunks& chunks, uint32_t width, uint32_t height,
                    ImageSourceProperties& properties) {
  properties.type = ImageSourceType::kWebP;
  properties.width = width;
  properties.height = height;
  properties.depth = 8;
  properties.color_model = ImageColorModel::kRGB;
  properties.icc.assign(chunks.icc.begin(), chunks.icc.end());
  properties.exif = exif_block(chunks.exif);
}

// A still image's VP8X canvas is its frame's size, and libwebp refuses one that is not: a larger
// canvas declares a picture its frame does not make, a smaller one contradicts it. False when
// the canvas is not what keeps the file from being read.
bool note_canvas_off_its_frame(const WebpChunks& chunks, ImageSourceProperties& properties) {
  WebPBitstreamFeatures frame{};
  if (chunks.canvas_width == 0 || chunks.animated || chunks.still_frame.empty() ||
      webp_features(chunks.still_frame.data(), chunks.still_frame.size(), &frame) !=
          VP8_STATUS_OK ||
      frame.width <= 0 || frame.height <= 0)
    return false;
  const auto frame_width = static_cast<uint32_t>(frame.width);
  const auto frame_height = static_cast<uint32_t>(frame.height);
  if (frame_width == chunks.canvas_width && frame_height == chunks.canvas_height) return false;
  set_properties(chunks, chunks.canvas_width, chunks.canvas_height, properties);
  properties.defect = chunks.canvas_width >= frame_width && chunks.canvas_height >= frame_height
                          ? ImageSourceDefect::kFrameBeyondItsData
                          : ImageSourceDefect::kUnreadableData;
  return true;
}

bool read_webp_file(std::span<const uint8_t> bytes, ImageSourceProperties& properties,
                    DecodedRows* rows) {
  WebpChunks chunks;
  WebPBitstreamFeatures features{};
  if (webp_library() == nullptr || !read_chunks(bytes, chunks)) return false;
  // Refused for its canvas, the file still opens for its properties. A header libwebp cannot
  // read is damage; a feature it lacks says nothing of the file.
  if (const VP8StatusCode status = webp_features(bytes.data(), bytes.size(), &features);
      status != VP8_STATUS_OK) {
    if (note_canvas_off_its_frame(chunks, properties)) return rows == nullptr;
    return status == VP8_STATUS_BITSTREAM_ERROR || status == VP8_STATUS_NOT_ENOUGH_DATA
               ? bitstream_refused(properties)
               : false;
  }
  if (features.width <= 0 || features.height <= 0) return bitstream_refused(properties);
  set_properties(chunks, static_cast<uint32_t>(features.width),
                 static_cast<uint32_t>(features.height), properties);
  if (rows == nullptr) return true;
  if (rows->reduces() && !features.has_animation) return decode_scaled(bytes, properties, *rows);
  // An animation's first frame is placed on the whole canvas, and reduced from there.
  DecodedImage canvas;
  DecodedImage* image = rows->whole() != nullptr ? rows->whole() : &canvas;
  if (!allocate_decoded_image(*image, properties.width, properties.height, kWebpComponents, 8,
                              false,
                              features.has_animation ? RowsStart::kZeroed
                                                     : RowsStart::kWrittenByDecoder))
    return false;
  const bool decoded = features.has_animation
                           ? decode_first_frame(chunks.first_frame, *image)
                           : decode_into(bytes, properties.width, properties.height,
                                         image->pixels.data(), image->row_bytes);
  if (!decoded) return bitstream_refused(properties);
  return image != &canvas || put_whole_image(canvas, *rows);
}

}  // namespace

bool read_webp(std::span<const uint8_t> bytes, ImageSourceProperties& properties,
               DecodedRows* rows) {
  if (read_webp_file(bytes, properties, rows)) return true;
  note_cut_container(bytes, properties);
  return false;
}

}  // namespace image_source_formats
