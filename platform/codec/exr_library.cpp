/*
 * Loads the OpenEXR module on the first call of exr_library and keeps the outcome, so later calls
 * just return the stored table or null. open_exr_module finds the path, binds the entry points and
 * reports a failure.
 */
#include "platform/codec/exr_library.h"

#include <cstdio>
#include <filesystem>
#include <optional>

#include "platform/codec/quillmark_module.h"
#include "platform/codec/shared_library.h"

namespace {

constexpr const char* kExrModuleName = "libquillmark_exr.so";

// All three entries must be found: a module that lacks one counts as not loaded, and its header
// reader is not offered alone.
bool find_exr_entries(const SharedLibraryEntries& library, ExrLibrary& entries) {
  return library.find("quillmark_exr_read_header", &entries.read_header) &&
         library.find("quillmark_exr_rgb_to_xyz", &entries.rgb_to_xyz) &&
         library.find("quillmark_exr_read_rgb_rows", &entries.read_rgb_rows);
}

std::optional<ExrLibrary> open_exr_module() {
  const std::filesystem::path path = quillmark_module_path(kExrModuleName, OR_BUILT_EXR_MODULE);
  std::optional<ExrLibrary> library =
      open_shared_library<ExrLibrary>(path.c_str(), find_exr_entries);
  if (!library)
    std::fprintf(stderr, "quillmark: OpenEXR files cannot be read: %s does not load\n",
                 path.c_str());
  return library;
}

}  // namespace

const ExrLibrary* exr_library() {
  static const std::optional<ExrLibrary> library = open_exr_module();
  return library ? &*library : nullptr;
}
