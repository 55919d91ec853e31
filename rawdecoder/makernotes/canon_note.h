#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "rawdecoder/ifd/ifd_pass.h"
#include "rawdecoder/ifd/positioned_reader.h"

struct _QVImageInfo;

// One Canon maker note being read: the record it fills, the file, the position its offsets
// count from and the note's own byte order (which may differ from the record's).
struct CanonNote {
  _QVImageInfo* info;
  const PositionedReader& file;
  int64_t base;
  int16_t order;
  uint16_t shot_wb_index = 0;  // set by the shot info, used by the white-balance table

  uint32_t value(const IfdEntry& entry) const { return entry.value_reader(order).u32(); }
  int64_t data_position(const IfdEntry& entry) const { return base + value(entry); }
};

// Whether a model identifier, a count or a size is one of a set.
inline bool one_of(uint32_t value, std::initializer_list<uint32_t> set) {
  return std::find(set.begin(), set.end(), value) != set.end();
}

// `N` consecutive 16-bit or 32-bit values (by T) at a file position, in a byte order; the values
// past the end of the file are zero.
template <class T, size_t N>
std::array<T, N> read_values(const PositionedReader& file, int64_t position, int16_t order) {
  static_assert(sizeof(T) == 2 || sizeof(T) == 4);
  ByteReader reader = file.reader(position, sizeof(T) * N, order);
  std::array<T, N> values;
  for (T& value : values) {
    if constexpr (sizeof(T) == 2) {
      value = reader.u16();
    } else {
      value = reader.u32();
    }
  }
  return values;
}

// Tag 0x4001: white-balance levels, black and white levels and sRAW multipliers of the block of
// `count` 16-bit values at `block`.
void read_canon_color_data(const CanonNote& note, uint32_t count, int64_t block);

// Tag 0x00A4: the white-balance table; the shot's preset becomes the as-shot balance.
void read_canon_wb_table(const CanonNote& note, const IfdEntry& entry);

// Tag 0x0029 of the PowerShot G9: white-balance presets as 32-bit levels in the record's order.
void read_canon_g9_wb_presets(const CanonNote& note, const IfdEntry& entry);
