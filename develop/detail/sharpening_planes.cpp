/*
 * Supplies the storage of the sharpening planes and the convolutions that run over them. Buffers
 * circulate between planes and one process-wide store guarded by a mutex. The convolutions split
 * the rows into bands and build each output row from a read-only source, which is why source and
 * destination must be distinct. Edges are extended by clamping row and column indices.
 */
#include "develop/detail/sharpening_planes.h"

#include <algorithm>
#include <mutex>

#include "platform/imaging/row_bands.h"

namespace {

// Repeats the border: index -1 becomes 0 and index size becomes size - 1. The size must be at
// least 1.
int64_t clamped(int64_t index, int64_t size) { return std::clamp<int64_t>(index, 0, size - 1); }

// The 3 x 3 sum at column x from the three columns left, centre and right of it.
float kernel_sum(const RowTriple& rows, int64_t left, int64_t x, int64_t right,
                 std::span<const float, 9> k) {
  return k[0] * rows.above[left] + k[1] * rows.above[x] + k[2] * rows.above[right] +
         k[3] * rows.centre[left] + k[4] * rows.centre[x] + k[5] * rows.centre[right] +
         k[6] * rows.below[left] + k[7] * rows.below[x] + k[8] * rows.below[right];
}

// Enough for the planes of the largest stage (sharpening with clarity and an edge mask).
constexpr size_t kKeptPlanes = 6;

// The mutex guards the buffers, since planes may be created and destroyed on different threads.
struct KeptPlanes {
  std::mutex mutex;
  std::vector<PlaneValues> buffers;
};

KeptPlanes& kept_planes() {
  static KeptPlanes kept;
  return kept;
}

}  // namespace

PlaneValues take_plane_values(size_t count) {
  PlaneValues values;
  {
    KeptPlanes& kept = kept_planes();
    std::lock_guard lock(kept.mutex);
    // Best fit: with capacities 10, 30 and 20 kept, a request for 15 takes the 20 and leaves the
    // 30 for a larger plane.
    auto best = kept.buffers.end();
    for (auto it = kept.buffers.begin(); it != kept.buffers.end(); ++it)
      if (it->capacity() >= count && (best == kept.buffers.end() || it->capacity() < best->capacity()))
        best = it;
    if (best != kept.buffers.end()) {
      values = std::move(*best);
      kept.buffers.erase(best);
    }
  }
  // Runs after the lock is released, so a fresh allocation does not hold up other threads. A
  // reused buffer has the capacity already and still holds old values, so the caller must write
  // before reading.
  values.resize(count);
  return values;
}

void give_back_plane_values(PlaneValues&& values) {
  // A plane whose values were moved away has no storage worth keeping.
  if (values.capacity() == 0) return;
  KeptPlanes& kept = kept_planes();
  std::lock_guard lock(kept.mutex);
  kept.buffers.push_back(std::move(values));
  // The buffer is added first and the smallest then dropped, so a large newcomer displaces a small
  // one, and a newcomer that is itself the smallest is the one freed.
  if (kept.buffers.size() > kKeptPlanes)
    kept.buffers.erase(std::min_element(
        kept.buffers.begin(), kept.buffers.end(),
        [](const PlaneValues& a, const PlaneValues& b) { return a.capacity() < b.capacity(); }));
}

void release_kept_planes() {
  KeptPlanes& kept = kept_planes();
  std::lock_guard lock(kept.mutex);
  kept.buffers.clear();
}

void for_each_element_run(const SharpenPlane& plane,
                          const std::function<void(size_t first, size_t end)>& work) {
  const auto width = static_cast<size_t>(plane.width);
  for_each_row_band(plane.height, [&](int64_t begin, int64_t end) {
    // Rows 2 to 5 (end excluded) of a plane 100 wide become elements 200 to 500.
    work(static_cast<size_t>(begin) * width, static_cast<size_t>(end) * width);
  });
}

RowTriple row_triple(const SharpenPlane& plane, int64_t y) {
  return {plane.row(clamped(y - 1, plane.height)), plane.row(y),
          plane.row(clamped(y + 1, plane.height))};
}

void convolve_3x3_row(const RowTriple& rows, int64_t width, std::span<const float, 9> kernel,
                      float* out) {
  // The interior without index clamping, so the loop vectorises.
  for (int64_t x = 1; x + 1 < width; ++x) out[x] = kernel_sum(rows, x - 1, x, x + 1, kernel);
  // The border columns repeat themselves as the missing neighbour. At width 1 the clamp makes
  // column 0 its own right neighbour as well, and the last-column case is skipped.
  out[0] = kernel_sum(rows, 0, 0, clamped(1, width), kernel);
  if (width > 1) out[width - 1] = kernel_sum(rows, width - 2, width - 1, width - 1, kernel);
}

// padded_ is sized from half_, so half_ must stay declared before it. Only references to the
// source and taps are held; both must outlive this object.
SeparableRows::SeparableRows(const SharpenPlane& source, std::span<const float> taps)
    : source_(source),
      taps_(taps),
      half_(static_cast<int64_t>(taps.size() / 2)),
      padded_(static_cast<size_t>(source.width + 2 * half_)) {}

void SeparableRows::row(int64_t y, float* out) {
  const int64_t width = source_.width;
  // Column -half_ of this pointer is the first padded element, so the row pass can index past both
  // ends of the row.
  float* column = padded_.data() + half_;
  std::fill(column, column + width, 0.0f);
  for (int64_t k = -half_; k <= half_; ++k) {
    const float weight = taps_[static_cast<size_t>(k + half_)];
    const float* in = source_.row(clamped(y + k, source_.height));
    for (int64_t x = 0; x < width; ++x) column[x] += weight * in[x];
  }
  // The padding can be filled only now, when the column pass has finished the border values it
  // repeats.
  std::fill(padded_.begin(), padded_.begin() + half_, column[0]);
  std::fill(padded_.end() - half_, padded_.end(), column[width - 1]);
  std::fill(out, out + width, 0.0f);
  for (int64_t k = -half_; k <= half_; ++k) {
    const float weight = taps_[static_cast<size_t>(k + half_)];
    const float* in = column + k;
    for (int64_t x = 0; x < width; ++x) out[x] += weight * in[x];
  }
}

void convolve_separable(const SharpenPlane& source, SharpenPlane& destination,
                        std::span<const float> taps) {
  for_each_row_band(source.height, [&](int64_t begin, int64_t end) {
    // Each band needs its own object because row() overwrites the scratch row padded_.
    SeparableRows blur(source, taps);
    for (int64_t y = begin; y < end; ++y) blur.row(y, destination.row(y));
  });
}

void convolve_3x3(const SharpenPlane& source, SharpenPlane& destination,
                  std::span<const float, 9> kernel) {
  for_each_row_band(source.height, [&](int64_t begin, int64_t end) {
    for (int64_t y = begin; y < end; ++y)
      convolve_3x3_row(row_triple(source, y), source.width, kernel, destination.row(y));
  });
}
