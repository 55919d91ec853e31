/*
 * Loads libheif at run time and fills one table with the functions for reading and encoding. The
 * first call of heif_library() opens the library and looks up the names, context functions first,
 * then those for images and encoders; later calls return the same table. The owners declared in
 * the header release their objects through that table too, so an object can exist only after a
 * successful opening. make_heif_context() is the usual start and passes a failed opening on as a
 * null owner.
 */
#include "platform/codec/heif_library.h"

#include <libheif/heif_version.h>

#include <optional>

#include "platform/codec/shared_library.h"

namespace {

// The soname of the version the table's types were compiled against.
static_assert((LIBHEIF_NUMERIC_VERSION >> 24) == 1,
              "libheif's soname changed with its major version: update the name below");
// The major version sits in the top byte of the numeric version, hence the shift by 24 above. The
// soname and the asserted number must change together, or the table's function types may not fit
// the library that is opened.
constexpr const char* kHeifSoname = "libheif.so.1";

// Each lookup writes its address straight into the table, and the chain ends at the first name not
// found. After false the table is only partly filled and must not be used.
bool find_context_entries(const SharedLibraryEntries& library, HeifLibrary& entries) {
  return library.find("heif_context_alloc", &entries.context_alloc) &&
         library.find("heif_context_free", &entries.context_free) &&
         library.find("heif_context_read_from_memory_without_copy",
                      &entries.context_read_from_memory_without_copy) &&
         library.find("heif_context_set_maximum_image_size_limit",
                      &entries.context_set_maximum_image_size_limit) &&
         library.find("heif_context_get_primary_image_handle",
                      &entries.context_get_primary_image_handle) &&
         library.find("heif_context_get_encoder_for_format",
                      &entries.context_get_encoder_for_format) &&
         library.find("heif_context_encode_image", &entries.context_encode_image) &&
         library.find("heif_context_add_exif_metadata", &entries.context_add_exif_metadata) &&
         library.find("heif_context_add_XMP_metadata", &entries.context_add_xmp_metadata) &&
         library.find("heif_context_write", &entries.context_write);
}

// The release functions are as necessary as the rest: the owners' deleters call them through this
// table without checking the pointer. An entry added to HeifLibrary needs its lookup here or in
// the function above, or it stays unset.
bool find_image_entries(const SharedLibraryEntries& library, HeifLibrary& entries) {
  return library.find("heif_image_handle_release", &entries.image_handle_release) &&
         library.find("heif_image_handle_get_width", &entries.image_handle_get_width) &&
         library.find("heif_image_handle_get_height", &entries.image_handle_get_height) &&
         library.find("heif_image_handle_get_luma_bits_per_pixel",
                      &entries.image_handle_get_luma_bits_per_pixel) &&
         library.find("heif_image_handle_get_raw_color_profile_size",
                      &entries.image_handle_get_raw_color_profile_size) &&
         library.find("heif_image_handle_get_raw_color_profile",
                      &entries.image_handle_get_raw_color_profile) &&
         library.find("heif_image_handle_get_nclx_color_profile",
                      &entries.image_handle_get_nclx_color_profile) &&
         library.find("heif_nclx_color_profile_free", &entries.nclx_color_profile_free) &&
         library.find("heif_image_handle_get_number_of_thumbnails",
                      &entries.image_handle_get_number_of_thumbnails) &&
         library.find("heif_image_handle_get_list_of_thumbnail_IDs",
                      &entries.image_handle_get_list_of_thumbnail_ids) &&
         library.find("heif_image_handle_get_thumbnail", &entries.image_handle_get_thumbnail) &&
         library.find("heif_decode_image", &entries.decode_image) &&
         library.find("heif_image_create", &entries.image_create) &&
         library.find("heif_image_release", &entries.image_release) &&
         library.find("heif_image_add_plane", &entries.image_add_plane) &&
         library.find("heif_image_get_width", &entries.image_get_width) &&
         library.find("heif_image_get_height", &entries.image_get_height) &&
         library.find("heif_image_get_plane", &entries.image_get_plane) &&
         library.find("heif_image_get_plane_readonly", &entries.image_get_plane_readonly) &&
         library.find("heif_image_get_bits_per_pixel_range",
                      &entries.image_get_bits_per_pixel_range) &&
         library.find("heif_image_set_raw_color_profile", &entries.image_set_raw_color_profile) &&
         library.find("heif_encoder_set_lossy_quality", &entries.encoder_set_lossy_quality) &&
         library.find("heif_encoder_release", &entries.encoder_release);
}

// One missing name in either group fails the whole table, so callers check the table once and not
// each function.
bool find_heif_entries(const SharedLibraryEntries& library, HeifLibrary& entries) {
  return find_context_entries(library, entries) && find_image_entries(library, entries);
}

}  // namespace

const HeifLibrary* heif_library() {
  // The static is initialised once, and threads arriving meanwhile wait for it. A failure is kept
  // as well: a library installed while the program runs is not picked up until the next start.
  static const std::optional<HeifLibrary> library =
      open_shared_library<HeifLibrary>(kHeifSoname, find_heif_entries);
  // Points into the static, so the table stays valid for the rest of the run and nobody frees it.
  return library ? &*library : nullptr;
}

// With no library the owner holds null, and unique_ptr does not call its deleter for null, so the
// deleter never dereferences a null table.
HeifContextOwner make_heif_context() {
  const HeifLibrary* heif = heif_library();
  return HeifContextOwner(heif != nullptr ? heif->context_alloc() : nullptr);
}
