#include "export/output_file_claim.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace {

// Beyond this many taken names the folder is not one an export should keep filling.
constexpr int64_t kMaxNumber = 100000;

}  // namespace

std::filesystem::path numberedOutputPath(const std::filesystem::path& path, int64_t n) {
  std::filesystem::path numbered = path;
  std::string name = path.stem().string() + "_" + std::to_string(n);
  if (path.has_extension()) name += path.extension().string();
  numbered.replace_filename(name);
  return numbered;
}

OutputFileClaim::OutputFileClaim(const std::filesystem::path& requested) {
  if (requested.filename().empty()) return;
  for (int64_t n = 1; n <= kMaxNumber; ++n) {
    const std::filesystem::path candidate = n == 1 ? requested : numberedOutputPath(requested, n);
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno != EEXIST) {
        error_ = errno;
        return;
      }
      if (n == 1) existing_ = requested;
      continue;
    }
    struct stat info {};
    const bool known = ::fstat(fd, &info) == 0;
    const int stat_error = errno;
    ::close(fd);
    if (!known) {
      error_ = stat_error;
      ::unlink(candidate.c_str());
      return;
    }
    path_ = candidate;
    device_ = info.st_dev;
    inode_ = info.st_ino;
    claimed_ = true;
    return;
  }
}

OutputFileClaim::~OutputFileClaim() {
  if (!claimed_) return;
  struct stat info {};
  if (::lstat(path_.c_str(), &info) == 0 && info.st_dev == device_ && info.st_ino == inode_ &&
      info.st_size == 0) {
    ::unlink(path_.c_str());
  }
}
