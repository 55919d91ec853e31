#pragma once

#include <cstdint>

struct _QVImageInfo;

// The reader a maker note goes to, chosen by the record's make (and a Sony model).
enum class MakerNoteReader {
  kNone,
  kCanon,
  kNikon,
  kOlympus,
  kMinolta,
  kFuji,  // its directory starts 12 bytes into the note
  kSony,
  kSonyA100,         // as kSony, 12 bytes in
  kSonyWithoutNote,  // the raw data follow the note
  kPentaxSamsung,
  kPanasonic,  // 12 bytes in
  kPhaseOne,   // the note's place is the raw data's
  kKodak,
  kMamiya,
};

MakerNoteReader maker_note_reader(const _QVImageInfo* info);

// Hands the maker note of `length` bytes at base + offset (the MakerNote entry's count and
// value) to the reader for the camera's maker.
void read_maker_note(int64_t base, uint32_t offset, uint32_t length, _QVImageInfo* info);
