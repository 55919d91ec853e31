/*
 * Delivers a TIFF's stored rows in order to a callback, whether the file keeps them in strips or
 * tiles, and builds direct decoding on top of that. read_plane_rows picks the strip or tile
 * reader, which checks libtiff's block size against the layout before reading. read_direct_samples
 * passes a callback that copies the kept rows into DecodedRows, interleaving separate planes as it
 * goes. Rows reach the callback before later ones are read, so a false result can follow partly
 * written output.
 */
#include "platform/imageio/tiff_rows.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/imageio/image_source_formats.h"

namespace image_source_formats {
namespace {

constexpr uint16_t kDoubleBits = 64;

uint64_t packed_bytes(uint64_t pixels, uint64_t pixel_bits) {
  // Rounds up to whole bytes, as TIFF rows are padded: ten 1-bit pixels take (10 + 7) / 8 = 2
  // bytes.
  return (pixels * pixel_bits + 7) / 8;
}

bool read_strip_rows(TIFF* tiff, const TiffLayout& layout, uint16_t plane, uint64_t row_bytes,
                     const RowSink& sink) {
  // TIFFReadScanline writes as much as libtiff's own scanline size, so a buffer sized from the
  // layout is used only when the two agree.
  if (static_cast<uint64_t>(TIFFScanlineSize64(tiff)) != row_bytes) return false;
  std::vector<uint8_t> row(static_cast<size_t>(row_bytes));
  for (uint32_t y = 0; y < layout.height; ++y) {
    if (TIFFReadScanline(tiff, row.data(), y, plane) < 0) return false;
    // The buffer is reused for the next row, so a sink must copy what it wants to keep.
    sink(y, row.data());
  }
  return true;
}

// Tiles a band at a time: each row of the band put together from the tiles across it.
bool read_tile_rows(TIFF* tiff, const TiffLayout& layout, uint16_t plane, uint64_t pixel_bits,
                    uint64_t row_bytes, const RowSink& sink) {
  uint32_t tile_width = 0, tile_height = 0;
  TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tile_width);
  TIFFGetField(tiff, TIFFTAG_TILELENGTH, &tile_height);
  // A tile row must end on a byte boundary, because the tiles of a band are joined with byte
  // copies. The zero tests also keep the loops below advancing.
  if (tile_width == 0 || tile_height == 0 || (tile_width * pixel_bits) % 8 != 0) return false;
  const uint64_t tile_row = tile_width * pixel_bits / 8;
  // libtiff bounds a tile's size only by its own arithmetic.
  if (!decoded_size_fits(tile_row, tile_height) || !decoded_size_fits(row_bytes, tile_height) ||
      static_cast<uint64_t>(TIFFTileSize64(tiff)) != tile_row * tile_height)
    return false;
  std::vector<uint8_t> tile(static_cast<size_t>(tile_row * tile_height));
  std::vector<uint8_t> band(static_cast<size_t>(row_bytes * tile_height));
  for (uint32_t ty = 0; ty < layout.height; ty += tile_height) {
    // The last band may be shorter than a tile: a height of 100 with tiles of 64 leaves 36 rows,
    // and the padding below them is dropped.
    const uint64_t rows = std::min<uint64_t>(tile_height, layout.height - ty);
    for (uint32_t tx = 0; tx < layout.width; tx += tile_width) {
      if (TIFFReadTile(tiff, tile.data(), tx, ty, 0, plane) < 0) return false;
      const uint64_t at = tx * pixel_bits / 8;
      // Cuts the padding of the rightmost tile: with 8-bit pixels, width 100 and tiles of 64, the
      // second tile starts at byte 64 and gives 36 bytes.
      const uint64_t bytes = std::min(tile_row, row_bytes - at);
      for (uint64_t r = 0; r < rows; ++r)
        std::memcpy(band.data() + r * row_bytes + at, tile.data() + r * tile_row, bytes);
    }
    for (uint64_t r = 0; r < rows; ++r)
      sink(static_cast<uint32_t>(ty + r), band.data() + r * row_bytes);
  }
  return true;
}

// `count` stored samples into every `step`-th decoded sample of `out`, doubles narrowed.
void put_samples(const uint8_t* stored, uint64_t count, const TiffLayout& layout, uint64_t step,
                 uint8_t* out) {
  // The copy through a local float applies for every step, so doubles cannot take the block copy
  // below. `step` counts decoded samples, which are 4 bytes here, not 8.
  if (layout.bits == kDoubleBits) {
    for (uint64_t i = 0; i < count; ++i) {
      double value;
      std::memcpy(&value, stored + i * sizeof value, sizeof value);
      const auto narrowed = static_cast<float>(value);
      std::memcpy(out + i * step * sizeof narrowed, &narrowed, sizeof narrowed);
    }
    return;
  }
  const uint64_t sample_bytes = layout.bits / 8u;
  if (step == 1) {
    std::memcpy(out, stored, count * sample_bytes);
    return;
  }
  for (uint64_t i = 0; i < count; ++i)
    std::memcpy(out + i * step * sample_bytes, stored + i * sample_bytes, sample_bytes);
}

}  // namespace

bool read_plane_rows(TIFF* tiff, const TiffLayout& layout, uint16_t plane, uint64_t pixel_bits,
                     const RowSink& sink) {
  const uint64_t row_bytes = packed_bytes(layout.width, pixel_bits);
  return TIFFIsTiled(tiff) ? read_tile_rows(tiff, layout, plane, pixel_bits, row_bytes, sink)
                           : read_strip_rows(tiff, layout, plane, row_bytes, sink);
}

// The allocation in read_direct and the plane offsets in read_direct_samples both use this, so it
// must agree with the size put_samples writes.
uint16_t decoded_bits(const TiffLayout& layout) {
  return layout.bits == kDoubleBits ? uint16_t{32} : layout.bits;
}

bool read_direct_samples(TIFF* tiff, const TiffLayout& layout, DecodedRows& rows) {
  // The decoded size, not the stored one: for doubles, plane 1 starts 4 bytes into the row.
  const uint64_t out_sample_bytes = decoded_bits(layout) / 8u;
  if (layout.planar == PLANARCONFIG_CONTIG || layout.samples == 1) {
    const uint64_t samples = uint64_t{layout.width} * layout.samples;
    return read_plane_rows(tiff, layout, 0, uint64_t{layout.samples} * layout.bits,
                           [&](uint32_t y, const uint8_t* row) {
                             // Rows that are not kept are still read, as the readers go through
                             // the whole plane, but are not copied.
                             if (rows.keeps(y)) put_samples(row, samples, layout, 1, rows.row(y));
                           });
  }
  // Each pass fills one sample of every pixel. With three 16-bit planes, pixel 2 of plane 1 lands
  // at byte 1 * 2 + 2 * 3 * 2 = 14.
  for (uint16_t s = 0; s < layout.samples; ++s) {
    const bool read =
        read_plane_rows(tiff, layout, s, layout.bits, [&](uint32_t y, const uint8_t* row) {
          if (rows.keeps(y))
            put_samples(row, layout.width, layout, layout.samples,
                        rows.row(y) + s * out_sample_bytes);
        });
    if (!read) return false;
  }
  return true;
}

}  // namespace image_source_formats
