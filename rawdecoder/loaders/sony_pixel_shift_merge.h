#pragma once

#include <cstdint>

#include "rawdecoder/record/image_info.h"

// The code of a pixel-shift set that cannot be merged: the file name has no frame number, the
// shot count is not 4 or 16, or a sibling frame is missing, unreadable or not the expected one.
inline constexpr int32_t kSonyPixelShiftSetIncomplete = -929215;

// Merges the four 16-bit frames of a Sony pixel-shift group, the opened file and the three
// siblings whose names differ only in their trailing frame number (the group of four the
// opened frame belongs to), into full pixels of img_pix (raw_width x raw_height): each frame's
// CFA samples move by that frame's one-pixel offset, and the two greens are averaged. A sibling
// counts when it identifies as the same-sized multi-shot frame of the expected position with
// its data whole; the opened file's own frame cut short is kLoaderDataError. Pixels no frame
// reaches keep 0xFFFF. The merged image then asks for the
// half-pixel re-centring of merged shots. The siblings open through the record's open_sibling,
// which the load entry sets; without it the set is incomplete.
void load_sony_pixel_shift_merge_raw(_QVImageInfo* info);
