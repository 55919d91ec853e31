#pragma once

#include <cstdint>

struct _QVImageInfo;

// The white level of the Leaf, Creo and Mamiya backs.
inline constexpr int32_t kLeafMaximum = 16383;

// The rules for Leaf, Creo and Mamiya backs (the MOS metadata already read by the IFD walk):
// the embedded XMP packet, the raw image from the first IFD's first tile, and the loader:
// 16-bit samples, or lossless-JPEG tiles for compression 7 and 99; white level 16383. Backs
// without a colour-filter array (filters 0) have no loader here and stay unidentified.
void apply_leaf_rules(_QVImageInfo* info);
