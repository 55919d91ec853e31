#pragma once

#include <cstdint>

#include "platform/codec/byte_reader.h"

// How one part of an OpenEXR file lays its pixels out in chunks, as its header's attributes
// declare it, and the order its chunk-offset table lists them in.

enum class ExrPartKind : uint8_t { kUnknown, kScanLines, kTiles, kDeepScanLines, kDeepTiles };

struct ExrPartLayout {
  ExrPartKind kind = ExrPartKind::kUnknown;  // from the "type" attribute
  uint8_t compression = 0;
  int64_t min_x = 0, min_y = 0, max_x = -1, max_y = -1;
  uint32_t tile_width = 0, tile_height = 0;
  uint8_t level_mode = 0;
  uint8_t level_rounding = 0;
  uint64_t pixel_bytes = 0;  // a sample of every channel, as if none were subsampled
  // An attribute's value is not the size OpenEXR's reader of its type takes: the library would
  // read on past it, taking what follows for further attributes.
  bool misread = false;
};

// The attributes up to the header's end, keeping those that place and size the chunks; false
// when the bytes or a name's allowed length end first, or a value is misread.
bool read_exr_part_layout(ByteReader& in, ExrPartLayout& layout);

// a + b and a * b, or the largest value when that does not fit: sizes the file declares.
inline uint64_t saturated_sum(uint64_t a, uint64_t b) {
  return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}
inline uint64_t saturated_product(uint64_t a, uint64_t b) {
  return b != 0 && a > UINT64_MAX / b ? UINT64_MAX : a * b;
}

// Whether the part's compression is one of those OpenEXR here reads (none to DWAB); a later
// library's codes are not.
bool exr_compression_known(const ExrPartLayout& layout);

// What the data window spans each way; 0 when it is empty.
uint64_t exr_window_width(const ExrPartLayout& layout);
uint64_t exr_window_height(const ExrPartLayout& layout);

// Where a chunk lies in its part: its first line (in `y`), or its tile and level.
struct ExrChunkName {
  int64_t x = 0, y = 0, level_x = 0, level_y = 0;
  bool operator==(const ExrChunkName&) const = default;
};

// How a part's chunks cover its data window: no chunks for a layout not read here.
struct ExrChunkGrid {
  uint64_t count = 0;
  uint64_t pixels = 0;      // in the largest chunk
  uint64_t most_bytes = 0;  // the largest chunk's data uncompressed; unbounded for deep data
  uint64_t header_bytes = 0;  // before each chunk's data, its part number included
};

ExrChunkGrid exr_chunk_grid(const ExrPartLayout& layout, bool multi_part);

// The bytes a deep chunk's table of sample counts takes unpacked, which its packed form never
// exceeds.
uint64_t exr_sample_count_bytes(const ExrChunkGrid& grid);

// The names of a part's chunks in the order its offset table lists them: lines top first; tiles
// level by level (a ripmap's y levels outer), rows of tiles top first. Only for a layout
// exr_chunk_grid counts chunks of.
class ExrChunkOrder {
 public:
  explicit ExrChunkOrder(const ExrPartLayout& layout);
  const ExrChunkName& name() const { return name_; }
  void advance();

 private:
  uint64_t tiles_across(int64_t level_x) const;
  uint64_t tiles_down(int64_t level_y) const;

  ExrPartLayout layout_;
  uint64_t lines_ = 0;
  int64_t levels_across_ = 1;
  ExrChunkName name_;
};
