#pragma once

#include <cstdint>

#include "rawdecoder/ifd/ifd_entry.h"
#include "rawdecoder/makernotes/pentax_note.h"

// Samsung NX notes use the Pentax layout with tags from 0xA003 on. The camera masks its levels
// with a per-file table of eleven numbers: element j of a tag is stored offset by
// mask[(start + j) mod 11], the tag's start index fixed by the camera.
inline constexpr int kSamsungMaskSize = 11;

// What the Samsung tags of one note leave for the end of the note.
struct SamsungNoteState {
  uint32_t mask[kSamsungMaskSize] = {};
  int32_t levels[4] = {};  // as-shot levels, unmasked
  int32_t blacks[4] = {};  // black levels, unmasked
};

// Handles one Samsung tag (lens name, sensor areas, masking table, levels, presets, black);
// false for a tag that is not one of them.
bool read_samsung_tag(const PentaxNote& note, const IfdEntry& entry, SamsungNoteState& state);

// After the last entry: the as-shot balance from the unmasked levels, and the fixed presets of
// the early NX bodies that carry none.
void finish_samsung_note(const PentaxNote& note, const SamsungNoteState& state);
