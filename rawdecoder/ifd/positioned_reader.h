#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/codec/byte_reader.h"

// Reads a file's bytes in memory at absolute positions without ever passing their end, so a
// parser can cap every count, offset and allocation it takes from the file by the bytes really
// there; a read that runs past the end yields zeroes for the missing part.
//
// One reader serves one directory of a file. A sound directory names each block of the file
// once, so its reads stay below the file's size; once twice that has been read, a read that
// would go beyond reads nothing (as if at the end), so that hundreds of entries naming the same
// large block cannot multiply the work of a walk.
class PositionedReader {
 public:
  explicit PositionedReader(std::span<const uint8_t> file);

  int64_t size() const { return static_cast<int64_t>(file_.size()); }

  // Bytes from `position` to the end of the file; 0 for a position outside it.
  uint64_t available(int64_t position) const;

  // A reader in `order` over at most `count` bytes at `position`: fewer when the file ends first,
  // none when the read would pass the allowance. Its reads past those bytes give zeroes.
  ByteReader reader(int64_t position, uint64_t count, int16_t order) const;

  // Reads `count` bytes at `position` into `out`; what lies past the end is zero. Returns the
  // number of bytes really read.
  uint64_t read(int64_t position, void* out, uint64_t count) const;

  // At most `count` bytes at `position`: fewer when the file ends first.
  std::vector<uint8_t> read_vector(int64_t position, uint64_t count) const;

 private:
  std::span<const uint8_t> file_;
  mutable uint64_t budget_;
};
