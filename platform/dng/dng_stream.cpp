/*
 * Serves bytes from memory or, through DoRead, from a file. Get and the typed readers advance the
 * position and use a read-ahead buffer without locking, so they belong to one thread at a time;
 * GetAt touches neither. Both check the range before reading.
 */
#include "platform/dng/dng_stream.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/dng/dng_errors.h"

namespace {

// A free function because it runs while the base class is still being constructed, before fFile is
// set.
uint64_t file_length(FILE* file) {
  if (!file) ThrowOpenFile("Unable to open FILE *");
  if (fseeko(file, 0, SEEK_END) != 0) ThrowReadFile("Cannot seek in FILE *");
  const off_t end = ftello(file);
  if (end < 0) ThrowReadFile("Cannot seek in FILE *");
  return static_cast<uint64_t>(end);
}

}  // namespace

// Null data gets length 0, so a non-empty read fails the range check instead of dereferencing it.
dng_stream::dng_stream(const void* data, uint64_t count)
    : fMemory(static_cast<const uint8_t*>(data)), fLength(data ? count : 0) {}

// At least 16 bytes, so the typed reads, 8 bytes at most, go through the buffer.
dng_stream::dng_stream(uint64_t length, uint64_t bufferSize)
    : fLength(length), fBuffer(std::max<uint64_t>(bufferSize, 16)) {}

void dng_stream::CheckRange(uint64_t offset, uint64_t count) const {
  // Subtracts because offset + count could wrap: 90 plus UINT64_MAX is 89, which would pass for a
  // length of 100.
  if (offset > fLength || count > fLength - offset) ThrowEndOfFile();
}

void dng_stream::Skip(uint64_t delta) {
  if (delta > UINT64_MAX - fPosition) ThrowEndOfFile();
  fPosition += delta;
}

void dng_stream::Get(void* data, uint64_t count) {
  CheckRange(fPosition, count);
  // An empty read may come with no buffer at all (an opcode without parameters).
  if (count == 0) return;
  if (fMemory) {
    std::memcpy(data, fMemory + fPosition, count);
  } else if (count >= fBuffer.size()) {
    // Bypasses the buffer, whose contents stay valid for later small reads.
    LockedRead(data, count, fPosition);
  } else {
    // Refills from the current position, even when part of the range is buffered: with bytes
    // 0..16383 held, 4 bytes at 16382 start a new buffer at 16382.
    if (fPosition < fBufferStart || fPosition + count > fBufferStart + fBufferCount) {
      fBufferStart = fPosition;
      fBufferCount = std::min<uint64_t>(fBuffer.size(), fLength - fPosition);
      LockedRead(fBuffer.data(), fBufferCount, fBufferStart);
    }
    std::memcpy(data, fBuffer.data() + (fPosition - fBufferStart), count);
  }
  // Reached only on success, so a failed read leaves the position alone.
  fPosition += count;
}

void dng_stream::GetAt(uint64_t offset, void* data, uint64_t count) {
  CheckRange(offset, count);
  if (count == 0) return;
  if (fMemory) {
    std::memcpy(data, fMemory + offset, count);
    return;
  }
  LockedRead(data, count, offset);
}

void dng_stream::LockedRead(void* data, uint64_t count, uint64_t offset) {
  // Bands read tiles at once, and a FILE's position is shared.
  std::lock_guard lock(fReadMutex);
  DoRead(data, count, offset);
}

// Memory streams return before LockedRead; a subclass with its own source has to override this.
void dng_stream::DoRead(void* /*data*/, uint64_t /*count*/, uint64_t /*offset*/) {
  ThrowProgramError("Stream without a source");
}

uint8_t dng_stream::Get_uint8() {
  uint8_t b;
  Get(&b, 1);
  return b;
}

uint16_t dng_stream::Get_uint16() {
  uint8_t b[2];
  Get(b, 2);
  return fBigEndian ? static_cast<uint16_t>(b[0] << 8 | b[1])
                    : static_cast<uint16_t>(b[1] << 8 | b[0]);
}

uint32_t dng_stream::Get_uint32() {
  uint8_t b[4];
  Get(b, 4);
  uint32_t v = 0;
  // The most significant byte goes in first: b[0] when big-endian, b[3] when little-endian.
  for (int i = 0; i < 4; ++i) v = v << 8 | b[fBigEndian ? i : 3 - i];
  return v;
}

float dng_stream::Get_real32() {
  const uint32_t bits = Get_uint32();
  float v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

double dng_stream::Get_real64() {
  uint8_t b[8];
  Get(b, 8);
  uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits = bits << 8 | b[fBigEndian ? i : 7 - i];
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

dng_file_stream::dng_file_stream(FILE* file, uint64_t bufferSize)
    : dng_stream(file_length(file), bufferSize), fFile(file) {}

void dng_file_stream::DoRead(void* data, uint64_t count, uint64_t offset) {
  static_assert(sizeof(off_t) == 8, "large-file offsets");
  const int fd = fileno(fFile);
  // pread takes its own offset and leaves the descriptor's position alone. It may return fewer
  // bytes than asked, hence the loop.
  if (fd >= 0) {
    auto* out = static_cast<uint8_t*>(data);
    while (count > 0) {
      const ssize_t got = pread(fd, out, count, static_cast<off_t>(offset));
      if (got < 0 && errno == EINTR) continue;
      // Zero means the file ended before the length measured at construction.
      if (got <= 0) ThrowReadFile();
      out += got;
      offset += static_cast<uint64_t>(got);
      count -= static_cast<uint64_t>(got);
    }
    return;
  }
  std::lock_guard<std::mutex> lock(fReadMutex);
  if (fseeko(fFile, static_cast<off_t>(offset), SEEK_SET) != 0 ||
      fread(data, 1, count, fFile) != count) {
    ThrowReadFile();
  }
}
