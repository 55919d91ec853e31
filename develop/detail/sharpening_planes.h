#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

// Leaves new elements uninitialised: every plane is written in full by a banded pass before
// it is read, so zero-filling 24 megapixels on one thread first would only cost time.
template <typename T>
struct UninitialisedAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = UninitialisedAllocator<U>;
  };
  UninitialisedAllocator() = default;
  template <typename U>
  explicit UninitialisedAllocator(const UninitialisedAllocator<U>&) {}
  template <typename U>
  void construct(U* p) {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

using PlaneValues = std::vector<float, UninitialisedAllocator<float>>;

// Plane storage kept between renders: faulting in fresh 24-megapixel planes for every render
// costs more than the stages' arithmetic. A plane takes the smallest kept buffer that fits and
// gives it back when it ends; a few of the largest are kept.
PlaneValues take_plane_values(size_t count);
void give_back_plane_values(PlaneValues&& values);
// Frees every kept buffer.
void release_kept_planes();

// A packed plane of lightness values (0 to 1 for an image) that the sharpening and clarity
// stages blur and combine. A new plane's values are undefined until written. Every operation
// below cuts the rows into bands over the shared pool and computes each output from inputs no
// band writes, so the result is the same on any number of threads.
struct SharpenPlane {
  int64_t width = 0;
  int64_t height = 0;
  PlaneValues values;

  SharpenPlane(int64_t w, int64_t h)
      : width(w), height(h), values(take_plane_values(static_cast<size_t>(w * h))) {}
  SharpenPlane(const SharpenPlane& other) : SharpenPlane(other.width, other.height) {
    std::copy(other.values.begin(), other.values.end(), values.begin());
  }
  SharpenPlane& operator=(const SharpenPlane&) = delete;
  ~SharpenPlane() { give_back_plane_values(std::move(values)); }

  float& at(int64_t x, int64_t y) { return values[static_cast<size_t>(y * width + x)]; }
  float at(int64_t x, int64_t y) const { return values[static_cast<size_t>(y * width + x)]; }
  const float* row(int64_t y) const { return &values[static_cast<size_t>(y * width)]; }
  float* row(int64_t y) { return &values[static_cast<size_t>(y * width)]; }
};

// Runs work(first, end) over runs of whole rows that together cover the plane.
void for_each_element_run(const SharpenPlane& plane,
                          const std::function<void(size_t first, size_t end)>& work);

// The rows above, at and below row y, edges extended.
struct RowTriple {
  const float* above;
  const float* centre;
  const float* below;
};
RowTriple row_triple(const SharpenPlane& plane, int64_t y);

// out = one row of a 3 x 3 convolution (kernel row after row), edges extended.
void convolve_3x3_row(const RowTriple& rows, int64_t width, std::span<const float, 9> kernel,
                      float* out);

// Rows of source convolved with taps (odd count) down the columns and then along the row, the
// edges extended by repeating their pixels; one per band, so passes can combine a blurred row
// with others while it is in cache.
class SeparableRows {
 public:
  SeparableRows(const SharpenPlane& source, std::span<const float> taps);
  // out = row y of the convolution (width values).
  void row(int64_t y, float* out);

 private:
  const SharpenPlane& source_;
  std::span<const float> taps_;
  int64_t half_;
  // The column pass of one row, padded by its extended edges for the row pass.
  std::vector<float> padded_;
};

// destination = source convolved as SeparableRows does; the planes are distinct.
void convolve_separable(const SharpenPlane& source, SharpenPlane& destination,
                        std::span<const float> taps);

// destination = source convolved with a 3 x 3 kernel (row after row), edges extended; the
// planes are distinct.
void convolve_3x3(const SharpenPlane& source, SharpenPlane& destination,
                  std::span<const float, 9> kernel);
