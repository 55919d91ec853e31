#pragma once

#include <cstdint>
#include <vector>

#include "platform/dng/dng_rect.h"

class dng_stream;

inline constexpr uint32_t kMaxSamplesPerPixel = 4;

// TIFF values the toolkit reads.
inline constexpr uint32_t ccUncompressed = 1;
inline constexpr uint32_t ccJPEG = 7;  // lossless JPEG in DNG raw IFDs
inline constexpr uint32_t ccDeflate = 8;
inline constexpr uint32_t ccLossyJPEG = 34892;
inline constexpr uint32_t ccJXL = 52546;

inline constexpr uint32_t piCFA = 32803;
inline constexpr uint32_t piLinearRaw = 34892;

inline constexpr uint32_t sfUnsignedInteger = 1;
inline constexpr uint32_t sfFloatingPoint = 3;

inline constexpr uint32_t cpNullPredictor = 1;
inline constexpr uint32_t cpHorizontalDifference = 2;
inline constexpr uint32_t cpFloatingPoint = 3;
inline constexpr uint32_t cpHorizontalDifferenceX2 = 34892;
inline constexpr uint32_t cpHorizontalDifferenceX4 = 34893;
inline constexpr uint32_t cpFloatingPointX2 = 34894;
inline constexpr uint32_t cpFloatingPointX4 = 34895;

inline constexpr uint32_t sfMainImage = 0;  // NewSubFileType of the raw image

// The tags of one IFD that locate and describe image data, with the DNG version tags (which
// only IFD 0 carries).
class dng_ifd {
 public:
  uint64_t fOffset = 0;   // where the IFD starts in the stream
  uint64_t fNextIFD = 0;  // the chain's next IFD, 0 for none

  uint32_t fNewSubFileType = sfMainImage;
  uint32_t fImageWidth = 0;
  uint32_t fImageLength = 0;
  uint32_t fBitsPerSample[kMaxSamplesPerPixel] = {1, 1, 1, 1};
  uint32_t fCompression = ccUncompressed;
  uint32_t fPredictor = cpNullPredictor;
  uint32_t fPhotometricInterpretation = 0xFFFFFFFF;
  uint32_t fSamplesPerPixel = 1;
  uint32_t fPlanarConfiguration = 1;
  uint32_t fSampleFormat = sfUnsignedInteger;

  bool fUsesStrips = false;
  bool fUsesTiles = false;
  uint32_t fRowsPerStrip = 0xFFFFFFFF;
  uint32_t fTileWidth = 0;
  uint32_t fTileLength = 0;
  std::vector<uint64_t> fTileOffsets;  // strips or tiles
  std::vector<uint64_t> fTileByteCounts;

  std::vector<uint64_t> fSubIFDs;

  uint32_t fWhiteLevelCount = 0;
  uint32_t fWhiteLevel[kMaxSamplesPerPixel] = {};

  uint32_t fDNGVersion = 0;          // the four version bytes, first byte highest
  uint32_t fDNGBackwardVersion = 0;  // 0 when absent

  // Reads the entries of the IFD at fOffset; entries whose values lie outside the stream
  // are ignored. Returns the offset of the next IFD (0 for none).
  uint64_t Parse(dng_stream& stream);

  // Image data whose layout, types and compression this toolkit can read.
  bool IsValidDNG() const;

  // Strips are tiles as wide as the image and RowsPerStrip high.
  uint32_t TileWidth() const { return fUsesTiles ? fTileWidth : fImageWidth; }
  uint32_t TileLength() const;
  uint32_t TilesAcross() const;
  uint32_t TilesDown() const;
  // Where tile `index` (row-major) sits; it may reach beyond the image.
  dng_rect TileArea(uint32_t index) const;
  // Rows stored for the tile: a whole tile, but a strip stops at the image's last row.
  uint32_t TileRowsStored(uint32_t index) const;

 private:
  void ParseTag(dng_stream& stream, uint32_t tag, uint32_t type, uint32_t count);
};
