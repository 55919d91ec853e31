/*
 * Turns an interleaved image of three 16-bit samples per pixel to grey in place, writing one value
 * to all three samples. run_monochrome_mixer picks weights and blur scale by type. The lightness
 * and two gamma mixers go through ratio_stage, which fills a plane of ratios, cleans it and then
 * scales a base value by it; the linear mixer writes its weighted sum directly. The ratio pass has
 * to finish before the first sample is overwritten, because both passes read the same samples.
 */
#include "engine/monochrome_mixer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <new>

#include "engine/sharpening_planes.h"
#include "engine/strip_buffers.h"
#include "platform/imaging/row_bands.h"
#include "settings/black_and_white_types.h"

namespace {

// The cleaning blur starts at this sigma.
constexpr double kBlurSigmaMin = 0.3;
// Sigma is this times the blur scale, so a scale below about 0.343 falls under kBlurSigmaMin and
// gets the median alone.
constexpr float kBlurSigmaPerScale = 0.875f;

uint16_t* pixels(const ImageBuffer& image) { return static_cast<uint16_t*>(image.data); }

// The 3 x 3 median of every pixel, edges extended.
void median_3x3(const SharpenPlane& source, SharpenPlane& destination) {
  const int64_t width = source.width;
  const int64_t height = source.height;
  // Source and destination must be different planes: a pixel's neighbours have to hold their
  // unfiltered values when its window is read.
  for_each_element_run(source, [&](size_t first, size_t end) {
    for (size_t i = first; i < end; ++i) {
      const auto x = static_cast<int64_t>(i) % width;
      const auto y = static_cast<int64_t>(i) / width;
      std::array<float, 9> window;
      size_t n = 0;
      // Clamping repeats edge pixels, so the window has nine entries everywhere. At the top left
      // corner the corner value enters four times, its two direct neighbours twice each and the
      // diagonal one once.
      for (int64_t dy = -1; dy <= 1; ++dy)
        for (int64_t dx = -1; dx <= 1; ++dx)
          window[n++] = source.at(std::clamp<int64_t>(x + dx, 0, width - 1),
                                  std::clamp<int64_t>(y + dy, 0, height - 1));
      // A partial sort is enough: it puts the fifth smallest of the nine values at index 4.
      std::nth_element(window.begin(), window.begin() + 4, window.end());
      destination.values[i] = window[4];
    }
  });
}

// Holds the ratios to 0..1, takes their median and blurs them lightly; the result is in
// `ratios`.
void clean_ratios(SharpenPlane& ratios, float blur_scale) {
  // With the ratio capped at 1, the later product cannot exceed its base value. Clamping comes
  // first so that an extreme ratio is not spread to its neighbours by the blur.
  for_each_element_run(ratios, [&](size_t first, size_t end) {
    for (size_t i = first; i < end; ++i)
      ratios.values[i] = std::clamp(ratios.values[i], 0.0f, 1.0f);
  });
  SharpenPlane median(ratios.width, ratios.height);
  median_3x3(ratios, median);
  const float sigma = kBlurSigmaPerScale * blur_scale;
  // A scale of 0 gives a sigma of 0, which would divide by zero in the kernel below; this return
  // keeps such calls away from it.
  if (static_cast<double>(sigma) < kBlurSigmaMin) {
    ratios.values = std::move(median.values);
    return;
  }
  std::array<float, 9> kernel;
  float sum = 0;
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) {
      // At scale 1 sigma is 0.875 and the raw weights are 1 in the centre, about 0.52 beside it
      // and 0.27 on the diagonals. They sum to about 4.17, so the centre ends near 0.24.
      const float weight =
          std::exp(-static_cast<float>(dx * dx + dy * dy) / (2.0f * sigma * sigma));
      kernel[static_cast<size_t>((dy + 1) * 3 + dx + 1)] = weight;
      sum += weight;
    }
  // Weights that sum to 1 leave a flat area's ratio unchanged.
  for (float& weight : kernel) weight /= sum;
  convolve_3x3(median, ratios, kernel);
}

