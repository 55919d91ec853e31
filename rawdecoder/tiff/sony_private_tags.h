#pragma once

#include <cstdint>
#include <span>

#include "rawdecoder/tiff/sony_lens_correction.h"

class IfdPass;
struct IfdEntry;
struct _QVImageInfo;

// Sony's private tags (0x7000 .. 0x7982) in any IFD of the file: the position, length and key
// of the scrambled private block, the tone curve, the valid raw size, small-raw multipliers,
// levels, white balances and the lens tables. False for any other tag. `lens` is the IFD's own.
bool handle_sony_tag(IfdPass& pass, SonyLensPass& lens, const IfdEntry& entry);

// After the IFD's last entry: the aberration fit, and with the 0x7000 mark the camera crop's
// size turned into the margins right and below it.
void finish_sony_ifd(IfdPass& pass, const SonyLensPass& lens);

// Reads the one IFD at the start of the descrambled private block: white balances, levels and
// the lens tables. Offsets in it are file offsets; `base` (minus the block's file position) turns
// them into block positions. An entry count of 0 or above 512 reads nothing; an entry whose
// values do not lie wholly inside the block is passed over.
void read_memory_ifd(int64_t base, _QVImageInfo* info, std::span<const uint8_t> block);
