#pragma once

#include <cstdint>

// TIFF PhotometricInterpretation codes the identification rules test.
inline constexpr uint16_t kPhotometricRgb = 2;
inline constexpr uint16_t kPhotometricYCbCr = 6;
inline constexpr uint16_t kPhotometricCfa = 32803;
inline constexpr uint16_t kPhotometricLinearRaw = 34892;
