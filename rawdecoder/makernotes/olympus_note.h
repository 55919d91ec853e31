#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "rawdecoder/ifd/ifd_entry.h"
#include "rawdecoder/ifd/positioned_reader.h"
#include "rawdecoder/makernotes/maker_colour_matrix.h"
#include "rawdecoder/makernotes/nikon_maker_note.h"
#include "rawdecoder/makernotes/wb_presets.h"
#include "rawdecoder/record/record_heap.h"

struct _QVImageInfo;
struct _DNG_WarpData;

// One maker note being read: its bytes, the base its offsets count from and its byte order.
// The Olympus reader and its Image Processing sub-IFD share it, as do the small Panasonic,
// Kodak and Mamiya readers.
struct NoteView {
  NoteView(NoteBytes bytes, int64_t note_base, int16_t note_order, _QVImageInfo* record)
      : file(bytes.bytes), start(bytes.start), base(note_base), order(note_order), info(record) {}

  PositionedReader file;
  int64_t start;  // file position of file's first byte
  int64_t base;
  int16_t order;
  _QVImageInfo* info;

  // At most `count` bytes at file position `position`.
  ByteReader at(int64_t position, uint64_t count) const {
    return file.reader(position - start, count, order);
  }
  // At most `count` bytes at base + the entry's value field.
  ByteReader data(const IfdEntry& entry, uint64_t count) const {
    return at(base + value(entry), count);
  }
  uint32_t value(const IfdEntry& entry) const { return entry.value_reader(order).u32(); }
  uint16_t short_value(const IfdEntry& entry, int index = 0) const {
    ByteReader in = entry.value_reader(order);
    in.skip(2 * static_cast<uint64_t>(index));
    return in.u16();
  }

  // Hands each entry of the directory at file position `directory` to `handle`; entries past
  // the bytes present are not read.
  template <class Handler>
  void walk(int64_t directory, Handler&& handle) const {
    constexpr auto kEntryBytes = static_cast<uint64_t>(kIfdEntrySize);
    const uint16_t count = at(directory, 2).u16();
    ByteReader entries = at(directory + 2, kEntryBytes * count);
    for (uint32_t i = 0; i < count && entries.remaining() >= kEntryBytes; ++i) {
      handle(read_ifd_entry(entries, directory + 2 + kIfdEntrySize * i));
    }
  }
};

// Releases the record's warp record and makes a new one for a maker's distortion table: one
// plane serving every colour, rectilinear, centred; the coefficients are the caller's to fill.
// Null (the record then has none) when it cannot be allocated.
HeapObject<_DNG_WarpData> start_single_plane_warp(_QVImageInfo* info);

// A white-balance pair (red and blue over 256, green 1) into the three slots; a zero red or
// blue leaves them as they were, so the preset stays absent.
void set_olympus_balance(uint16_t red, uint16_t blue, float& r, float& g, float& b);

// A white-balance tag of one of the note's directories and the preset it holds.
template <class Tag>
struct OlympusWbTag {
  Tag tag;
  WbPreset preset;
};

// The preset `tag` holds in `table`, if any.
template <class Tag, size_t N>
std::optional<WbPreset> olympus_wb_preset(const OlympusWbTag<Tag> (&table)[N], uint16_t tag) {
  for (const OlympusWbTag<Tag>& row : table) {
    if (static_cast<uint16_t>(row.tag) == tag) return row.preset;
  }
  return std::nullopt;
}

// A white-balance pair into a preset's slots, as set_olympus_balance; the daylight and tungsten
// presets also take the colour temperatures the camera's presets stand for.
void set_olympus_preset(_QVImageInfo* info, WbPreset preset, uint16_t red, uint16_t blue);

// A colour-matrix entry (count 9): nine signed 16-bit values at the offset over 256, row after
// row; none when the count differs or the note does not hold them all.
std::optional<ColourMatrix> read_olympus_matrix(const NoteView& note, const IfdEntry& entry);

// True when every diagonal element is above 0.5, as a camera's own matrix has it.
bool olympus_matrix_plausible(const ColourMatrix& m);
