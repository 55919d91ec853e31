#pragma once

#include <cstdint>
#include <span>

// Whether a JPEG's coded data stop short of what its frame declares, told from its markers
// alone, without decoding: the file ends before its end-of-image marker (inside a segment or a
// scan), or a Huffman-coded scan holds fewer bytes than the fewest bits its blocks can be coded
// in (a frame declared larger than its data). Damage that is no cut is left to the decoder.
bool jpeg_data_stop_short(std::span<const uint8_t> bytes);
