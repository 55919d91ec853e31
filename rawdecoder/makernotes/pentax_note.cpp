/*
 * Decodes an entry's value field either in place or, through values(), as an offset from
 * value_base into the file.
 */
#include "rawdecoder/makernotes/pentax_note.h"

#include "platform/codec/byte_order.h"
#include "rawdecoder/record/image_info.h"

ByteReader PentaxNote::at(int64_t position) const {
  if (position < 0 || static_cast<uint64_t>(position) > file.size()) {
    return ByteReader(nullptr, 0, order);
  }
  const uint64_t skip = static_cast<uint64_t>(position);
  return ByteReader(file.data() + skip, file.size() - skip, order);
}

std::optional<ByteReader> PentaxNote::values(const IfdEntry& entry, uint64_t bytes,
                                             int64_t extra) const {
  // Summed in 64 bits, so a large 32-bit offset does not wrap; one outside the file gives an empty
  // reader, too short for any nonzero length.
  ByteReader in = at(value_base + extra + int64_t{value(entry)});
  if (in.remaining() < bytes) return std::nullopt;
  return in;
}

uint32_t PentaxNote::value(const IfdEntry& entry) const { return load_u32(entry.value, order); }

// The value field holds four bytes, so index must be 0 or 1.
uint16_t PentaxNote::short_value(const IfdEntry& entry, int index) const {
  return load_u16(entry.value + 2 * index, order);
}

bool PentaxNote::in_dng() const { return info->dng.dng_img_data != nullptr; }
