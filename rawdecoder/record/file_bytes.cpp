#include "rawdecoder/record/file_bytes.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

#include "platform/imaging/pixel_memory.h"
#include "platform/imaging/row_bands.h"

namespace {

constexpr uint64_t kReadChunkBytes = uint64_t{1} << 19;

// Bytes [from, to) of the file into the same place of `block`; false on an error, or when the
// file ends first (it shrank since fstat).
bool read_range(int fd, uint8_t* block, uint64_t from, uint64_t to) {
  while (from < to) {
    const ssize_t got = pread(fd, block + from, to - from, static_cast<off_t>(from));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    from += static_cast<uint64_t>(got);
  }
  return true;
}

}  // namespace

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
  // Bands of the file are read side by side: most of a large read's time is the kernel
  // clearing and filling fresh pages, which each thread does for its own part.
  const auto chunks = static_cast<int64_t>((size + kReadChunkBytes - 1) / kReadChunkBytes);
  std::atomic<bool> whole{true};
  for_each_row_band(chunks, [&](int64_t begin, int64_t end) {
    const uint64_t from = static_cast<uint64_t>(begin) * kReadChunkBytes;
    const uint64_t to = std::min(size, static_cast<uint64_t>(end) * kReadChunkBytes);
    if (!read_range(fd, block_.get(), from, to)) whole = false;
  });
  if (!whole) {
    block_.reset();
    status_ = Status::kReadShort;
    return;
  }
  size_ = size;
}
