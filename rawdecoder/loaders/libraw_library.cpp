#include "rawdecoder/loaders/libraw_library.h"

#include <dlfcn.h>

#include <optional>

namespace {

#define OR_STRINGIFY_VALUE(x) OR_STRINGIFY(x)
#define OR_STRINGIFY(x) #x
// The soname of the version the handle's layout was compiled against.
constexpr const char* kLibRawSoname = "libraw.so." OR_STRINGIFY_VALUE(LIBRAW_SHLIB_CURRENT);
#undef OR_STRINGIFY_VALUE
#undef OR_STRINGIFY

template <typename Function>
bool find_entry(void* library, const char* name, Function* into) {
  *into = reinterpret_cast<Function>(dlsym(library, name));
  return *into != nullptr;
}

std::optional<LibRawLibrary> open_libraw() {
  // Kept open for the process: handles made through it live as long.
  void* library = dlopen(kLibRawSoname, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return std::nullopt;
  LibRawLibrary entries{};
  if (find_entry(library, "libraw_init", &entries.init) &&
      find_entry(library, "libraw_close", &entries.close) &&
      find_entry(library, "libraw_open_file", &entries.open_file) &&
      find_entry(library, "libraw_open_buffer", &entries.open_buffer) &&
      find_entry(library, "libraw_unpack", &entries.unpack) &&
      find_entry(library, "libraw_recycle", &entries.recycle) &&
      find_entry(library, "libraw_recycle_datastream", &entries.recycle_datastream) &&
      find_entry(library, "libraw_set_progress_handler", &entries.set_progress_handler)) {
    return entries;
  }
  dlclose(library);
  return std::nullopt;
}

}  // namespace

const LibRawLibrary* libraw_library() {
  static const std::optional<LibRawLibrary> library = open_libraw();
  return library ? &*library : nullptr;
}