// Fills a plane with ratio(pixel), cleans it and writes apply(pixel, ratio) to every sample.
template <typename Ratio, typename Apply>
int64_t ratio_stage(const ImageBuffer& image, float blur_scale, Ratio ratio, Apply apply) {
  // The ratio and median planes are allocated before the first sample is written, so running out
  // of memory there leaves the image as it was.
  try {
    SharpenPlane ratios(image.width, image.height);
    uint16_t* samples = pixels(image);
    for_each_element_run(ratios, [&](size_t first, size_t end) {
      for (size_t i = first; i < end; ++i) ratios.values[i] = ratio(samples + i * 3);
    });
    clean_ratios(ratios, blur_scale);
    for_each_element_run(ratios, [&](size_t first, size_t end) {
      for (size_t i = first; i < end; ++i) {
        uint16_t* pixel = samples + i * 3;
        // The grey value is worked out from the three original samples before the assignments
        // replace them.
        pixel[0] = pixel[1] = pixel[2] = apply(pixel, ratios.values[i]);
      }
    });
    return 0;
  } catch (const std::bad_alloc&) {
    return kStripBuffersOutOfMemory;
  }
}

// Weights the sRGB-encoded samples, so the constant is in encoded units too. The sum is not
// clamped here.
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

// The ratio scales the pixel's luminance, not its green as in the gamma mixers.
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
        // Avoids a division by zero. Cleaning may lift this 0 towards its neighbours' ratios, but
        // scale_green still writes black for the pixel.
        if (pixel[1] == 0) return 0.0f;
        // The encoded mix is decoded back to linear before it is set against the linear green
        // sample.
        return monochrome_srgb_decode(encoded_mix(pixel, mix)) / static_cast<float>(pixel[1]);
      },
      scale_green);
}

int64_t bw_gamma_ratio_mixer(const ImageBuffer& image, const MonochromeMix& mix, float blur_scale) {
  return ratio_stage(
      image, blur_scale,
      [&](const uint16_t* pixel) {
        if (pixel[1] == 0) return 0.0f;
        // Here both sides of the division stay encoded, yet scale_green applies the ratio to the
        // linear sample, so the result differs from bw_gamma_mixer's.
        return encoded_mix(pixel, mix) / monochrome_srgb_encode(pixel[1]);
      },
      scale_green);
}

// Needs no neighbours and no ratio plane, so there is no blur scale to pass and no ratio
// allocation to fail.
int64_t bw_linear_mixer(const ImageBuffer& image, const MonochromeMix& mix) {
  uint16_t* samples = pixels(image);
  const auto width = static_cast<size_t>(image.width);
  for_each_row_band(image.height, [&](int64_t begin, int64_t end) {
    // Bands count rows, so they are turned into pixel indices in size_t: row 2 of an image 100
    // wide starts at pixel 200, sample 600.
    for (size_t i = static_cast<size_t>(begin) * width; i < static_cast<size_t>(end) * width; ++i) {
      uint16_t* pixel = samples + i * 3;
      const float g =
          mix.red * pixel[0] + mix.green * pixel[1] + mix.blue * pixel[2] + mix.constant;
      pixel[0] = pixel[1] = pixel[2] = monochrome_truncate(g);
    }
  });
  return 0;
}

// The first two types use fixed weights and ignore the user's mix; a type not listed returns 0 and
// leaves the image unchanged.
int64_t run_monochrome_mixer(const ImageBuffer& image, int32_t type, const ProcessingParameters& p,
                             float detail_scale, bool monochrome_order) {
  const MonochromeMix settings{p.bwRed, p.bwGreen, p.bwBlue, p.bwConstant};
  switch (type) {
    case kBwLightnessMixer:
      // Scale 1 adds the blur with sigma 0.875 after the median; scale 0 stops at the median.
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
