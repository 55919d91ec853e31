#pragma once

#include <cstdint>
#include <span>

// The VC-5 codebook of highpass band coding: each codeword stands for `run` copies of a
// magnitude (a sign bit follows a non-zero one). Run 0 with magnitude 1 ends a band.
struct Vc5Codeword {
  uint8_t length;  // 1 to 26 bits
  uint32_t code;   // right-aligned
  uint16_t run;
  uint16_t magnitude;
};

inline constexpr int kVc5LongestCodeword = 26;

// The 264 codewords in the codebook's order (by length).
std::span<const Vc5Codeword> vc5_codebook();

// The codeword the top bits of `next` (the next 32 bits of a band, most significant first)
// begin with; none (length 0) when the codebook holds no such codeword.
Vc5Codeword vc5_find_codeword(uint32_t next);
