#pragma once

#include <cstdint>

#include "platform/codec/byte_reader.h"
#include "rawdecoder/record/tiff_tag.h"

// TIFF field types.
inline constexpr uint16_t kTiffByte = 1;
inline constexpr uint16_t kTiffAscii = 2;
inline constexpr uint16_t kTiffShort = 3;
inline constexpr uint16_t kTiffLong = 4;
inline constexpr uint16_t kTiffRational = 5;
inline constexpr uint16_t kTiffSignedByte = 6;
inline constexpr uint16_t kTiffUndefined = 7;
inline constexpr uint16_t kTiffSignedShort = 8;
inline constexpr uint16_t kTiffSignedLong = 9;
inline constexpr uint16_t kTiffSignedRational = 10;
inline constexpr uint16_t kTiffFloat = 11;
inline constexpr uint16_t kTiffDouble = 12;

// Bytes of one value of a field type; unknown types (0, 13 and up) count as one byte.
uint32_t tiff_type_size(uint32_t type);

// Bytes of one directory entry: tag, type, count and the four-byte value field.
inline constexpr int64_t kIfdEntrySize = 12;

// An ASCII entry of fewer characters than this (its NUL counted) holds them in the value field.
inline constexpr uint32_t kInPlaceTextLimit = 5;

// One 12-byte IFD entry as stored; the value field keeps its file bytes.
struct IfdEntry {
  uint16_t tag;
  uint16_t type;
  uint32_t count;
  uint8_t value[4];
  int64_t position;  // file position of the entry's first byte

  TiffTag tiff_tag() const { return static_cast<TiffTag>(tag); }
  // The value field's bytes read in `order`.
  ByteReader value_reader(int16_t order) const { return {value, sizeof value, order}; }
};

// The entry at the reader's position (12 bytes, zero past its end), which lies at file
// position `position`.
IfdEntry read_ifd_entry(ByteReader& directory, int64_t position);

// EXIF orientation (1 to 8) of a rotation in degrees, or of a small rotation code 1 to 7.
uint16_t rotation_to_orientation(int32_t degrees);
