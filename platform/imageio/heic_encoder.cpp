/*
 * Turns an image buffer into a HEIC file in memory through libheif. The input is checked first,
 * then its rows are converted into an 8-bit RGB libheif image, which an HEVC encoder compresses
 * into a context. The colour profile goes on the image before encoding, while EXIF and XMP attach
 * to the handle that encoding returns, so the order of the steps matters. The finished context is
 * written last, through a callback that appends to the caller's vector.
 */
#include "platform/imageio/heic_encoder.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "platform/codec/heif_library.h"
#include "platform/imageio/heif_exif_item.h"

namespace {

bool ok(const heif_error& error) { return error.code == heif_error_Ok; }

// `userdata` is the output vector given to context_write. Running out of memory becomes an error
// code here, as an exception must not unwind through the library that makes the call.
heif_error append_bytes(heif_context*, const void* data, size_t size, void* userdata) {
  auto* out = static_cast<std::vector<uint8_t>*>(userdata);
  try {
    const auto* bytes = static_cast<const uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
  } catch (const std::bad_alloc&) {
    return {heif_error_Memory_allocation_error, heif_suberror_Unspecified, "out of memory"};
  }
  return {heif_error_Ok, heif_suberror_Unspecified, "ok"};
}

// Null when libheif refuses a step. The narrowing to int relies on encode_heic having checked both
// sides against kHeicMaxSide.
HeifImageOwner interleaved_image(const ImageBuffer& pixels, int bits_per_pixel) {
  const HeifLibrary* heif = heif_library();
  heif_image* made = nullptr;
  const int width = static_cast<int>(pixels.width);
  const int height = static_cast<int>(pixels.height);
  if (!ok(heif->image_create(width, height, heif_colorspace_RGB, heif_chroma_interleaved_RGB,
                             &made))) {
    return nullptr;
  }
  HeifImageOwner image(made);
  if (!ok(heif->image_add_plane(image.get(), heif_channel_interleaved, width, height, 8))) {
    return nullptr;
  }
  int stride = 0;
  uint8_t* plane = heif->image_get_plane(image.get(), heif_channel_interleaved, &stride);
  // Rows may be padded, so each starts at a multiple of the stride: at width 5 a row fills 15
  // bytes, and with a stride of 16 row 2 starts at byte 32.
  if (plane == nullptr || stride < width * 3) return nullptr;
  for (int64_t y = 0; y < pixels.height; ++y) {
    image_row_rgb8(pixels, bits_per_pixel, y, plane + y * stride);
  }
  return image;
}

}  // namespace

int heic_encoder_quality(float quality) {
  // Written as a negation so that NaN also gives 0; above 1 is held to 100, and 0.126 rounds to
  // 13.
  if (!(quality > 0)) return 0;
  return static_cast<int>(std::lround(std::min(quality, 1.0f) * 100));
}

EncodeStatus encode_heic(const ImageBuffer& pixels, int bits_per_pixel, float quality,
                         std::span<const uint8_t> icc, std::span<const uint8_t> exif,
                         std::span<const uint8_t> xmp, std::vector<uint8_t>* out) {
  out->clear();
  // The metadata calls below take their sizes as int.
  constexpr auto kMaxBlock = static_cast<size_t>(std::numeric_limits<int>::max());
  if (!encodable_image(pixels, bits_per_pixel) || pixels.width > kHeicMaxSide ||
      pixels.height > kHeicMaxSide || exif.size() > kMaxBlock || xmp.size() > kMaxBlock ||
      (!exif.empty() && !image_source_formats::starts_with_tiff_header(exif))) {
    return kEncodeBadImage;
  }
  HeifContextOwner context = make_heif_context();
  if (!context) return kEncodeFailed;
  const HeifLibrary* heif = heif_library();
  heif_encoder* made_encoder = nullptr;
  if (!ok(heif->context_get_encoder_for_format(context.get(), heif_compression_HEVC,
                                               &made_encoder))) {
    return kEncodeFailed;
  }
  HeifEncoderOwner encoder(made_encoder);
  if (!ok(heif->encoder_set_lossy_quality(encoder.get(), heic_encoder_quality(quality)))) {
    return kEncodeFailed;
  }
  HeifImageOwner image;
  try {
    image = interleaved_image(pixels, bits_per_pixel);
  } catch (const std::bad_alloc&) {
    return kEncodeFailed;
  }
  if (!image) return kEncodeFailed;
  if (!icc.empty() &&
      !ok(heif->image_set_raw_color_profile(image.get(), "prof", icc.data(), icc.size()))) {
    return kEncodeFailed;
  }
  heif_image_handle* made_handle = nullptr;
  if (!ok(heif->context_encode_image(context.get(), image.get(), encoder.get(), nullptr,
                                     &made_handle))) {
    return kEncodeFailed;
  }
  HeifHandleOwner handle(made_handle);
  // libheif stores the block behind the item's offset field.
  if (!exif.empty() && !ok(heif->context_add_exif_metadata(context.get(), handle.get(), exif.data(),
                                                           static_cast<int>(exif.size())))) {
    return kEncodeFailed;
  }
  if (!xmp.empty() && !ok(heif->context_add_xmp_metadata(context.get(), handle.get(), xmp.data(),
                                                         static_cast<int>(xmp.size())))) {
    return kEncodeFailed;
  }
  heif_writer writer{};
  writer.writer_api_version = 1;
  writer.write = append_bytes;
  if (!ok(heif->context_write(context.get(), &writer, out))) {
    // The callback may have appended part of the file before the failure.
    out->clear();
    return kEncodeFailed;
  }
  return kEncodeOk;
}
