/*
 * Answers questions about paths and builds the names and phrases that file operations show or try
 * next. The functions keep no state, and the lookups on disk report through an error code instead
 * of throwing.
 */
#include "app/base/file_names.h"

#include <system_error>

namespace file_names {

bool something_at(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

bool is_folder(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_directory(path, ec);
}

std::string folder_exists_sentence(const std::filesystem::path& path) {
  return "A folder named “" + path.filename().string() + "” already exists in “" +
         containing_folder_name(path) + "”.";
}

std::string containing_folder_name(const std::filesystem::path& path) {
  std::error_code ec;
  // Made absolute first, because a bare "S30.jpg" has an empty parent. For "/S30.jpg" the parent
  // "/" has no file name, so it is shown whole.
  const std::filesystem::path folder = std::filesystem::absolute(path, ec).parent_path();
  return folder.has_filename() ? folder.filename().string() : folder.string();
}

bool is_plain_file_name(std::string_view name) {
  // The explicit length 2 keeps the NUL in the search set; a NUL would cut the name short in a
  // system call.
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

std::string numbered_file_name(const std::string& name, int n) {
  // Only the last extension counts: "a.tar.gz" with 2 gives "a.tar (2).gz".
  const std::filesystem::path file(name);
  return file.stem().string() + " (" + std::to_string(n) + ")" + file.extension().string();
}

}  // namespace file_names
