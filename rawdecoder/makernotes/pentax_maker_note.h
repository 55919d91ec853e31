#pragma once

#include <cstdint>

struct _QVImageInfo;

// Reads the maker note of Pentax, Ricoh and Samsung cameras, found at base + offset, into the
// record: model number and image type (which pick the multi-shot loaders), HDR exposure times,
// ISO, crop origin and size, lens identifier, levels, white-balance presets, the Pentax Huffman
// code the compressed loaders need and, for Samsung NX notes, lens name, sensor areas and
// masked levels. Any header before the directory is stepped over; `order` is the note's
// starting byte order (0x4949 or 0x4D4D), which the header may flip. Reports nothing and never
// changes the record's own byte order. The note is read from the bytes the record lends
// (file_view); offsets outside them read as zeroes.
void read_pentax_samsung_maker_note(int64_t base, int64_t offset, int16_t order,
                                    _QVImageInfo* info);
