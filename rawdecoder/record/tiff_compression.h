#pragma once

#include <cstdint>

// TIFF Compression codes the identification rules and the frame check share.
inline constexpr uint16_t kCompressionNone = 1;
inline constexpr uint16_t kCompressionLosslessJpeg = 7;
inline constexpr uint16_t kCompressionDeflate = 8;
inline constexpr uint16_t kCompressionVc5 = 9;
inline constexpr uint16_t kCompressionLossyJpeg = 34892;
inline constexpr uint16_t kCompressionJpegXl = 52546;
