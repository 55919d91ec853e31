#include "rawdecoder/ifd/ifd_walk.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "rawdecoder/stream_reader.h"

IfdWalk::IfdWalk(const PositionedReader& file, int64_t position, int16_t order)
    : file_(file), order_(order), first_entry_(position + 2) {
  uint8_t count[2];
  file.read(position, count, sizeof count);
  count_ = load_u16(count, order);
  try {
    entries_ = file.read_vector(first_entry_, kEntrySize * uint64_t{count_});
  } catch (const std::bad_alloc&) {
    count_ = 0;  // a directory that cannot be held is not read
  }
}

IfdEntry IfdWalk::entry(uint32_t index) const {
  uint8_t bytes[kEntrySize] = {};
  const uint64_t at = kEntrySize * uint64_t{index};
  if (at < entries_.size()) {
    std::copy_n(entries_.begin() + static_cast<int64_t>(at),
                std::min<uint64_t>(kEntrySize, entries_.size() - at), bytes);
  }
  IfdEntry entry{};
  entry.tag = load_u16(bytes, order_);
  entry.type = load_u16(bytes + 2, order_);
  entry.count = load_u32(bytes + 4, order_);
  std::memcpy(entry.value, bytes + 8, sizeof entry.value);
  entry.position = first_entry_ + static_cast<int64_t>(at);
  return entry;
}
