#pragma once

#include <cstdint>
#include <span>

class IfdPass;
struct IfdEntry;
struct _QVImageInfo;


// OpcodeList1-3 of a main image (with a DNG tag record, as UNDEFINED bytes): the list is kept
// as stored, and lists 2 and 3 are searched for lens-correction opcodes.
void read_opcode_list(IfdPass& pass, const IfdEntry& entry);

// ProfileGainTableMap of a main image, kept as stored.
void read_profile_gain_table_map(IfdPass& pass, const IfdEntry& entry);

// Walks a stored opcode list (big-endian whatever the file's order) and turns its
// WarpRectilinear, WarpFisheye and FixVignetteRadial opcodes into the record's lens-correction
// records. With `count_limited_by_size` the opcode count is capped by the list's byte count.
// The walk never reads outside `list`.
void read_lens_opcodes(std::span<const uint8_t> list, bool count_limited_by_size,
                       _QVImageInfo* info);
