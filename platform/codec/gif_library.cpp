/*
 * Loads giflib at run time and fills a table of its decoding functions, so the program starts
 * without the library. Callers reach giflib through the one shared table and must check it for
 * null.
 */
#include "platform/codec/gif_library.h"

#include <optional>

#include "platform/codec/shared_library.h"

namespace {

// The soname of the version the table's types were compiled against.
static_assert(GIFLIB_MAJOR == 5, "giflib's soname changed with its major version: update below");
constexpr const char* kGifSoname = "libgif.so.7";

// Stops at the first missing name; a partly filled table counts as a failure.
bool find_gif_entries(const SharedLibraryEntries& library, GifLibrary& entries) {
  return library.find("DGifOpen", &entries.open) &&
         library.find("DGifCloseFile", &entries.close_file) &&
         library.find("DGifGetRecordType", &entries.get_record_type) &&
         library.find("DGifGetImageDesc", &entries.get_image_desc) &&
         library.find("DGifGetLine", &entries.get_line) &&
         library.find("DGifGetExtension", &entries.get_extension) &&
         library.find("DGifGetExtensionNext", &entries.get_extension_next) &&
         library.find("DGifExtensionToGCB", &entries.extension_to_gcb);
}

}  // namespace

const GifLibrary* gif_library() {
  // Initialised once, even with several threads calling; a failed opening is remembered and not
  // tried again.
  static const std::optional<GifLibrary> library =
      open_shared_library<GifLibrary>(kGifSoname, find_gif_entries);
  return library ? &*library : nullptr;
}
