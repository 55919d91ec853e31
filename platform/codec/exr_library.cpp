#include "platform/codec/exr_library.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>

#include "platform/codec/shared_library.h"

namespace {

constexpr const char* kExrModuleName = "libquillmark_exr.so";

bool find_exr_entries(const SharedLibraryEntries& library, ExrLibrary& entries) {
  return library.find("quillmark_exr_read_header", &entries.read_header) &&
         library.find("quillmark_exr_rgb_to_xyz", &entries.rgb_to_xyz) &&
         library.find("quillmark_exr_read_rgb_rows", &entries.read_rgb_rows);
}

// Installed, the module sits in <prefix>/<libdir>/quillmark beside the program's <prefix>/bin;
// a program of the build tree (the command, the tests) finds it where the build put it.
std::filesystem::path exr_module_path() {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    const std::filesystem::path installed =
        self.parent_path().parent_path() / OR_INSTALLED_MODULE_SUBDIR / kExrModuleName;
    if (std::filesystem::is_regular_file(installed, ec)) return installed;
  }
  return OR_BUILT_EXR_MODULE;
}

std::optional<ExrLibrary> open_exr_module() {
  const std::filesystem::path path = exr_module_path();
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
