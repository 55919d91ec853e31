/*
 * Turns the green channel into a byte mask of strong edges through a fixed chain on three float
 * planes: levels and contrast stretch, two blurs, horizontal and vertical gradients, their
 * magnitude, two more blurs and a threshold. The convolutions run in parallel row bands, each
 * writing only its own rows, and one step ends before the next reads its result. The centre and
 * the border are cleared last.
 */
#include "lens/tca_edge_mask.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <new>

#include "platform/dispatch/cpu_count.h"
#include "platform/dispatch/parallel_bands.h"

namespace {

constexpr double kStretchClip = 0.02;  // of the pixels, at each end
constexpr int kHistogramBins = 256;
// The taps on one side of a gradient kernel add up to 4, so a steady slope of d per pixel yields
// 8d: an edge has to climb more than about 0.0825 of the stretched range per pixel.
constexpr float kEdgeThreshold = 0.66f;
constexpr double kCentreShare = 0.33;
constexpr int64_t kBorder = 16;

using Plane = std::vector<float>;
using Kernel = std::array<float, 9>;

constexpr Kernel kBlur = {1 / 16.f, 2 / 16.f, 1 / 16.f, 2 / 16.f, 4 / 16.f, 2 / 16.f, 1 / 16.f, 2 / 16.f, 1 / 16.f};
constexpr Kernel kGradientX = {0.75f, 0, -0.75f, 2.5f, 0, -2.5f, 0.75f, 0, -0.75f};
constexpr Kernel kGradientY = {0.75f, 2.5f, 0.75f, 0, 0, 0, -0.75f, -2.5f, -0.75f};

// Row bands over the image, one per processor.
template <typename RowWork>
void for_rows(int64_t height, RowWork&& work) {
  // No more bands than rows, so none is empty, and each band ends where the next begins: 10 rows
  // in 4 bands start at 0, 2, 5 and 7.
  const int64_t bands = std::clamp<int64_t>(dispatch::active_cpu_count(), 1, height);
  dispatch::parallel_bands(bands, [&](int64_t band) {
    for (int64_t y = height * band / bands; y < height * (band + 1) / bands; ++y) work(y);
  });
}

// 3 x 3 convolution with the edges extended.
void convolve(const Plane& in, Plane& out, int64_t w, int64_t h, const Kernel& k) {
  // Neighbouring rows of the input are read while output rows are written, so the two planes must
  // be distinct.
  for_rows(h, [&](int64_t y) {
    for (int64_t x = 0; x < w; ++x) {
      float sum = 0.0f;
      for (int64_t i = -1; i <= 1; ++i) {
        const int64_t yy = std::clamp<int64_t>(y + i, 0, h - 1);
        for (int64_t j = -1; j <= 1; ++j) {
          const int64_t xx = std::clamp<int64_t>(x + j, 0, w - 1);
          sum += k[static_cast<size_t>((i + 1) * 3 + (j + 1))] * in[static_cast<size_t>(yy * w + xx)];
        }
      }
      out[static_cast<size_t>(y * w + x)] = sum;
    }
  });
}

void blur_twice(Plane& a, Plane& scratch, int64_t w, int64_t h) {
  convolve(a, scratch, w, h, kBlur);
  convolve(scratch, a, w, h, kBlur);
}

// Maps the values between the 2 % and 98 % points of a 256-bin histogram over 0..1 onto
// 0..1; a plane with no spread between them becomes 0.
void ends_in_stretch(Plane& a) {
  std::array<uint64_t, kHistogramBins> histogram{};
  for (const float v : a)
    ++histogram[static_cast<size_t>(std::clamp(v, 0.0f, 1.0f) * (kHistogramBins - 1) + 0.5f)];
  const auto clip = static_cast<uint64_t>(kStretchClip * static_cast<double>(a.size()));
  int low = 0, high = kHistogramBins - 1;
  // A bin is passed only while the running count stays within the clip: with 1000 pixels the clip
  // is 20, and first bins holding 15 and 10 leave low at 1.
  for (uint64_t below = 0; low < kHistogramBins - 1 && below + histogram[low] <= clip; ++low)
    below += histogram[low];
  for (uint64_t above = 0; high > 0 && above + histogram[high] <= clip; --high)
    above += histogram[high];
  if (high <= low) {
    std::fill(a.begin(), a.end(), 0.0f);
    return;
  }
  const float lo = static_cast<float>(low) / (kHistogramBins - 1);
  const float scale = (kHistogramBins - 1) / static_cast<float>(high - low);
  for (float& v : a) v = std::clamp((v - lo) * scale, 0.0f, 1.0f);
}

}  // namespace

std::optional<std::vector<uint8_t>> tca_edge_mask(const ImageBuffer& image, uint16_t black,
                                                  uint16_t white) {
  if (white <= black || image.data == nullptr || image.width < 1 || image.height < 1)
    return std::nullopt;
  const int64_t w = image.width, h = image.height;
  const auto count = static_cast<size_t>(w * h);
  Plane a, b, c;
  try {
    a.resize(count);
    b.resize(count);
    c.resize(count);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  // Levels as one multiply and add: with black 1000 and white 5000 a sample of 3000 becomes 0.5.
  const auto k = static_cast<float>(1.0 / (white - black));
  const float o = k * -static_cast<float>(black);
  for_rows(h, [&](int64_t y) {
    const auto* row = reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(image.data) + y * image.row_bytes);
    for (int64_t x = 0; x < w; ++x) a[static_cast<size_t>(y * w + x)] = row[x * 3 + 1] * k + o;
  });
  ends_in_stretch(a);
  blur_twice(a, b, w, h);
  convolve(a, b, w, h, kGradientX);
  convolve(a, c, w, h, kGradientY);
  for_rows(h, [&](int64_t y) {
    for (size_t i = static_cast<size_t>(y * w); i < static_cast<size_t>((y + 1) * w); ++i)
      a[i] = std::sqrt(b[i] * b[i] + c[i] * c[i]);
  });
  blur_twice(a, b, w, h);

  std::optional<std::vector<uint8_t>> mask(std::in_place, count);
  for (size_t i = 0; i < count; ++i) (*mask)[i] = a[i] > kEdgeThreshold ? 1 : 0;
  // The shares are truncated: 1000 rows clear 330 of them, 335 to 664. Fewer than 4 rows give 0,
  // and no centre is cleared.
  const auto rows = static_cast<int64_t>(kCentreShare * static_cast<double>(h));
  const auto cols = static_cast<int64_t>(kCentreShare * static_cast<double>(w));
  auto clear = [&](int64_t top, int64_t left, int64_t bottom, int64_t right) {
    for (int64_t y = std::max<int64_t>(top, 0); y < std::min(bottom, h); ++y)
      for (int64_t x = std::max<int64_t>(left, 0); x < std::min(right, w); ++x)
        (*mask)[static_cast<size_t>(y * w + x)] = 0;
  };
  if (rows != 0) clear(h / 2 - rows / 2, w / 2 - cols / 2, h / 2 - rows / 2 + rows, w / 2 - cols / 2 + cols);
  // The ranges are clipped to the image, so a side of 32 pixels or less leaves no pixel set.
  clear(0, 0, kBorder, w);
  clear(h - kBorder, 0, h, w);
  clear(0, 0, h, kBorder);
  clear(0, w - kBorder, h, w);
  return mask;
}
