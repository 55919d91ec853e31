/*
 * Resolves the running executable through /proc/self/exe and prefers a regular file under its
 * prefix; if either step fails, the built path is returned unchecked.
 */
#include "platform/codec/quillmark_module.h"

#include <system_error>

std::filesystem::path quillmark_module_path(const char* file_name, const char* built_path) {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    const std::filesystem::path installed =
        self.parent_path().parent_path() / OR_INSTALLED_MODULE_SUBDIR / file_name;
    if (std::filesystem::is_regular_file(installed, ec)) return installed;
  }
  return built_path;
}
