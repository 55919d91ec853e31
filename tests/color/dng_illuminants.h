#pragma once

#include <cstdint>

// The DNG light-source code a profile's calibration illuminant names D50 by.
inline constexpr uint32_t kD50Illuminant = 23;
