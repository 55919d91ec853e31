#include "platform/foundation/trash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <system_error>

#include "platform/foundation/folders.h"
#include "platform/foundation/whole_file.h"

namespace foundation {
namespace {

// Past this many same-named items the trash is not worth searching further.
constexpr int kMaxNameAttempts = 10000;

std::string candidate_name(const std::filesystem::path& name, int attempt) {
  if (attempt == 1) return name.string();
  return name.stem().string() + "." + std::to_string(attempt) + name.extension().string();
}

std::string trash_info(const std::filesystem::path& original) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char date[32];
  std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
  return "[Trash Info]\nPath=" + percent_encode_path(original.string()) + "\nDeletionDate=" + date +
         "\n";
}

bool make_private_folder(const std::filesystem::path& folder) {
  return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

}  // namespace

std::string percent_encode_path(std::string_view path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                       (byte >= '0' && byte <= '9') || c == '-' || c == '_' || c == '.' ||
                       c == '~' || c == '/';
    if (plain) {
      out += c;
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    }
  }
  return out;
}

std::optional<std::filesystem::path> move_to_trash(const std::filesystem::path& item) {
  std::error_code error;
  std::filesystem::path original = std::filesystem::absolute(item, error).lexically_normal();
  if (error) return std::nullopt;
  if (original.filename().empty()) original = original.parent_path();  // "dir/" names dir
  struct stat info {};
  if (original.filename().empty() || ::lstat(original.c_str(), &info) != 0) return std::nullopt;

  const std::filesystem::path trash = user_data_folder() / "Trash";
  std::filesystem::create_directories(user_data_folder(), error);
  if (!make_private_folder(trash) || !make_private_folder(trash / "files") ||
      !make_private_folder(trash / "info")) {
    return std::nullopt;
  }

  const std::string record = trash_info(original);
  for (int attempt = 1; attempt <= kMaxNameAttempts; ++attempt) {
    const std::string name = candidate_name(original.filename(), attempt);
    const std::filesystem::path info_path = trash / "info" / (name + ".trashinfo");
    const std::filesystem::path target = trash / "files" / name;
    // Creating the record exclusively reserves the name against other trashers.
    const int fd = ::open(info_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return std::nullopt;
    }
    ::close(fd);
    struct stat existing {};
    if (::lstat(target.c_str(), &existing) == 0) {  // an orphan without its record
      ::unlink(info_path.c_str());
      continue;
    }
    if (!write_file_atomically(info_path, record) ||
        ::rename(original.c_str(), target.c_str()) != 0) {
      ::unlink(info_path.c_str());
      return std::nullopt;
    }
    return target;
  }
  return std::nullopt;
}

}  // namespace foundation
