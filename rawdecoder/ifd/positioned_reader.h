#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

// Reads a stream at absolute file positions without ever passing its end. The size is measured
// once, so a parser can cap every count, offset and allocation it takes from the file by the
// bytes really there; a read that runs past the end yields zeroes for the missing part.
//
// One reader serves one directory of a file. A sound directory names each block of the file
// once, so its reads stay below the file's size; once twice that has been read, a read that
// would go beyond reads nothing (as if at the end), so that hundreds of entries naming the same
// large block cannot multiply the work of a walk.
class PositionedReader {
 public:
  explicit PositionedReader(FILE* stream);

  FILE* stream() const { return stream_; }
  int64_t size() const { return size_; }

  // Bytes from `position` to the end of the file; 0 for a position outside it.
  uint64_t available(int64_t position) const;

  // Reads `count` bytes at `position` into `out`; what lies past the end is zero. Returns the
  // number of bytes really read (none when the read would pass the reader's allowance). The stream
  // is left after the last byte read (or at its end).
  uint64_t read(int64_t position, void* out, uint64_t count) const;

  // Moves the stream to `position`, or to its end when the position lies outside the file.
  void seek(int64_t position) const;

  // At most `count` bytes at `position`: fewer when the file ends first.
  std::vector<uint8_t> read_vector(int64_t position, uint64_t count) const;

 private:
  FILE* stream_;
  int64_t size_;
  mutable uint64_t budget_;
};
