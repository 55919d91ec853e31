#pragma once

#include <cstdint>

// PhotometricInterpretation codes of the DNG raw images the tests build.
inline constexpr uint16_t kCfa = 32803;
inline constexpr uint16_t kLinearRaw = 34892;
