#include "export/pending_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <random>
#include <string>

namespace {

std::string hiddenName(const std::filesystem::path& target) {
  static std::atomic<uint64_t> serial{0};
  static const uint64_t seed = std::random_device{}();
  const uint64_t mixed = (seed + serial.fetch_add(1)) * 0xD6E8FEB86659FD93ull;
  char suffix[24];
  std::snprintf(suffix, sizeof suffix, ".%016llx", static_cast<unsigned long long>(mixed));
  std::string name = ".";
  name += target.filename().string();
  name += suffix;
  name += ".part";
  return name;
}

// Puts `from` in the place of `to`. Over an empty file (the output's claim) the two names are
// exchanged and the claim removed: ext4 writes a file renamed over another out at once, which
// keeps replaced contents safe from a crash, and an empty claim has none to keep. A file with
// contents is replaced by a plain rename.
bool moveIntoPlace(const std::filesystem::path& from, const std::filesystem::path& to) {
  struct stat target {};
  if (::lstat(to.c_str(), &target) == 0 && S_ISREG(target.st_mode) && target.st_size == 0 &&
      ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE) == 0) {
    ::unlink(from.c_str());
    return true;
  }
  return ::rename(from.c_str(), to.c_str()) == 0;
}

// The stream's own functions over the descriptor, noting the file's failures.
ssize_t writeToFile(void* cookie, const char* data, size_t size) {
  auto* file = static_cast<PendingFile*>(cookie);
  size_t done = 0;
  while (done < size) {
    const ssize_t written = ::write(file->descriptor(), data + done, size - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      file->noteError(written < 0 ? errno : EIO);
      return done > 0 ? static_cast<ssize_t>(done) : -1;
    }
    done += static_cast<size_t>(written);
  }
  return static_cast<ssize_t>(done);
}

ssize_t readFromFile(void* cookie, char* data, size_t size) {
  return ::read(static_cast<PendingFile*>(cookie)->descriptor(), data, size);
}

int seekInFile(void* cookie, off64_t* offset, int whence) {
  const off64_t at = ::lseek64(static_cast<PendingFile*>(cookie)->descriptor(), *offset, whence);
  if (at < 0) return -1;
  *offset = at;
  return 0;
}

// Some file systems report a failed write only when the file is closed.
int closeFile(void* cookie) {
  auto* file = static_cast<PendingFile*>(cookie);
  if (::close(file->descriptor()) == 0) return 0;
  file->noteError(errno);
  return -1;
}

}  // namespace

PendingFile::PendingFile(const std::filesystem::path& target) : target_(target) {
  if (target.filename().empty()) return;
  const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
  for (int attempt = 0; attempt < 16; ++attempt) {
    temporary_ = folder / hiddenName(target);
    const int fd = ::open(temporary_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      noteError(errno);
      break;
    }
    descriptor_ = fd;
    stream_ = ::fopencookie(this, "w+b", {readFromFile, writeToFile, seekInFile, closeFile});
    if (stream_ == nullptr) {
      noteError(errno);
      ::close(fd);
      ::unlink(temporary_.c_str());
      descriptor_ = -1;
    }
    return;
  }
  temporary_.clear();
}

PendingFile::~PendingFile() {
  if (committed_) return;
  if (stream_ != nullptr) std::fclose(stream_);
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

bool PendingFile::commit() {
  if (stream_ == nullptr) return false;
  bool written = !failed_ && std::fflush(stream_) == 0 && !std::ferror(stream_);
  written = std::fclose(stream_) == 0 && written;
  stream_ = nullptr;
  descriptor_ = -1;
  if (!written) return false;
  if (!moveIntoPlace(temporary_, target_)) {
    noteError(errno);
    return false;
  }
  committed_ = true;
  return true;
}

bool writeBytes(FILE* stream, const void* data, size_t size) {
  return size == 0 || std::fwrite(data, 1, size, stream) == size;
}
