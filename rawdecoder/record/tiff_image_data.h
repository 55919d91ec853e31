#pragma once

#include <cstdint>
#include <memory>
#include <span>

// What the TIFF reader found in one IFD. Created for every IFD read with the TIFF defaults of
// the tags that have one (an IFD without NewSubfileType is a main image) and zeros elsewhere, kept
// in the decoder record's tiff_img_data list during identification, then released. Offsets are as
// stored in the IFD, relative to the TIFF header.
struct _TIFF_ImageData {
  int32_t subfile_type;  // kTiffSubfileMainImage unless a NewSubfileType entry says otherwise
  int32_t width;
  int32_t height;
  uint16_t bits_per_sample;
  uint16_t compression;
  uint16_t photometric;
  uint16_t sample_format;
  uint16_t orientation;
  uint16_t samples_per_pixel;
  uint16_t planar_config;
  int32_t tile_width;
  int32_t tile_height;
  int32_t tile_count;          // elements really stored in tile_offsets
  int64_t* tile_offsets;       // heap, tile_count elements
  uint32_t* tile_byte_counts;  // heap, tile_byte_counts_count elements
  int32_t strip_count;         // elements really stored in strip_offsets (not the entry's count)
  int64_t* strip_offsets;      // heap, strip_count elements
  int32_t rows_per_strip;
  uint32_t* strip_byte_counts;  // heap, strip_byte_counts_count elements
  int64_t jpeg_offset;
  uint32_t jpeg_length;
  uint16_t cfa_repeat_rows;
  uint16_t cfa_repeat_cols;
  uint8_t* cfa_pattern;  // heap, cfa_repeat_rows x cfa_repeat_cols bytes; no reader fills it
  // Element counts of the byte-count arrays, which an IFD may give with a count of their own.
  int32_t strip_byte_counts_count;
  int32_t tile_byte_counts_count;
  // The StripOffsets entry's own count, also when none of its values could be stored.
  int32_t strip_offsets_listed;
};

inline constexpr int32_t kTiffSubfileMainImage = 0;
inline constexpr int32_t kTiffSubfileReducedImage = 1;
// The TIFF defaults of the other tags that have one.
inline constexpr uint16_t kTiffDefaultBitsPerSample = 1;
inline constexpr uint16_t kTiffDefaultCompression = 1;  // none
inline constexpr uint16_t kTiffDefaultSamplesPerPixel = 1;
inline constexpr uint16_t kTiffDefaultPlanarConfig = 1;  // chunky
inline constexpr uint16_t kTiffDefaultSampleFormat = 1;  // unsigned integers

// Frees the record's arrays and the record, and nulls the slot; harmless on null.
void release_tiff_image_data(_TIFF_ImageData*& ifd);

struct TiffImageDataDeleter {
  void operator()(_TIFF_ImageData* ifd) const noexcept { release_tiff_image_data(ifd); }
};
using TiffImageDataPtr = std::unique_ptr<_TIFF_ImageData, TiffImageDataDeleter>;

// A new record holding the TIFF defaults (main image, uncompressed, one sample of one bit,
// chunky, unsigned) and zeros elsewhere; null when it cannot be allocated.
TiffImageDataPtr create_tiff_image_data();

// Array setters for repeated tags: the earlier array is released and the element count set to
// what is really stored. They return false, leaving the array null and its count 0, when the
// copy cannot be allocated.
bool set_tiff_strip_offsets(_TIFF_ImageData* ifd, std::span<const int64_t> offsets);
bool set_tiff_strip_byte_counts(_TIFF_ImageData* ifd, std::span<const uint32_t> counts);
bool set_tiff_tile_offsets(_TIFF_ImageData* ifd, std::span<const int64_t> offsets);
bool set_tiff_tile_byte_counts(_TIFF_ImageData* ifd, std::span<const uint32_t> counts);
