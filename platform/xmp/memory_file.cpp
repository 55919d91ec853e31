#include "platform/xmp/memory_file.h"

#include <sys/mman.h>
#include <unistd.h>

#include <string>

MemoryFile::MemoryFile(int fd) : fd_(fd), path_("/proc/self/fd/" + std::to_string(fd)) {}

MemoryFile::~MemoryFile() { ::close(fd_); }

std::unique_ptr<MemoryFile> MemoryFile::create(std::span<const uint8_t> bytes) {
  const int fd = ::memfd_create("or-xmp", MFD_CLOEXEC);
  if (fd < 0) return nullptr;
  // From here the object owns the descriptor and closes it on every failure.
  std::unique_ptr<MemoryFile> file(new MemoryFile(fd));
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written <= 0) return nullptr;
    bytes = bytes.subspan(static_cast<size_t>(written));
  }
  return file;
}
