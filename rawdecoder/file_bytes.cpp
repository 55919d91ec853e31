/*
 * Copies a regular file into memory with one sized allocation, and empties the buffer again if the
 * bytes cannot all be read.
 */
#include "rawdecoder/file_bytes.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <stdexcept>

FileBytes::FileBytes(int fd) {
  struct stat status {};
  if (fd < 0 || fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size <= 0) {
    return;
  }
  try {
    bytes_.resize(static_cast<uint64_t>(status.st_size));
  } catch (const std::bad_alloc&) {
    status_ = Status::kOutOfMemory;
    return;
  } catch (const std::length_error&) {
    status_ = Status::kOutOfMemory;
    return;
  }
  uint64_t filled = 0;
  // pread may return fewer bytes than asked for, so each pass continues behind the filled part; an
  // interrupting signal is no failure.
  while (filled < bytes_.size()) {
    const ssize_t got =
        pread(fd, bytes_.data() + filled, bytes_.size() - filled, static_cast<off_t>(filled));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;  // an error, or the file shrank since fstat
    filled += static_cast<uint64_t>(got);
  }
  if (filled < bytes_.size()) {
    bytes_ = {};
    status_ = Status::kReadShort;
  }
}
