#pragma once

#include <cstdint>
#include <span>

#include "platform/dng/dng_pixel_buffer.h"

// One strip or tile as stored: `rows` rows of `cols` pixels of `planes` samples.
struct dng_tile_spec {
  uint32_t rows = 0;
  uint32_t fullRows = 0;  // the tile length; a last strip stores fewer rows
  uint32_t cols = 0;
  uint32_t planes = 1;
  uint32_t bitsPerSample = 16;
  uint32_t sampleFormat = 1;
  uint32_t predictor = 1;
  bool bigEndian = false;  // byte order of multi-byte samples in the data
  uint32_t dngVersion = 0;
};

// Each decoder turns one tile's bytes into `out`: rows x cols pixels of interleaved samples
// of the stored pixel type, starting at out.fArea's top-left. Damaged or short data fail
// with the bad-format error; nothing is read outside `data`.
void DecodeUncompressedTile(std::span<const uint8_t> data, const dng_tile_spec& spec,
                            dng_pixel_buffer& out);
void DecodeDeflateTile(std::span<const uint8_t> data, const dng_tile_spec& spec,
                       dng_pixel_buffer& out);
void DecodeLosslessJpegTile(std::span<const uint8_t> data, const dng_tile_spec& spec,
                            dng_pixel_buffer& out);
// Sequential-DCT JPEG of 8 or 12 bits stored under the lossless code (SOF0 or SOF1 frames).
bool IsSequentialDctJpeg(std::span<const uint8_t> data);
void DecodeSequentialDctTile(std::span<const uint8_t> data, const dng_tile_spec& spec,
                             dng_pixel_buffer& out);
// `out` may be smaller than the tile (a tile overhanging the image): what lies beyond it is
// decoded and dropped.
void DecodeLossyJpegTile(std::span<const uint8_t> data, const dng_tile_spec& spec,
                         dng_pixel_buffer& out);
void DecodeJpegXLTile(std::span<const uint8_t> data, const dng_tile_spec& spec,
                      dng_pixel_buffer& out);
