#pragma once

#include <cstdint>

#include "rawdecoder/loaders/vc5_decoder.h"

// The VC-5 bit reader: 32-bit big-endian words of the memory block, taken most significant
// bit first. A word past the block's whole words reads as zero and sets the bitstream's error
// to kVc5EndOfData, so nothing is read outside the block.

inline constexpr uint32_t kVc5MemoryStream = 2;

// The stream's words.
inline constexpr int kVc5WordBits = 32;
inline constexpr uint64_t kVc5WordBytes = 4;

// The next n bits (0 to 32).
uint32_t vc5_get_bits(vc5_bitstream* bits, int n);
// Skips `bytes` bytes of the stream; the bits held are kept.
void vc5_skip_bytes(vc5_bitstream* bits, uint64_t bytes);
// Drops the bits held that do not fill a byte, then whole bytes until the next word boundary.
void vc5_realign(vc5_bitstream* bits);

// One tag-value segment: the tag as a signed 16-bit number, the value as 16 bits.
struct Vc5Segment {
  int16_t tag;
  uint16_t value;
};
Vc5Segment vc5_read_segment(vc5_bitstream* bits);
