/*
 * Loads the Exiv2 module at run time and looks up its one entry point. exiv2_library does this on
 * its first call through open_exiv2_module and hands out a pointer into its own static, which
 * callers must not free.
 */
#include "platform/codec/exiv2_library.h"

#include <cstdio>
#include <filesystem>
#include <optional>

#include "platform/codec/quillmark_module.h"
#include "platform/codec/shared_library.h"

namespace {

constexpr const char* kExiv2ModuleName = "libquillmark_exiv2.so";

bool find_exiv2_entries(const SharedLibraryEntries& library, Exiv2Library& entries) {
  return library.find("quillmark_exiv2_read_metadata", &entries.read_metadata);
}

std::optional<Exiv2Library> open_exiv2_module() {
  const std::filesystem::path path = quillmark_module_path(kExiv2ModuleName, OR_BUILT_EXIV2_MODULE);
  std::optional<Exiv2Library> library =
      open_shared_library<Exiv2Library>(path.c_str(), find_exiv2_entries);
  if (!library)
    std::fprintf(stderr,
                 "quillmark: the metadata of standard images cannot be read: %s does not load\n",
                 path.c_str());
  return library;
}

}  // namespace

const Exiv2Library* exiv2_library() {
  // A failed load is kept as an empty optional, so neither the attempt nor the message is
  // repeated.
  static const std::optional<Exiv2Library> library = open_exiv2_module();
  return library ? &*library : nullptr;
}
