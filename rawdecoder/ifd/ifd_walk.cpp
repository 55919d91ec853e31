/*
 * Reads a directory's count and entry bytes once, then decodes entries by index from that block.
 */
#include "rawdecoder/ifd/ifd_walk.h"

IfdWalk::IfdWalk(const PositionedReader& file, int64_t position, int16_t order)
    : first_entry_(position + 2),
      count_(file.reader(position, 2, order).u16()),
      entries_(file.reader(first_entry_, kIfdEntrySize * uint64_t{count_}, order)) {}

IfdEntry IfdWalk::entry(uint32_t index) const {
  const uint64_t offset = kIfdEntrySize * uint64_t{index};
  // Works on a copy, so the walk's own reader keeps its place; a failed seek falls back to an
  // empty reader.
  ByteReader at = entries_;
  if (!at.seek(offset)) at = ByteReader(nullptr, 0, entries_.order());
  return read_ifd_entry(at, first_entry_ + static_cast<int64_t>(offset));
}
