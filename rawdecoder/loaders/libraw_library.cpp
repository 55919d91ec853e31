#include "rawdecoder/loaders/libraw_library.h"

#include <optional>

#include "platform/codec/shared_library.h"

namespace {

#define OR_STRINGIFY_VALUE(x) OR_STRINGIFY(x)
#define OR_STRINGIFY(x) #x
// The soname of the version the handle's layout was compiled against.
constexpr const char* kLibRawSoname = "libraw.so." OR_STRINGIFY_VALUE(LIBRAW_SHLIB_CURRENT);
#undef OR_STRINGIFY_VALUE
#undef OR_STRINGIFY

bool find_libraw_entries(const SharedLibraryEntries& library, LibRawLibrary& entries) {
  return library.find("libraw_init", &entries.init) &&
         library.find("libraw_close", &entries.close) &&
         library.find("libraw_open_file", &entries.open_file) &&
         library.find("libraw_open_buffer", &entries.open_buffer) &&
         library.find("libraw_unpack", &entries.unpack) &&
         library.find("libraw_recycle", &entries.recycle) &&
         library.find("libraw_recycle_datastream", &entries.recycle_datastream) &&
         library.find("libraw_set_progress_handler", &entries.set_progress_handler) &&
         library.find("libraw_set_dataerror_handler", &entries.set_dataerror_handler);
}

}  // namespace

const LibRawLibrary* libraw_library() {
  // Kept open for the process: handles made through it live as long.
  static const std::optional<LibRawLibrary> library =
      open_shared_library<LibRawLibrary>(kLibRawSoname, find_libraw_entries);
  return library ? &*library : nullptr;
}
