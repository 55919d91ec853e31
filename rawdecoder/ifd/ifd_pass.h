#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "rawdecoder/ifd/ifd_entry.h"
#include "rawdecoder/ifd/panasonic_rw2_state.h"
#include "rawdecoder/ifd/positioned_reader.h"

struct _QVImageInfo;
struct _TIFF_ImageData;

// The CFA pattern of the latest CFAPattern entry of an IFD pass and the CFA colour code of each
// colour plane; CFAPlaneColor (a DNG tag) rewrites the planes and recomputes filters from both.
struct CfaPatternState {
  uint32_t length = 16;
  uint8_t pattern[16] = {};
  uint8_t plane_colors[4] = {0, 1, 2, 3};
};

// The working state of reading one IFD and the typed reads its tag handlers share, over the
// file's bytes the record lends. Every read at an offset is bounded by the file's size.
class IfdPass {
 public:
  IfdPass(_QVImageInfo* info, int64_t base, _TIFF_ImageData* ifd);

  _QVImageInfo* const info;
  const int64_t base;          // file position of the TIFF header the offsets count from
  _TIFF_ImageData* const ifd;  // the record of the IFD being read
  const PositionedReader file;
  CfaPatternState cfa;
  // Set by Sony's tag 0x7000 in this IFD: three DNG tags then carry Sony's own values.
  bool sony_7000_mark = false;
  // Set once the IFD has read an MRW block header.
  bool mrw_header_read = false;
  PanasonicRw2State panasonic;

  int16_t order() const;

  // The value field as the first 16-bit value, as a 32-bit value, or by type (LONG: 32-bit,
  // anything else: 16-bit).
  uint16_t short_value(const IfdEntry& entry) const;
  // The value field as two 16-bit values.
  std::array<uint16_t, 2> short_pair(const IfdEntry& entry) const;
  uint32_t long_value(const IfdEntry& entry) const;
  uint32_t short_or_long(const IfdEntry& entry) const;
  // base + the value field read as an unsigned offset.
  int64_t data_position(const IfdEntry& entry) const;
  // A reader in the IFD's order over at most `size` bytes at data_position.
  ByteReader data_reader(const IfdEntry& entry, uint64_t size) const;

  // At most `size` bytes of the entry's data: from the value field itself when `in_place`, else
  // at data_position. Fewer when the value field or the file ends first.
  std::vector<uint8_t> entry_bytes(const IfdEntry& entry, uint64_t size, bool in_place) const;

  // `count` SHORT (or, when !shorts, LONG) values: in the value field when they fit in it, else
  // at data_position. Only the values present in the file are returned.
  std::vector<uint32_t> entry_integers(const IfdEntry& entry, uint64_t count, bool shorts) const;

  // `count` 32-bit values at data_position, zero past the end of the file.
  void read_longs(const IfdEntry& entry, std::span<uint32_t> out) const;
};

// The text a stdio line read of at most `max_chars` characters leaves in a C string: it ends at
// the first NUL, or just after the first line feed.
std::string_view line_text(std::span<const uint8_t> bytes, uint64_t max_chars);
