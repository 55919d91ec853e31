#pragma once

#include <cstdint>
#include <span>

class IfdPass;
struct IfdEntry;
struct _QVImageInfo;

// The Nikon lens-correction block (tag 0xC7D5): false for any other tag. A block of type
// UNDEFINED, at least 448 bytes, all present in the file and starting with "nikon" in any case
// is fitted into the record's warp and vignette records; anything else leaves them as they were.
bool read_nikon_lens_correction(IfdPass& pass, const IfdEntry& entry);

// The block's bytes (its entry's count of them) into the warp and vignette records: sampled
// curves fitted by least squares in the layouts of 764 and 700 bytes, coefficients converted in
// the marker layout of any other size.
void fit_nikon_lens_block(std::span<const uint8_t> block, _QVImageInfo* info);
