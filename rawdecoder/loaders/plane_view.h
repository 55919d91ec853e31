#pragma once

#include <cstdint>
#include <optional>
#include <span>

// Whether a row may be wider than the stride. Some layouts write each stored row whole at the
// image's narrower stride: a row's tail lands on the start of the next row, which then
// overwrites it, so rows must be written top to bottom.
enum class RowOverlap { kRefused, kLaterRowsWin };

// A 2-D view of a loader's output plane: `height` rows of `width` samples, each row `stride`
// samples after the one above. It is made (by plane_in) only once the plane is known to hold
// every row, so a kernel addresses rows and columns without computing offsets by hand.
class PlaneView {
 public:
  uint64_t width() const { return width_; }
  uint64_t height() const { return height_; }

  std::span<uint16_t> row(uint64_t r) const { return {data_ + r * stride_, width_}; }

  // The columns [first, first + count) of every row, as a plane of its own; `first + count`
  // must not pass the width.
  PlaneView columns(uint64_t first, uint64_t count) const {
    return PlaneView(data_ + first, count, height_, stride_);
  }

  friend std::optional<PlaneView> plane_in(uint16_t* data, uint64_t size_bytes, uint64_t width,
                                           uint64_t height, uint64_t stride, RowOverlap overlap);

 private:
  PlaneView(uint16_t* data, uint64_t width, uint64_t height, uint64_t stride)
      : data_(data), width_(width), height_(height), stride_(stride) {}

  uint16_t* data_;
  uint64_t width_;
  uint64_t height_;
  uint64_t stride_;
};

// `data`, a buffer of `size_bytes` bytes, as `height` rows of `width` samples `stride` apart;
// none when it is missing, a row is wider than the stride (unless `overlap` allows it), or the
// rows do not fit. Each size fits in 32 bits (the record's dimensions), so the products stay in
// 64 bits.
inline std::optional<PlaneView> plane_in(uint16_t* data, uint64_t size_bytes, uint64_t width,
                                         uint64_t height, uint64_t stride,
                                         RowOverlap overlap = RowOverlap::kRefused) {
  if (!data || (width > stride && overlap == RowOverlap::kRefused)) return std::nullopt;
  const uint64_t samples = height == 0 || width == 0 ? 0 : (height - 1) * stride + width;
  if (samples > size_bytes / sizeof(uint16_t)) return std::nullopt;
  return PlaneView(data, width, height, stride);
}
