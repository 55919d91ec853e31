#pragma once

#include <cstdint>

struct _QVImageInfo;

// An IFD that claims more entries than this is not read (its record stays, empty).
inline constexpr uint32_t kMaxIfdEntries = 512;
// Nested reads (sub-IFDs, and TIFF blocks reached from inside an IFD) deeper than this are not
// made: a file whose nested structures lead back into themselves ends here.
inline constexpr int kMaxIfdNesting = 8;

// Reads the IFD at base + ifd_offset (file position 0 when that is not positive) into the
// record: adds a per-IFD record to tiff_img_data, lets each known tag fill the record and the
// per-IFD record, and follows sub-IFDs. The bytes are the record's file view, the byte order
// its order. Returns the next IFD's offset relative to base, or 0 at the end of the chain, when the
// record list is full, or when the IFD claims more than kMaxIfdEntries entries.
int64_t read_tiff_ifd(int64_t base, int64_t ifd_offset, _QVImageInfo* info);

// Reads the IFD at first_offset and the chain its next-IFD offsets make, until an offset of 0,
// an IFD already read in this walk (a loop), or a full record list.
void read_tiff_ifd_chain(int64_t base, int64_t first_offset, _QVImageInfo* info);

// Takes the record's byte order from the TIFF header at file position `base` and reads the IFD
// chain the header names.
void read_tiff_file(int64_t base, _QVImageInfo* info);
