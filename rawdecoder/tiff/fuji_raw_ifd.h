#pragma once

#include <cstdint>

class IfdPass;
struct IfdEntry;
struct _QVImageInfo;

// Tag 0xF000 of the IFD at the start of an RAF file's raw section: reads the raw IFD it points
// to. False for any other tag or IFD.
bool read_fuji_raw_ifd_entry(IfdPass& pass, const IfdEntry& entry);

// Fuji's raw IFD at base + offset, in the record's order: raw size, bits per sample, where the
// samples are and how many bytes they take, black levels (per CFA position where they differ)
// the white-balance gains and the lens-correction fits. A directory of 0 or more than 512 entries
// is not read.
void read_raf_raw_ifd(int64_t base, uint32_t offset, _QVImageInfo* info);
