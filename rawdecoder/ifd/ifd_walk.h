#pragma once

#include <cstdint>
#include <new>
#include <vector>

#include "rawdecoder/ifd/ifd_entry.h"
#include "rawdecoder/ifd/positioned_reader.h"

// The directory of 12-byte entries at a file position (a 16-bit entry count, then the entries),
// read in one byte order. Only the bytes the file holds are read; entries past its end read as
// zeroes, that is as tag 0, which no reader handles.
class IfdWalk {
 public:
  IfdWalk(const PositionedReader& file, int64_t position, int16_t order);

  uint32_t entry_count() const { return count_; }
  IfdEntry entry(uint32_t index) const;
  // One entry fewer is read: the directory's last.
  void drop_last_entry() {
    if (count_ > 0) --count_;
  }

  // Hands each entry to `handle` in file order, re-reading the count after each (a handler may
  // drop the last entry). An entry whose data cannot be held in memory is skipped.
  template <class Handler>
  void for_each(Handler&& handle) {
    for (uint32_t index = 0; index < count_; ++index) {
      try {
        handle(entry(index));
      } catch (const std::bad_alloc&) {
      }
    }
  }

 private:
  int64_t first_entry_;
  uint32_t count_;
  ByteReader entries_;  // the directory's bytes present in the file
};
