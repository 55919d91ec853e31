#include "develop/monochrome/monochrome_mixer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <new>

#include "develop/detail/sharpening_planes.h"
#include "platform/imaging/row_bands.h"
#include "platform/imaging/strip_buffers.h"
#include "settings/black_and_white_types.h"

namespace {

// The cleaning blur starts at this sigma.
constexpr double kBlurSigmaMin = 0.3;
constexpr float kBlurSigmaPerScale = 0.875f;

uint16_t* pixels(const ImageBuffer& image) { return static_cast<uint16_t*>(image.data); }

// The median of nine values by a fixed network of minimum and maximum steps, which has no
// branches and so vectorises across a row.
float median_of_nine(std::array<float, 9> p) {
  auto order = [&](size_t a, size_t b) {
    const float low = std::min(p[a], p[b]);
    p[b] = std::max(p[a], p[b]);
    p[a] = low;
  };
  order(1, 2), order(4, 5), order(7, 8), order(0, 1), order(3, 4), order(6, 7);
  order(1, 2), order(4, 5), order(7, 8), order(0, 3), order(5, 8), order(4, 7);
  order(3, 6), order(1, 4), order(2, 5), order(4, 7), order(4, 2), order(6, 4);
  order(4, 2);
  return p[4];
}

float median_at(const RowTriple& rows, int64_t left, int64_t x, int64_t right) {
  return median_of_nine({rows.above[left], rows.above[x], rows.above[right], rows.centre[left],
                         rows.centre[x], rows.centre[right], rows.below[left], rows.below[x],
                         rows.below[right]});
}

// The 3 x 3 median of every pixel, edges extended.
void median_3x3(const SharpenPlane& source, SharpenPlane& destination) {
  const int64_t width = source.width;
  for_each_row_band(source.height, [&](int64_t begin, int64_t end) {
    for (int64_t y = begin; y < end; ++y) {
      const RowTriple rows = row_triple(source, y);
      float* out = destination.row(y);
      for (int64_t x = 1; x + 1 < width; ++x) out[x] = median_at(rows, x - 1, x, x + 1);
      out[0] = median_at(rows, 0, 0, std::min<int64_t>(1, width - 1));
      if (width > 1) out[width - 1] = median_at(rows, width - 2, width - 1, width - 1);
    }
  });
}

// Takes the median of the ratios (already held to 0..1) and blurs them lightly; the result is
// in `ratios`.
void clean_ratios(SharpenPlane& ratios, float blur_scale) {
  SharpenPlane median(ratios.width, ratios.height);
  median_3x3(ratios, median);
  const float sigma = kBlurSigmaPerScale * blur_scale;
  if (static_cast<double>(sigma) < kBlurSigmaMin) {
    std::swap(ratios.values, median.values);
    return;
  }
  std::array<float, 9> kernel;
  float sum = 0;
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) {
      const float weight =
          std::exp(-static_cast<float>(dx * dx + dy * dy) / (2.0f * sigma * sigma));
      kernel[static_cast<size_t>((dy + 1) * 3 + dx + 1)] = weight;
      sum += weight;
    }
  for (float& weight : kernel) weight /= sum;
  convolve_3x3(median, ratios, kernel);
}

// Fills a plane with ratio(pixel), cleans it and writes apply(pixel, ratio) to every sample.
template <typename Ratio, typename Apply>
int64_t ratio_stage(const ImageBuffer& image, float blur_scale, Ratio ratio, Apply apply) {
  try {
    SharpenPlane ratios(image.width, image.height);
    uint16_t* samples = pixels(image);
    for_each_element_run(ratios, [&](size_t first, size_t end) {
      for (size_t i = first; i < end; ++i)
        ratios.values[i] = std::clamp(ratio(samples + i * 3), 0.0f, 1.0f);
    });
    clean_ratios(ratios, blur_scale);
    for_each_element_run(ratios, [&](size_t first, size_t end) {
      for (size_t i = first; i < end; ++i) {
        uint16_t* pixel = samples + i * 3;
        pixel[0] = pixel[1] = pixel[2] = apply(pixel, ratios.values[i]);
      }
    });
    return 0;
  } catch (const std::bad_alloc&) {
    return kStripBuffersOutOfMemory;
  }
}

