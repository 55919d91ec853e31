#include "denoise/noise_reduction_planes.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "platform/imaging/pixel_memory.h"
#include "platform/imaging/row_bands.h"

std::optional<FloatPlaneView> float_plane(const ImageBuffer& buffer) {
  if (buffer.data == nullptr || buffer.width < 0 || buffer.height < 0) return std::nullopt;
  constexpr int64_t kFloatBytes = sizeof(float);
  if (buffer.row_bytes % kFloatBytes != 0 || buffer.row_bytes / kFloatBytes < buffer.width)
    return std::nullopt;
  return FloatPlaneView{static_cast<float*>(buffer.data), buffer.width, buffer.height,
                        buffer.row_bytes / kFloatBytes};
}

FloatPlaneView packed_plane(float* data, int64_t width, int64_t height) {
  return FloatPlaneView{data, width, height, width};
}

float* packed_planes(const ImageBuffer& given, int64_t width, int64_t height, int64_t planes) {
  const bool fits = given.data != nullptr && given.width == width &&
                    given.height == planes * height &&
                    given.row_bytes == width * static_cast<int64_t>(sizeof(float));
  return fits ? static_cast<float*>(given.data) : nullptr;
}

std::unique_ptr<float[]> try_allocate_floats(uint64_t count) {
  if (count == 0 || count > SIZE_MAX / sizeof(float)) return nullptr;
  try {
    auto floats = std::make_unique_for_overwrite<float[]>(count);
    // The filters' planes are fresh each call: huge pages fault far less often.
    advise_huge_pages(floats.get(), count * sizeof(float));
    return floats;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

namespace {

// A symmetric 3 x 3 kernel given by its centre, edge and corner weights, edges extended.
// Independent rows, so any banding gives the same bytes.
void smooth_3x3(const FloatPlaneView& in, const FloatPlaneView& out, float centre, float edge,
                float corner) {
  const int64_t w = in.width, h = in.height;
  if (w <= 0) return;
  for_each_row_band(h, [&](int64_t begin, int64_t end) {
    for (int64_t y = begin; y < end; ++y) {
      const float* up = in.row(std::max<int64_t>(y - 1, 0));
      const float* mid = in.row(y);
      const float* down = in.row(std::min(y + 1, h - 1));
      float* target = out.row(y);
      auto at = [&](int64_t l, int64_t x, int64_t r) {
        const float edges = up[x] + down[x] + mid[l] + mid[r];
        const float corners = up[l] + up[r] + down[l] + down[r];
        return centre * mid[x] + edge * edges + corner * corners;
      };
      // The inner columns without edge tests, so the loop vectorises.
      for (int64_t x = 1; x < w - 1; ++x) target[x] = at(x - 1, x, x + 1);
      for (const int64_t x : {int64_t{0}, w - 1})
        target[x] = at(std::max<int64_t>(x - 1, 0), x, std::min(x + 1, w - 1));
    }
  });
}

}  // namespace

void gaussian_3x3(const FloatPlaneView& in, const FloatPlaneView& out, float sigma) {
  // Weights for squared distances 0, 1 and 2 from the centre.
  const float spread = 2.0f * sigma * sigma;
  const float w0 = 1.0f, w1 = std::exp(-1.0f / spread), w2 = std::exp(-2.0f / spread);
  const float total = w0 + 4.0f * w1 + 4.0f * w2;
  smooth_3x3(in, out, w0 / total, w1 / total, w2 / total);
}

void binomial_3x3(const FloatPlaneView& in, const FloatPlaneView& out) {
  smooth_3x3(in, out, 4.0f / 16, 2.0f / 16, 1.0f / 16);
}

bool PlaneSet::make(const ImageBuffer& given, int64_t width, int64_t height) {
  width_ = width;
  height_ = height;
  data_ = packed_planes(given, width, height, kSetPlanes);
  if (data_ != nullptr) return true;
  owned_ = try_allocate_floats(kSetPlanes * static_cast<uint64_t>(width) *
                               static_cast<uint64_t>(height));
  data_ = owned_.get();
  return data_ != nullptr;
}
