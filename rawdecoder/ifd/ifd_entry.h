#pragma once

#include <cstdint>

struct _QVImageInfo;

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

// With the record's stream at the start of a 12-byte IFD entry: reads tag, type and count,
// gives the file position of the next entry, and leaves the stream at the entry's data (the
// value field when the data fit in 4 bytes, else base + the stored offset). Positions are 64-bit;
// data placed outside the file leave the stream at its end, so the reads that follow give zeroes.
void read_ifd_entry_header(int64_t base, _QVImageInfo* info, uint32_t* tag, uint32_t* type,
                           uint32_t* count, int64_t* next);

// One FLOAT (any type but 12) or DOUBLE (type 12) at the stream position, in the record's order.
double read_tiff_float(_QVImageInfo* info, uint32_t type);

// EXIF orientation (1 to 8) of a rotation in degrees, or of a small rotation code 1 to 7.
uint16_t rotation_to_orientation(int32_t degrees);
