#pragma once

#include <cstdint>

// The filter word of an RGGB sensor: bit 0 clear.
inline constexpr uint32_t kRggb = 0x94949494;
