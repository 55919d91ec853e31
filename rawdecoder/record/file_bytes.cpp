#include "rawdecoder/record/file_bytes.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/imaging/pixel_memory.h"

FileBytes::FileBytes(int fd) {
  struct stat status {};
  if (fd < 0 || fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size <= 0) {
    return;
  }
  const auto size = static_cast<uint64_t>(status.st_size);
  block_.reset(static_cast<uint8_t*>(allocate_pixel_memory(size)));
  if (!block_) {
    status_ = Status::kOutOfMemory;
    return;
  }
  uint64_t filled = 0;
  while (filled < size) {
    const ssize_t got = pread(fd, block_.get() + filled, size - filled, static_cast<off_t>(filled));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;  // an error, or the file shrank since fstat
    filled += static_cast<uint64_t>(got);
  }
  if (filled < size) {
    block_.reset();
    status_ = Status::kReadShort;
    return;
  }
  size_ = size;
}
