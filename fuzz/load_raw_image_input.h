#pragma once

#include <cstddef>
#include <cstdint>

// A load_raw_image fuzz input: this header of record fields as identification would fill
// them, then the bytes of the file to load. Kept in host byte order: inputs are not portable
// between machines of different endianness, which fuzzing does not need.
#pragma pack(push, 1)
struct LoadFuzzHeader {
  uint8_t loader;  // index into the target's loader table, modulo its length
  uint8_t flags;   // LoadFuzzFlag bits
  int16_t raw_width;
  int16_t raw_height;
  int16_t width;
  int16_t height;
  int8_t top_margin;
  int8_t left_margin;
  uint16_t bits_per_sample;
  uint32_t data_length;
  uint32_t data_offset;
  uint16_t maximum;
  uint16_t black;
  uint32_t filters;
  uint16_t fuji_blacks[4];
  uint8_t xtrans_seed;
  uint8_t colors;
  uint32_t eip_offset;  // with kEipWindow: the member's place in the file
  uint32_t eip_length;
};
#pragma pack(pop)
static_assert(sizeof(LoadFuzzHeader) == 48);

enum LoadFuzzFlag : uint8_t {
  kFuzzBigEndian = 1,
  kFuzzXTrans = 2,
  kFuzzFujiBlackFix = 4,
  kFuzzEipWindow = 8,
  kFuzzDualPixel = 16,
  kFuzzBagInterpolation = 32,
  kFuzzFoveon = 64,
  kFuzzNoBuffers = 128,
};

inline constexpr size_t kLoadFuzzLoaderCount = 19;
