#pragma once

#include <cstdint>
#include <span>
#include <vector>

// The camera-metadata block of an X3F file as the camera coded it: scrambled (type 2) or as a
// Huffman-predicted array of 12-bit values (type 4).

enum class CamfBlockResult {
  kDecoded,
  kAbsent,  // another identifier or coding type: the file simply has no usable block
  kBroken,  // sizes that the section cannot hold, or a code that leaves its table
};

struct CamfBlock {
  CamfBlockResult result = CamfBlockResult::kAbsent;
  std::vector<uint8_t> bytes;
};

// Decodes the section's bytes (from its "SECc" identifier to its end).
CamfBlock decode_camf_block(std::span<const uint8_t> section);
