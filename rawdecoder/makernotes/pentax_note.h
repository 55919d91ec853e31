#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "platform/codec/byte_reader.h"
#include "rawdecoder/ifd/ifd_entry.h"

struct _QVImageInfo;

// One Pentax-layout maker note being read: the file's bytes, the note's byte order and the
// position its value offsets count from.
struct PentaxNote {
  _QVImageInfo* info = nullptr;
  std::span<const uint8_t> file;
  int64_t value_base = 0;
  int16_t order = 0;

  // A reader from `position` to the end of the file; empty outside it.
  ByteReader at(int64_t position) const;
  // The `bytes` bytes at value_base + `extra` + the entry's offset, in the note's order; none
  // when the file does not hold them all.
  std::optional<ByteReader> values(const IfdEntry& entry, uint64_t bytes, int64_t extra = 0) const;
  uint32_t value(const IfdEntry& entry) const;
  uint16_t short_value(const IfdEntry& entry, int index) const;
  // Several tags are left to a DNG's own values.
  bool in_dng() const;
};

// True when the entry holds exactly `count` values of field type `type`.
inline bool is(const IfdEntry& entry, uint16_t type, uint32_t count) {
  return entry.type == type && entry.count == count;
}
