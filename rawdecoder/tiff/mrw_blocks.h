#pragma once

#include <cstdint>

class IfdPass;
struct IfdEntry;
struct _QVImageInfo;

// What an MRW header does with its TIFF block (block type TTW), whose header stands at file
// position `base`.
using MrwTiffBlockReader = void (*)(int64_t base, _QVImageInfo* info);

// Reads the Minolta block header (an MRW file's own header, or one stored inside a TIFF file) at
// file position `offset`: the raw frame and trims (PRD), the as-shot balance (WBG), the camera
// presets (RIF) and the TIFF block (TTW), which goes to `read_tiff_block` and after which the raw
// data start. A header that is not one changes nothing but the two preset temperatures; `order`
// is left as it was.
void read_mrw_blocks(_QVImageInfo* info, int64_t offset, MrwTiffBlockReader read_tiff_block);

// A block header inside a TIFF file: tag 0x7250 points at one, and so does DNGPrivateData in a
// Sony DSLR-A100 file. Its TIFF block is walked into the per-IFD list, where the rules of the
// identification that reads the file see it with the file's own IFDs. One IFD reads at most one
// header, so entries repeated in a hostile file cannot multiply the work.
void read_mrw_blocks_in_ifd(IfdPass& pass, int64_t position);

// Tag 0x7250: the block header at base + the value field. True when the entry was that tag.
bool handle_mrw_block_tag(IfdPass& pass, const IfdEntry& entry);
