#pragma once

#include <cstdint>

// TIFF Compression codes the identification rules share.
inline constexpr uint16_t kCompressionNone = 1;
inline constexpr uint16_t kCompressionLosslessJpeg = 7;
