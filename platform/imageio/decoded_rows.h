#pragma once

#include <cstdint>
#include <vector>

#include "platform/imageio/image_source.h"

namespace image_source_formats {

// Whether the rows start zeroed, for a reader that leaves some pixels unwritten, or as
// allocated, for one whose decoder writes every row: a large frame's memory is then not touched
// before the decoder fills it, nor at all when its data fail first.
enum class RowsStart { kZeroed, kWrittenByDecoder };

// Where a reader puts the rows it decodes, in any order and each as often as it likes (the
// passes of an interlaced picture fill a row in steps, planar data one component at a time).
// The full decode keeps every row in the image. A reduced decode keeps, at full width, only the
// rows that nearest_source_index picks for a picture of at most `max_long_side` pixels on its
// long side, and at the end only their picked columns: its peak is the picked rows and one row
// in the reader's hands, not the frame.
class DecodedRows {
 public:
  // Into `image`: every row when `max_long_side` is 0, else the reduced picture.
  explicit DecodedRows(DecodedImage& image, uint32_t max_long_side = 0)
      : image_(image), max_long_side_(max_long_side) {}

  bool reduces() const { return max_long_side_ != 0; }
  // The size a frame of this size ends up at: its own for the full decode.
  ImageSize end_size(uint64_t width, uint64_t height) const;

  // Checks the frame's size as allocate_decoded_image does and makes room for its rows.
  bool allocate(uint64_t width, uint64_t height, uint32_t components, uint32_t bits_per_component,
                bool floating, RowsStart start);
  // The same, for a decoder that reduces the frame itself and delivers rows of `delivered`
  // size; the frame is still checked at its own size.
  bool allocate_delivered(uint64_t width, uint64_t height, uint32_t components,
                          uint32_t bits_per_component, bool floating, RowsStart start,
                          ImageSize delivered);

  // The delivered rows' size and bytes a row.
  uint64_t width() const { return delivered_.width; }
  uint64_t height() const { return delivered_.height; }
  uint64_t row_bytes() const { return delivered_row_bytes_; }
  // Whether what is written to row `y` is kept.
  bool keeps(uint64_t y) const;
  // Where delivered row `y` goes. A kept row keeps what was written to it; any other is a
  // scratch row, overwritten by the next call.
  uint8_t* row(uint64_t y);
  // Sets every pixel of every kept row to `pixel` (row_bytes() / width() bytes).
  void fill(const uint8_t* pixel);
  // The image, when every row goes straight into it (the full decode); null otherwise.
  DecodedImage* whole() { return reduces() ? nullptr : &image_; }
  // Moves the picked columns of the kept rows into the image, which is complete after it.
  void finish();

 private:
  // The index in kept_rows_ of delivered row `y`, or kept_rows_.size() when it is not kept.
  uint64_t kept_index(uint64_t y) const;

  DecodedImage& image_;
  uint32_t max_long_side_ = 0;
  ImageSize delivered_;
  uint64_t delivered_row_bytes_ = 0;
  uint64_t pixel_bytes_ = 0;
  std::vector<uint64_t> kept_rows_;  // the delivered rows picked, ascending and distinct
  std::vector<uint8_t> kept_;        // their samples, full width
  std::vector<uint8_t> scratch_;
};

// The rows of a whole decoded image into `rows`; false when they do not fit it.
bool put_whole_image(const DecodedImage& image, DecodedRows& rows);

}  // namespace image_source_formats