float encoded_mix(const uint16_t* pixel, const MonochromeMix& mix) {
  return mix.red * monochrome_srgb_encode(pixel[0]) + mix.green * monochrome_srgb_encode(pixel[1]) +
         mix.blue * monochrome_srgb_encode(pixel[2]) + mix.constant;
}

// Green scaled by the ratio; a pixel without green stays black.
uint16_t scale_green(const uint16_t* pixel, float ratio) {
  if (pixel[1] == 0) return 0;
  return monochrome_truncate(static_cast<float>(pixel[1]) * ratio + 0.5f);
}

}  // namespace

int64_t bw_lightness_mixer(const ImageBuffer& image, const MonochromeMix& mix, float blur_scale) {
  return ratio_stage(
      image, blur_scale,
      [&](const uint16_t* pixel) {
        return lightness_mix_ratio(pixel[0], pixel[1], pixel[2], mix, true);
      },
      [](const uint16_t* pixel, float ratio) {
        return monochrome_truncate(monochrome_luminance(pixel[0], pixel[1], pixel[2]) * ratio +
                                   0.5f);
      });
}

int64_t bw_gamma_mixer(const ImageBuffer& image, const MonochromeMix& mix, float blur_scale) {
  return ratio_stage(
      image, blur_scale,
      [&](const uint16_t* pixel) {
        if (pixel[1] == 0) return 0.0f;
        return monochrome_srgb_decode(encoded_mix(pixel, mix)) / static_cast<float>(pixel[1]);
      },
      scale_green);
}

int64_t bw_gamma_ratio_mixer(const ImageBuffer& image, const MonochromeMix& mix, float blur_scale) {
  return ratio_stage(
      image, blur_scale,
      [&](const uint16_t* pixel) {
        if (pixel[1] == 0) return 0.0f;
        return encoded_mix(pixel, mix) / monochrome_srgb_encode(pixel[1]);
      },
      scale_green);
}

int64_t bw_linear_mixer(const ImageBuffer& image, const MonochromeMix& mix) {
  uint16_t* samples = pixels(image);
  const auto width = static_cast<size_t>(image.width);
  for_each_row_band(image.height, [&](int64_t begin, int64_t end) {
    for (size_t i = static_cast<size_t>(begin) * width; i < static_cast<size_t>(end) * width; ++i) {
      uint16_t* pixel = samples + i * 3;
      const float g =
          mix.red * pixel[0] + mix.green * pixel[1] + mix.blue * pixel[2] + mix.constant;
      pixel[0] = pixel[1] = pixel[2] = monochrome_truncate(g);
    }
  });
  return 0;
}

int64_t run_monochrome_mixer(const ImageBuffer& image, int32_t type, const BlackAndWhiteStage& bw,
                             float detail_scale, bool monochrome_order) {
  const MonochromeMix settings{bw.bwRed, bw.bwGreen, bw.bwBlue, bw.bwConstant};
  switch (type) {
    case kBwLightnessMixer:
      return bw_lightness_mixer(image, {0.299f, 0.587f, 0.114f, 0.0f},
                                monochrome_order ? 1.0f : 0.0f);
    case kBwLightnessMixerAlternate:
      return bw_lightness_mixer(image, {0.3333f, 0.3333f, 0.3333f, 0.0f}, 0.0f);
    case kBwChannelMixer:
      return bw_lightness_mixer(image, settings, detail_scale);
    case kBwLinearMixer:
      return bw_linear_mixer(image, settings);
    case kBwGammaMixer:
      return bw_gamma_mixer(image, settings, detail_scale);
    case kBwGammaRatioMixer:
      return bw_gamma_ratio_mixer(image, settings, detail_scale);
    default:
      return 0;
  }
}
