// Bytes in an anonymous in-memory file, reachable by path for entries that open files by name:
// no file system is written for an input.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

class MemoryBackedFile {
 public:
  MemoryBackedFile(const uint8_t* data, size_t size)
      : fd_(memfd_create("fuzz_input", MFD_CLOEXEC)) {
    size_t written = 0;
    while (fd_ >= 0 && written < size) {
      const ssize_t n = write(fd_, data + written, size - written);
      if (n <= 0) break;
      written += static_cast<size_t>(n);
    }
    ok_ = fd_ >= 0 && written == size;
    path_ = "/proc/self/fd/" + std::to_string(fd_);
  }
  ~MemoryBackedFile() {
    if (fd_ >= 0) close(fd_);
  }
  MemoryBackedFile(const MemoryBackedFile&) = delete;
  MemoryBackedFile& operator=(const MemoryBackedFile&) = delete;

  bool ok() const { return ok_; }
  const char* path() const { return path_.c_str(); }

 private:
  int fd_;
  bool ok_ = false;
  std::string path_;
};
