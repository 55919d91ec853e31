#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "platform/codec/heif_library.h"
#include "platform/imageio/decoded_rows.h"
#include "platform/imageio/heif_colour.h"
#include "platform/imageio/heif_exif_item.h"
#include "platform/imageio/heif_frame_check.h"
#include "platform/imageio/heif_item_kinds.h"
#include "platform/imageio/heif_jpeg_item.h"
#include "platform/imageio/heif_meta_boxes.h"
#include "platform/imageio/heif_uncompressed_item.h"
#include "platform/imageio/image_source_formats.h"

namespace image_source_formats {
namespace {

constexpr uint32_t kRgbaComponents = 4;
// libheif turns, mirrors and crops the pixels by the item's own transforms, which alone orient a
// HEIF picture (its EXIF Orientation only tells what they did): they come upright.
constexpr uint16_t kUpright = 1;
// Deeper samples come 16 bits each in the host's order.
constexpr heif_chroma kDeepRgba = std::endian::native == std::endian::little
                                      ? heif_chroma_interleaved_RRGGBBAA_LE
                                      : heif_chroma_interleaved_RRGGBBAA_BE;
// libheif refuses a frame of more than 32768 pixels a side before telling its size; the pixel
// limit and the memory budget refuse large frames here, with their own reason, before decoding.
constexpr int kHeifSideLimit = std::numeric_limits<int>::max();

// A failure that says nothing of the file: libheif lacks the feature or the memory.
bool beyond_the_library(const heif_error& error) {
  return error.code == heif_error_Unsupported_feature ||
         error.code == heif_error_Unsupported_filetype ||
         (error.code == heif_error_Memory_allocation_error &&
          error.subcode != heif_suberror_Security_limit_exceeded);
}

// What libheif's failure tells of the file: a cut when its boxes or its items' extents run past
// the file's end or its data end early; the form, where its boxes name one libheif does not decode
// (it reads items of codings it lacks as missing); damage otherwise. The boxes give the bytes the
// file needs, where they tell it.
void note_failure(std::span<const uint8_t> bytes, const heif_error& error,
                  ImageSourceProperties& seen) {
  const HeifNeed need = heif_needed_bytes(bytes, std::nullopt);
  if (need.bytes > bytes.size() || error.subcode == heif_suberror_End_of_data) {
    seen.truncated = true;
    seen.needed_bytes = need.bytes > bytes.size() ? need.bytes : 0;
    seen.needed_at_least = need.bytes > bytes.size() && need.at_least;
  } else if (const char* form = heif_undecoded_form(bytes, HeifItemsTold::kEveryItem)) {
    refuse_undecoded_form(seen, form);
  } else if (!beyond_the_library(error)) {
    seen.defect = ImageSourceDefect::kUnreadableData;
  }
}

// The primary image, which need not be the file's first: both the properties and the pixels
// are its own. Null when libheif cannot be opened or the file does not read, which `seen` then
// tells.
HeifHandleOwner primary_image(std::span<const uint8_t> bytes, ImageSourceProperties& seen) {
  HeifContextOwner context = make_heif_context();
  if (!context) return nullptr;
  const HeifLibrary* heif = heif_library();
  heif->context_set_maximum_image_size_limit(context.get(), kHeifSideLimit);
  heif_error error = heif->context_read_from_memory_without_copy(context.get(), bytes.data(),
                                                                 bytes.size(), nullptr);
  heif_image_handle* handle = nullptr;
  if (error.code == heif_error_Ok)
    error = heif->context_get_primary_image_handle(context.get(), &handle);
  if (error.code != heif_error_Ok) {
    note_failure(bytes, error, seen);
    return nullptr;
  }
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

// The primary image's properties into `seen`; false, marked as damage, when it declares no size
// or depth, and marked by its form when its items' coding, derivation or colour matrix is one
// libheif does not decode to the picture it stands for. A frame its coded picture or its grid's
// tiles do not fill exactly is marked too.
bool read_properties(std::span<const uint8_t> bytes, heif_image_handle* handle,
                     ImageSourceProperties& seen) {
  const char* form = heif_undecoded_form(bytes, HeifItemsTold::kPrimaryPicture);
  if (form == nullptr) form = heif_unconverted_matrix_form(bytes);
  if (form != nullptr) {
    refuse_undecoded_form(seen, form);
    return false;
  }
  const HeifLibrary* heif = heif_library();
  const int width = heif->image_handle_get_width(handle);
  const int height = heif->image_handle_get_height(handle);
  const int depth = heif->image_handle_get_luma_bits_per_pixel(handle);
  if (width <= 0 || height <= 0 || depth <= 0) {
    seen.defect = ImageSourceDefect::kUnreadableData;
    return false;
  }
  seen.type = ImageSourceType::kHEIF;
  seen.width = static_cast<uint32_t>(width);
  seen.height = static_cast<uint32_t>(height);
  seen.depth = static_cast<uint32_t>(depth);
  seen.color_model = ImageColorModel::kRGB;
  seen.orientation = kUpright;
  seen.icc = embedded_profile(handle);
  if (seen.icc.empty()) seen.icc = heif_colour_profile(heif_colour_of(handle));
  if (const ImageSourceDefect frame = heif_frame_defect(bytes); frame != ImageSourceDefect::kNone)
    seen.defect = frame;
  return true;
}

// The smallest thumbnail the file stores for the primary image that still holds `end`; null
// when it stores none as large.
HeifHandleOwner stored_thumbnail(heif_image_handle* primary, ImageSize end) {
  const HeifLibrary* heif = heif_library();
  const int count = heif->image_handle_get_number_of_thumbnails(primary);
  if (count <= 0) return nullptr;
  std::vector<heif_item_id> ids(static_cast<size_t>(count));
  const int listed = heif->image_handle_get_list_of_thumbnail_ids(primary, ids.data(), count);
  HeifHandleOwner smallest;
  for (int i = 0; i < std::min(listed, count); ++i) {
    heif_image_handle* found = nullptr;
    if (heif->image_handle_get_thumbnail(primary, ids[static_cast<size_t>(i)], &found).code !=
        heif_error_Ok)
      continue;
    HeifHandleOwner thumbnail(found);
    const int width = heif->image_handle_get_width(found);
    const int height = heif->image_handle_get_height(found);
    if (width < 0 || height < 0 || static_cast<uint32_t>(width) < end.width ||
        static_cast<uint32_t>(height) < end.height)
      continue;
    if (!smallest || width < heif->image_handle_get_width(smallest.get()))
      smallest = std::move(thumbnail);
  }
  return smallest;
}

// libheif decodes what the coded data make: a frame of another size than its header declares
// is not the frame the properties told. A picture short of the frame in either direction cannot
// fill it.
ImageSourceDefect decoded_size_defect(ImageSize decoded, ImageSize declared) {
  if (decoded.width < declared.width || decoded.height < declared.height)
    return ImageSourceDefect::kFrameBeyondItsData;
  if (decoded.width > declared.width || decoded.height > declared.height)
    return ImageSourceDefect::kFrameSmallerThanItsPicture;
  return ImageSourceDefect::kNone;
}

}  // namespace

std::optional<ImageSourceProperties> heif_properties(const SourceFile& file,
                                                     ImageSourceProperties& seen) {
  seen.exif = heif_exif_block(file.bytes);
  if (const std::optional<HeifJpegItem> jpeg = heif_jpeg_item(file.bytes))
    return heif_jpeg_item_properties(file.bytes, *jpeg, seen);
  if (const std::optional<HeifUncompressedItem> plain = heif_uncompressed_item(file.bytes))
    return heif_uncompressed_item_properties(file.bytes, *plain, seen);
  HeifHandleOwner handle = primary_image(file.bytes, seen);
  if (!handle || !read_properties(file.bytes, handle.get(), seen)) return std::nullopt;
  return seen;
}

// The primary image as RGBA in the form heif_sample_form gives for its depth and colour; a
// reduced one from the file's stored thumbnail when it has one large enough. A frame of too many
// pixels, or one its tiles leave gaps in, is not decoded.
std::optional<DecodedImage> heif_decode(const SourceFile& file, ImageSourceProperties& seen,
                                        uint32_t max_long_side) {
  if (const std::optional<HeifJpegItem> jpeg = heif_jpeg_item(file.bytes))
    return heif_jpeg_item_decode(file.bytes, *jpeg, seen, max_long_side);
  if (const std::optional<HeifUncompressedItem> plain = heif_uncompressed_item(file.bytes))
    return heif_uncompressed_item_decode(file.bytes, *plain, seen, max_long_side);
  HeifHandleOwner handle = primary_image(file.bytes, seen);
  if (!handle || !read_properties(file.bytes, handle.get(), seen) ||
      seen.defect != ImageSourceDefect::kNone || !frame_pixels_read(seen.width, seen.height))
    return std::nullopt;
  const HeifLibrary* heif = heif_library();
  DecodedImage image;
  DecodedRows rows(image, max_long_side);
  const ImageSize frame{seen.width, seen.height};
  HeifHandleOwner thumbnail;
  if (rows.reduces())
    thumbnail = stored_thumbnail(handle.get(), rows.end_size(frame.width, frame.height));
  heif_image_handle* decoding = thumbnail ? thumbnail.get() : handle.get();
  // An embedded profile describes the samples as they are; the description is read otherwise.
  HeifColour colour;
  if (embedded_profile(handle.get()).empty()) colour = heif_colour_of(handle.get());
  const HeifSampleForm form = heif_sample_form(colour, seen.depth);
  const bool deep = form.bits_per_component > 8 &&
                    heif->image_handle_get_luma_bits_per_pixel(decoding) > 8;
  heif_image* decoded = nullptr;
  const heif_error error = heif->decode_image(decoding, &decoded, heif_colorspace_RGB,
                                              deep ? kDeepRgba : heif_chroma_interleaved_RGBA,
                                              nullptr);
  if (error.code != heif_error_Ok) {
    note_failure(file.bytes, error, seen);
    return std::nullopt;
  }
  HeifImageOwner owned(decoded);
  const int width = heif->image_get_width(decoded, heif_channel_interleaved);
  const int height = heif->image_get_height(decoded, heif_channel_interleaved);
  const int range = heif->image_get_bits_per_pixel_range(decoded, heif_channel_interleaved);
  int stride = 0;
  const uint8_t* plane = heif->image_get_plane_readonly(decoded, heif_channel_interleaved, &stride);
  if (plane == nullptr || width <= 0 || height <= 0 || range <= 0 || range > 16 ||
      (range > 8) != deep)
    return std::nullopt;
  const ImageSize delivered{static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
  if (!thumbnail) seen.defect = decoded_size_defect(delivered, frame);
  if (seen.defect != ImageSourceDefect::kNone) return std::nullopt;
  const uint64_t decoded_row_bytes = delivered.width * uint64_t{kRgbaComponents} * (deep ? 2 : 1);
  // A thumbnail is checked at its frame's size.
  if (!rows.allocate_delivered(frame.width, frame.height, kRgbaComponents, form.bits_per_component,
                               form.floating, RowsStart::kWrittenByDecoder, delivered) ||
      static_cast<uint64_t>(stride) < decoded_row_bytes)
    return std::nullopt;
  for (uint64_t y = 0; y < rows.height(); ++y)
    if (rows.keeps(y))
      heif_hand_over_row(colour, form, plane + y * static_cast<uint64_t>(stride),
                         static_cast<uint32_t>(range), rows.width(), rows.row(y));
  rows.finish();
  image.color_model = ImageColorModel::kRGB;
  image.icc = seen.icc;
  return image;
}

}  // namespace image_source_formats
