#pragma once

#include <cstdint>
#include <span>

// A CR3 raw frame's coded data start with headers: per tile a tile record, then per plane a
// plane record and its subband records, each 12 bytes (a marker, the count 8 of the bytes that
// follow, the part's coded size, flags). The tiles' coded data follow the headers.

// The bytes the headers at the start of `data` take together with the tile sizes they declare:
// what the frame needs at least. 0 when `data` does not start with a tile record of that form
// (a frame coded otherwise, or no frame).
uint64_t crx_declared_frame_bytes(std::span<const uint8_t> data);
