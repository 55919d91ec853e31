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
  // Lens data: distortion terms with their decimal exponents, lateral colour scales, the
  // sensor radius term and the optical centre (fractions of the full area).
  double distortion[2] = {};
  int32_t exponents[2] = {};
  double scale_red = 1.0, scale_blue = 1.0;
  double radius_term = 1.0;
  double centre[2] = {0.5, 0.5};
  bool distortion_seen = false;
  bool aberration_seen = false;
};

// Handles one Samsung tag (lens name, sensor areas, masking table, levels, presets, black);
// false for a tag that is not one of them.
bool read_samsung_tag(const PentaxNote& note, const IfdEntry& entry, SamsungNoteState& state);

// After the last entry: the as-shot balance from the unmasked levels, the fixed presets of the
// early NX bodies that carry none, and the camera's lens correction (dng_warp_data) from the
// lens data. A sensor radius term of 0 or less would divide by zero: no correction is made.
void finish_samsung_note(const PentaxNote& note, const SamsungNoteState& state);
