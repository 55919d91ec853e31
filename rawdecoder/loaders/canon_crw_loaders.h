#pragma once

#include <cstdint>

struct _QVImageInfo;

// Loaders of Canon's CIFF (CRW) files.

// The white level of their 10-bit samples.
inline constexpr int32_t kCrwTenBitMaximum = 1023;

// The coded data (blocks of 64 samples, two code trees from the set canon_crw_table names,
// optional low bits before them) into cfa_pix cropped to the image; the masked columns of the
// image's rows give black. A file too short for its frame, a missing table set, a stored width
// that is not a multiple of 8 or data that end early fail with kLoaderDataError.
void load_canon_crw_raw(_QVImageInfo* info);

// False when the file is too short for the coded data of its stored frame (every block of 64
// samples takes at least two bits).
bool crw_file_can_hold_frame(const _QVImageInfo* info);

// The PowerShot 600's 10-bit rows (even rows first, then odd) at data_offset into cfa_pix,
// scaled by the sensor's fixed gains after the black of the masked columns is taken off; then
// the white balance measured on the image (pre_mul), the colour matrix it selects (rgb_cam) and
// the white level. Rows wider than 896 samples fail with kLoaderDataError.
void load_canon_600_raw(_QVImageInfo* info);
