#pragma once

#include <cstdint>

struct CanonNote;
struct IfdEntry;

// The layouts of Canon's lens-correction block, told apart by its size and the camera model.
enum class CanonLensLayout {
  kNone,
  kDistortionOnly,    // 66 bytes
  kInterleaved,       // 472 bytes
  kShortColumns,      // 116, 452 to 460, 612 and 632 bytes
  kDeltas,            // 968, 1004 and 1012 bytes
  kModelColumns,      // 1334 bytes of the models 0x804, 0x805 and 0x808
  kSixSampleColumns,  // 632 bytes of model 0x412, 1334 bytes of the other models
  kModelSetAColumns,  // 1100, 1334 and 1500 bytes of the models of set A
  kModelSetBColumns,  // the same sizes of the models of set B
};

CanonLensLayout canon_lens_layout(uint32_t block_size, uint32_t model_id);

// Maker-note tag 0x4015 (UNDEFINED, at least 5 bytes, at base + value): the block's tables
// fitted into the record's warp and vignette records. A block of no known layout, or one the
// file holds only in part, leaves the record as it was.
void read_canon_lens_correction(const CanonNote& note, const IfdEntry& entry);
