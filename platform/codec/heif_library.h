#pragma once

#include <libheif/heif.h>

#include <memory>

// libheif's entry points the HEIF reader and the HEIC encoder call, with the types of the header
// built against.
struct HeifLibrary {
  decltype(&heif_context_alloc) context_alloc;
  decltype(&heif_context_free) context_free;
  decltype(&heif_context_read_from_memory_without_copy) context_read_from_memory_without_copy;
  decltype(&heif_context_set_maximum_image_size_limit) context_set_maximum_image_size_limit;
  decltype(&heif_context_get_primary_image_handle) context_get_primary_image_handle;
  decltype(&heif_context_get_encoder_for_format) context_get_encoder_for_format;
  decltype(&heif_context_encode_image) context_encode_image;
  decltype(&heif_context_add_exif_metadata) context_add_exif_metadata;
  decltype(&heif_context_add_XMP_metadata) context_add_xmp_metadata;
  decltype(&heif_context_write) context_write;
  decltype(&heif_image_handle_release) image_handle_release;
  decltype(&heif_image_handle_get_width) image_handle_get_width;
  decltype(&heif_image_handle_get_height) image_handle_get_height;
  decltype(&heif_image_handle_get_luma_bits_per_pixel) image_handle_get_luma_bits_per_pixel;
  decltype(&heif_image_handle_get_raw_color_profile_size) image_handle_get_raw_color_profile_size;
  decltype(&heif_image_handle_get_raw_color_profile) image_handle_get_raw_color_profile;
  decltype(&heif_image_handle_get_nclx_color_profile) image_handle_get_nclx_color_profile;
  decltype(&heif_nclx_color_profile_free) nclx_color_profile_free;
  decltype(&heif_image_handle_get_number_of_thumbnails) image_handle_get_number_of_thumbnails;
  decltype(&heif_image_handle_get_list_of_thumbnail_IDs) image_handle_get_list_of_thumbnail_ids;
  decltype(&heif_image_handle_get_thumbnail) image_handle_get_thumbnail;
  decltype(&heif_decode_image) decode_image;
  decltype(&heif_image_create) image_create;
  decltype(&heif_image_release) image_release;
  decltype(&heif_image_add_plane) image_add_plane;
  decltype(&heif_image_get_width) image_get_width;
  decltype(&heif_image_get_height) image_get_height;
  decltype(&heif_image_get_plane) image_get_plane;
  decltype(&heif_image_get_plane_readonly) image_get_plane_readonly;
  decltype(&heif_image_get_bits_per_pixel_range) image_get_bits_per_pixel_range;
  decltype(&heif_image_set_raw_color_profile) image_set_raw_color_profile;
  decltype(&heif_encoder_set_lossy_quality) encoder_set_lossy_quality;
  decltype(&heif_encoder_release) encoder_release;
};

// Opened by the first HEIF file read or written (libheif and its codecs cost every start of the
// program otherwise). Null when the library of the header's version is not installed or lacks an
// entry point.
const HeifLibrary* heif_library();

// Owners of what the library hands out; only ever given objects it made.
struct HeifContextFree {
  void operator()(heif_context* context) const noexcept { heif_library()->context_free(context); }
};
struct HeifHandleRelease {
  void operator()(heif_image_handle* handle) const noexcept {
    heif_library()->image_handle_release(handle);
  }
};
struct HeifImageRelease {
  void operator()(heif_image* image) const noexcept { heif_library()->image_release(image); }
};
struct HeifEncoderRelease {
  void operator()(heif_encoder* encoder) const noexcept {
    heif_library()->encoder_release(encoder);
  }
};
using HeifContextOwner = std::unique_ptr<heif_context, HeifContextFree>;
using HeifHandleOwner = std::unique_ptr<heif_image_handle, HeifHandleRelease>;
using HeifImageOwner = std::unique_ptr<heif_image, HeifImageRelease>;
using HeifEncoderOwner = std::unique_ptr<heif_encoder, HeifEncoderRelease>;

// An empty context; null when libheif cannot be opened.
HeifContextOwner make_heif_context();
