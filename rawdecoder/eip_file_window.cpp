/*
 * Presents a byte range of an open descriptor as a stdio stream through fopencookie callbacks. The
 * callbacks share a heap-allocated window holding the descriptor, the range and the current
 * position, which the read and seek callbacks move and the close callback frees.
 */
#include "rawdecoder/eip_file_window.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "rawdecoder/record_heap.h"

namespace {

struct eip_file_window {
  int fd;
  int64_t offset;
  int64_t length;
  int64_t position;
};

// Returns 0 at or past the window's end, which stdio takes as end of file, and -1 when pread
// fails, leaving the position alone.
ssize_t eip_window_read(void* cookie, char* buffer, size_t size) {
  auto* window = static_cast<eip_file_window*>(cookie);
  if (window->position >= window->length) return 0;
  const auto wanted = static_cast<size_t>(std::min<int64_t>(
      window->length - window->position, static_cast<int64_t>(std::min<size_t>(size, SSIZE_MAX))));
  // pread takes an explicit offset, so the descriptor's own file position is neither used nor
  // moved.
  const ssize_t got = pread(window->fd, buffer, wanted, window->offset + window->position);
  if (got > 0) window->position += got;
  return got;
}

// Positions past the end are accepted and then read as end of file. In a 1000-byte window,
// SEEK_END with -1000 gives 0 and -1001 is refused, leaving the position unchanged.
int eip_window_seek(void* cookie, off64_t* amount, int whence) {
  auto* window = static_cast<eip_file_window*>(cookie);
  int64_t base = 0;
  if (whence == SEEK_CUR) base = window->position;
  if (whence == SEEK_END) base = window->length;
  // Before the member's first byte, or beyond any position a stream can hold.
  if (*amount < -base || *amount > std::numeric_limits<int64_t>::max() - base) return -1;
  window->position = base + *amount;
  *amount = window->position;
  return 0;
}

int eip_window_close(void* cookie) {
  auto* window = static_cast<eip_file_window*>(cookie);
  const int result = close(window->fd);
  std::free(window);
  return result;
}

}  // namespace

FILE* open_eip_window_stream(int fd, int64_t offset, uint32_t length) {
  HeapObject<eip_file_window> window = heap_object_zeroed<eip_file_window>();
  if (fd < 0 || offset < 0 || !window) {
    if (fd >= 0) close(fd);
    return nullptr;
  }
  *window = {fd, offset, length, 0};
  const cookie_io_functions_t io{eip_window_read, nullptr, eip_window_seek, eip_window_close};
  FILE* stream = fopencookie(window.get(), "rb", io);
  if (!stream) {
    // Without a stream the close callback never runs, so the descriptor is closed by hand;
    // `window` frees its own memory.
    close(fd);
    return nullptr;
  }
  window.release();  // the stream owns it now
  return stream;
}
