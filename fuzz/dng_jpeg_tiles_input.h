// A dng_jpeg_tiles fuzz input: this header describing the tile, then the tile's bytes.
#pragma once

#include <cstdint>

#pragma pack(push, 1)
struct JpegTileFuzzHeader {
  uint8_t decoder;  // even: sequential DCT; odd: lossy JPEG
  uint8_t rows;     // 1 + rows % 64
  uint8_t cols;     // 1 + cols % 64
  uint8_t planes;   // 1 + planes % 4
  uint8_t bits;     // 8, 12 or 16 by bits % 3
};
#pragma pack(pop)
static_assert(sizeof(JpegTileFuzzHeader) == 5);

inline constexpr uint32_t kJpegTileFuzzMaxSide = 64;
inline constexpr uint32_t kJpegTileFuzzMaxPlanes = 4;
inline constexpr uint32_t kJpegTileFuzzBits[] = {8, 12, 16};
