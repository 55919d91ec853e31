#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// The TIFF stream of an EXIF block: the primary directory and the EXIF, GPS and
// interoperability directories it points to, with an optional single-strip image (the
// placeholder the metadata steps write). Read from either byte order, written little-endian.

inline constexpr uint16_t kMetadataTiffByte = 1;
inline constexpr uint16_t kMetadataTiffAscii = 2;
inline constexpr uint16_t kMetadataTiffShort = 3;
inline constexpr uint16_t kMetadataTiffLong = 4;
inline constexpr uint16_t kMetadataTiffRational = 5;
inline constexpr uint16_t kMetadataTiffUndefined = 7;
inline constexpr uint16_t kMetadataTiffSRational = 10;

// Tags of the directory pointers, which the writer makes and the reader follows and drops.
inline constexpr uint16_t kExifIfdPointerTag = 0x8769;
inline constexpr uint16_t kGpsIfdPointerTag = 0x8825;
inline constexpr uint16_t kInteropIfdPointerTag = 0xA005;

// Tag of the IPTC-NAA block a primary directory may carry.
inline constexpr uint16_t kIptcTag = 33723;

// Bytes of the stream's header and of one directory entry.
inline constexpr uint64_t kMetadataTiffHeaderSize = 8;
inline constexpr uint64_t kMetadataTiffEntrySize = 12;

// One field: `count` values of `type`, their bytes little-endian.
struct MetadataTiffEntry {
  uint16_t tag = 0;
  uint16_t type = 0;
  uint32_t count = 0;
  std::vector<uint8_t> value;
  bool operator==(const MetadataTiffEntry&) const = default;
};

struct MetadataTiff {
  std::vector<MetadataTiffEntry> primary;
  std::vector<MetadataTiffEntry> exif;
  std::vector<MetadataTiffEntry> gps;
  std::vector<MetadataTiffEntry> interop;
  // The pixels of a single-strip image described by the primary directory's own fields; the
  // writer adds the strip's offset and byte count.
  std::vector<uint8_t> strip;
};

// Bytes per value of a field type; 0 for a type this reader does not know.
uint32_t metadataTiffTypeSize(uint16_t type);

// Reads the four directories of a TIFF stream. Every count, offset and size is checked against
// the bytes (a field whose values are not all there, or of an unknown type, is left out);
// a directory whose entries are not all there is cut to those that are. Directory pointers are
// followed when well formed and never kept as fields. None when the header
// is not a TIFF header or the primary directory is not in the bytes.
std::optional<MetadataTiff> readMetadataTiff(std::span<const uint8_t> bytes);

// Writes a little-endian TIFF stream: directories in the order primary, EXIF, GPS,
// interoperability (each only when it has fields, the EXIF directory also when the
// interoperability one does), entries sorted by tag, then the strip. The pointers and the
// strip's offset and byte count are made here; fields of those tags in `tiff` are dropped.
// Empty when the stream would pass 4 GiB.
std::vector<uint8_t> writeMetadataTiff(const MetadataTiff& tiff);

// Field builders: ASCII text ends with a zero byte; rationals are (numerator, denominator)
// pairs.
MetadataTiffEntry tiffAsciiEntry(uint16_t tag, std::span<const char> text);
MetadataTiffEntry tiffBytesEntry(uint16_t tag, uint16_t type, std::span<const uint8_t> bytes);
MetadataTiffEntry tiffShortEntry(uint16_t tag, std::span<const uint16_t> values);
MetadataTiffEntry tiffLongEntry(uint16_t tag, std::span<const uint32_t> values);
MetadataTiffEntry tiffRationalEntry(uint16_t tag, std::span<const uint32_t> pairs);
MetadataTiffEntry tiffSrationalEntry(uint16_t tag, std::span<const int32_t> pairs);
