#pragma once

#include <cstdint>
#include <span>

// The code tables of Canon's CRW coding, in the DHT-style form DecodeTreePool::build takes. A
// file names one of three sets; each set has a tree for the first symbol of a block and one for
// the others.
inline constexpr int32_t kCrwDecodeTableSets = 3;

std::span<const uint8_t> crw_first_symbol_table(int32_t set);
std::span<const uint8_t> crw_other_symbol_table(int32_t set);
