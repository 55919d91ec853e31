#pragma once

#include <cstddef>
#include <cstdint>

// A dng_loaders fuzz input: this header of record fields as identification would fill them for a
// DNG or lossless-JPEG raw IFD, `block_count` 32-bit block offsets into the file, `table_length`
// 16-bit LinearizationTable entries, then the file's bytes. Host byte order.
#pragma pack(push, 1)
struct DngLoadFuzzHeader {
  uint8_t loader;  // index into the target's loader table, modulo its length
  uint8_t flags;   // DngLoadFuzzFlag bits
  uint16_t raw_width;
  uint16_t raw_height;
  uint8_t samples_per_pixel;
  uint8_t bits_per_sample;
  uint16_t block_width;   // tiles: tile width; strips: rows per strip
  uint16_t block_height;  // tiles: tile height
  uint8_t block_count;
  uint8_t table_length;
  uint16_t black;
  uint16_t maximum;
  uint16_t white_levels[3];
  uint16_t active_area[4];  // top, left, bottom, right
  int32_t dng_version;
};
#pragma pack(pop)
static_assert(sizeof(DngLoadFuzzHeader) == 36);

enum DngLoadFuzzFlag : uint8_t {
  kDngFuzzBigEndian = 1,
  kDngFuzzTiles = 2,
  kDngFuzzAlternateRows = 4,
  kDngFuzzWhiteLevels = 8,
  kDngFuzzShortBuffer = 16,  // the output holds one sample less than the frame
  kDngFuzzActiveArea = 32,
};

// The loaders in the target's table, in this order.
enum class DngFuzzLoader : uint8_t {
  kRgb,
  kRgb8,
  kMono,
  kCfa8,
  kCfa,
  kLosslessJpegTiled,
  kLosslessJpegGrid,
  kSonyYcbcr,
};
inline constexpr size_t kDngFuzzLoaderCount = 8;
