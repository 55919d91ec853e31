#include "develop/detail/clarity.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "develop/detail/layer_blend.h"
#include "develop/detail/sharpening_kernels.h"
#include "platform/imaging/row_bands.h"
#include "platform/imaging/strip_buffers.h"

namespace {

constexpr int32_t kClarityMidtones = 3;
constexpr int kBoxPasses = 3;
constexpr uint32_t kBoxSideCap = 301;


double clarity_radius(float amount, float preview_scale) {
  const double radius = 40.0 * std::fabs(amount) + 30.0;
  return preview_scale < 1 ? radius * preview_scale : radius;
}

uint32_t box_side(double radius, bool capped) {
  auto k = static_cast<int64_t>(
      std::ceil(static_cast<double>(static_cast<float>(radius * 0.39)) * kGaussianReach));
  if (k % 2 != 0) ++k;
  int64_t side = k >= 4 ? k + 1 : 3;
  if (capped) side = std::min<int64_t>(side, kBoxSideCap);
  return static_cast<uint32_t>(side);
}

// (sum + side / 2) / side for every sum of `side` 8-bit samples, so the passes need no
// division.
std::vector<uint8_t> box_means(int64_t side) {
  std::vector<uint8_t> means(static_cast<size_t>(255 * side + 1));
  for (size_t sum = 0; sum < means.size(); ++sum)
    means[sum] = static_cast<uint8_t>((static_cast<int64_t>(sum) + side / 2) / side);
  return means;
}

// One round of box means, down the columns and then along the rows, edges extended: `in` to
// `out`. Each band keeps running column sums and slides them down its rows.
void box_round(const uint8_t* in, uint8_t* out, int64_t width,
               int64_t height, int64_t side, const std::vector<uint8_t>& means) {
  const int64_t half = side / 2;
  auto row = [&](int64_t y) { return &in[static_cast<size_t>(std::clamp<int64_t>(y, 0, height - 1) * width)]; };
  for_each_row_band(height, [&](int64_t begin, int64_t end) {
    std::vector<int32_t> sums(static_cast<size_t>(width), 0);
    for (int64_t k = -half; k <= half; ++k) {
      const uint8_t* r = row(begin + k);
      for (int64_t x = 0; x < width; ++x) sums[static_cast<size_t>(x)] += r[x];
    }
    // The column means of one row, padded by the extended edges for the row pass.
    std::vector<uint8_t> padded(static_cast<size_t>(width + 2 * half));
    uint8_t* column = padded.data() + half;
    for (int64_t y = begin; y < end; ++y) {
      for (int64_t x = 0; x < width; ++x) column[x] = means[static_cast<size_t>(sums[static_cast<size_t>(x)])];
      const uint8_t* leaving = row(y - half);
      const uint8_t* entering = row(y + half + 1);
      for (int64_t x = 0; x < width; ++x) sums[static_cast<size_t>(x)] += entering[x] - leaving[x];
      std::fill(padded.begin(), padded.begin() + half, column[0]);
      std::fill(padded.end() - half, padded.end(), column[width - 1]);
      uint8_t* o = &out[static_cast<size_t>(y * width)];
      int32_t sum = 0;
      for (int64_t k = 0; k < side; ++k) sum += padded[static_cast<size_t>(k)];
      for (int64_t x = 0; x < width; ++x) {
        o[x] = means[static_cast<size_t>(sum)];
        if (x + 1 < width) sum += column[x + half + 1] - column[x - half];
      }
    }
  });
}

// The local mean: three rounds of vertical then horizontal boxes over the 8-bit plane.
void box_blur(const SharpenPlane& source, SharpenPlane& blur, uint32_t side) {
  const int64_t width = source.width, height = source.height;
  // The two 8-bit planes share the storage of one kept float plane of half the height.
  SharpenPlane storage(width, (height + 1) / 2);
  auto* a = reinterpret_cast<uint8_t*>(storage.values.data());
  uint8_t* b = a + source.values.size();
  for_each_element_run(source, [&](size_t first, size_t end) {
    for (size_t i = first; i < end; ++i)
      a[i] = static_cast<uint8_t>(std::clamp(source.values[i], 0.0f, 1.0f) * 255 + 0.5f);
  });
  const std::vector<uint8_t> means = box_means(side);
  for (int pass = 0; pass < kBoxPasses; ++pass) {
    box_round(a, b, width, height, side, means);
    std::swap(a, b);
  }
  for_each_element_run(blur, [&](size_t first, size_t end) {
    for (size_t i = first; i < end; ++i) blur.values[i] = a[i] / 255.0f;
  });
}

// Weight of the midtone filter at a value; 0 outside 0.04..0.96.
float midtone_weight(float x) {
  if (x >= 0.34f && x <= 0.66f) return 1;
  if (x > 0.04f && x < 0.34f) return (x - 0.04f) / 0.3f;
  if (x > 0.66f && x < 0.96f) return (0.96f - x) / 0.29999995f;
  return 0;
}

BlendMode layer_mode(int32_t type, bool raise) {
  if (type == 1) return raise ? BlendMode::SoftLight : BlendMode::HardLight;
  if (type == 2) return raise ? BlendMode::HardLight : BlendMode::SoftLight;
  return BlendMode::Overlay;
}

}  // namespace

void clarity_filter(int32_t type, const SharpenPlane& source, SharpenPlane& destination,
                    float amount, float preview_scale) {
  const double radius = clarity_radius(amount, preview_scale);
  SharpenPlane blur(source.width, source.height);
  box_blur(source, blur, box_side(radius, type != kClarityMidtones));
  if (type == kClarityMidtones) {
    const float strength = amount >= 0 ? 0.25f * amount + 0.05f : 0.25f * amount - 0.05f;
    for_each_element_run(source, [&](size_t first, size_t end) {
      for (size_t i = first; i < end; ++i) {
        const float x = source.values[i];
        destination.values[i] = x + midtone_weight(x) * strength * (x - blur.values[i]);
      }
    });
    return;
  }
  const float strength = amount >= 0 ? 0.3f * amount + 0.1f : 0.3f * amount - 0.1f;
  const bool raise = strength > 0;
  const TonalRange range =
      raise ? TonalRange{0.16f, 0.32f, 0.68f, 0.84f} : TonalRange{0.08f, 0.4f, 0.6f, 0.92f};
  for_each_element_run(source, [&](size_t first, size_t end) {
    for (size_t i = first; i < end; ++i)
      blur.values[i] = raise ? 0.5f + (source.values[i] - blur.values[i])
                             : 0.5f + (blur.values[i] - source.values[i]);
  });
  blend_planes_tonal_range(source, blur, destination, layer_mode(type, raise), std::fabs(strength),
                           range);
}

int64_t apply_clarity_stage(const ImageBuffer& image, int32_t type, float amount,
                            float preview_scale) {
  if (type < 0 || type > kClarityTypeLast || amount == 0) return 0;
  try {
    SharpenPlane source(image.width, image.height);
    SharpenPlane result(image.width, image.height);
    const ImageBuffer source_buffer{source.values.data(), source.height, source.width,
                                    source.width * 4};
    if (const int status = rgb16_channel_to_planar_f(image, source_buffer, 0, true); status != 0)
      return status;
    clarity_filter(type, source, result, amount, preview_scale);
    const ImageBuffer result_buffer{result.values.data(), result.height, result.width,
                                    result.width * 4};
    return planar_f_to_rgb16_channel(result_buffer, image, 0, true, false);
  } catch (const std::bad_alloc&) {
    return kStripBuffersOutOfMemory;
  }
}
