/*
 * Chooses how to decode a lens-correction entry and passes its bytes to the matching reader. The
 * entry's byte count and the camera model select a layout first, so an unknown block costs no file
 * read. The bytes are then loaded whole, wrapped in a bounds-checked view, and handed to one
 * reader that writes its results into the note's image record.
 */
#include "rawdecoder/makernotes/canon_lens_correction.h"

#include <vector>

#include "rawdecoder/ifd/ifd_entry.h"
#include "rawdecoder/makernotes/canon_lens_block.h"
#include "rawdecoder/makernotes/canon_lens_layouts.h"
#include "rawdecoder/makernotes/canon_note.h"
#include "rawdecoder/record/image_info.h"

namespace {

constexpr uint32_t kMinBlockSize = 5;

// The model lists are tested before the size, so a 1334-byte block of a listed model uses its
// set's columns. For other models only 1334 bytes has a layout; 1100 and 1500 give none.
CanonLensLayout by_model_set(uint32_t size, uint32_t model) {
  if (one_of(model, {0x80000421, 0x80000424, 0x80000428, 0x80000433, 0x80000450, 0x80000453,
                     0x80000481, 0x80000487, 0x80000495, 0x80000496, 0x80000517, 0x80000518,
                     0x80000543, 0x40000218, 0x40000227}))
    return CanonLensLayout::kModelSetAColumns;
  if (one_of(model, {0x80000435, 0x80000436, 0x80000437, 0x80000464, 0x80000465, 0x80000468,
                     0x80000480, 0x80000497, 0x80000498, 0x80000516, 0x811, 0x812}))
    return CanonLensLayout::kModelSetBColumns;
  return size == 1334 ? CanonLensLayout::kSixSampleColumns : CanonLensLayout::kNone;
}

void read_layout(CanonLensLayout layout, const CanonLensBlock& block, _QVImageInfo* info) {
  switch (layout) {
    case CanonLensLayout::kDistortionOnly:
      return read_canon_lens_distortion_only(block, info);
    case CanonLensLayout::kInterleaved:
      return read_canon_lens_interleaved(block, info);
    case CanonLensLayout::kShortColumns:
      return read_canon_lens_short_columns(block, info);
    case CanonLensLayout::kDeltas:
      return read_canon_lens_deltas(block, info);
    case CanonLensLayout::kModelColumns:
      return read_canon_lens_model_columns(block, info);
    case CanonLensLayout::kSixSampleColumns:
      return read_canon_lens_six_sample_columns(block, info);
    case CanonLensLayout::kModelSetAColumns:
      return read_canon_lens_model_set_columns(block, false, info);
    case CanonLensLayout::kModelSetBColumns:
      return read_canon_lens_model_set_columns(block, true, info);
    // Already filtered out by the caller; listed so that the switch covers every enumerator.
    case CanonLensLayout::kNone:
      return;
  }
}

}  // namespace

CanonLensLayout canon_lens_layout(uint32_t block_size, uint32_t model_id) {
  const uint32_t n = block_size;
  if (n == 472) return CanonLensLayout::kInterleaved;
  if (n == 66) return CanonLensLayout::kDistortionOnly;
  // Must precede the general 1334-byte case below, which would give these three models the
  // six-sample layout.
  if (n == 1334 && one_of(model_id, {0x804, 0x805, 0x808})) return CanonLensLayout::kModelColumns;
  if (n > 967) {
    if (one_of(n, {1100, 1334, 1500})) return by_model_set(n, model_id);
    if (one_of(n, {968, 1004, 1012})) return CanonLensLayout::kDeltas;
    return CanonLensLayout::kNone;
  }
  // Must precede the next test, whose list also holds 632 and would choose the short columns for
  // this model.
  if (n == 632 && model_id == 0x412) return CanonLensLayout::kSixSampleColumns;
  if (one_of(n, {116, 452, 456, 458, 460, 612, 632})) return CanonLensLayout::kShortColumns;
  return CanonLensLayout::kNone;
}

void read_canon_lens_correction(const CanonNote& note, const IfdEntry& entry) {
  // The type check also makes the count a size in bytes, since an UNDEFINED element is one byte.
  if (entry.type != kTiffUndefined || entry.count < kMinBlockSize) return;
  const CanonLensLayout layout = canon_lens_layout(entry.count, note.info->canon.canon_model_id);
  if (layout == CanonLensLayout::kNone) return;
  const std::vector<uint8_t> bytes = note.file.read_vector(note.data_position(entry), entry.count);
  // A short read stops here, before anything is stored; otherwise missing fields would read as 0
  // and the block's size would no longer match its layout.
  if (bytes.size() != entry.count) return;
  // The block is only a view of the vector, so the bytes must stay alive until the reader returns.
  read_layout(layout, CanonLensBlock(bytes, note.order), note.info);
}
