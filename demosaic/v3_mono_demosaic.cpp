/*
 * Turns a Bayer mosaic into a grey picture by writing one float plane into all three RGB channels.
 * Two of the methods go through run_grey, which lets the band passes fill in green, sharpens that
 * green and copies it over red, green and blue. The smooth method uses no band job: it takes the
 * raw samples as brightness, filters the whole frame in two float planes that trade roles, and
 * crops to the trims only at the end. Exceptions from the standard library, such as a failed
 * allocation, come back as -1.
 */
#include "demosaic/v3_mono_demosaic.h"

#include <optional>
#include <span>

#include "demosaic/band_driver.h"
#include "demosaic/float_planes.h"
#include "demosaic/v3_green_passes.h"
#include "demosaic/v3_planes.h"

namespace {

constexpr uint32_t kGreySharpenIterations = 3;
constexpr uint32_t kSmoothGaussianIterations = 3;
constexpr float kCubeRootOfTwo = 1.2599211f;

// "v3 Monochrome" weighs its green by a work plane at 1 / white whose blur keeps the border.
constexpr WorkRecipe kMonoWork{1.0f, 2, 2, true};

constexpr BandPass kDetailPlusGreen[] = {{v3_pass_green_raw, BandPassOrder::kBands},
                                         {v3_pass_green_refine, BandPassOrder::kTopDown}};
// Goes with kMonoWork: attach_work_plane sets area.work only when it is given a recipe, so passes
// that read the work plane must not be paired with std::nullopt.
constexpr BandPass kWorkPlaneGreen[] = {{v3_pass_green_blend, BandPassOrder::kBands},
                                        {v3_pass_green_refine_work, BandPassOrder::kBands}};

int run_grey(std::span<const BandPass> green_passes, const std::optional<WorkRecipe>& recipe,
             const uint16_t* cfa, int width, int height, uint16_t* out, int left_trim,
             int right_trim, int top_trim, int bottom_trim, uint32_t filters, uint16_t white,
             int threads) {
  return run_with_work_plane(
      driver_band_job(cfa, width, height, out, left_trim, right_trim, top_trim, bottom_trim,
                      filters, white),
      recipe, [&](demosaic_band_job& area) {
        if (run_band_passes(area, threads, green_passes) != 0) return -1;
        // The green passes must be complete here, because the sharpening reads green back from the
        // output they wrote. The plane stays in 16-bit units, hence the factor 1.0 below.
        if (const std::optional<OwnedFloatPlane> grey = sharpened_green(area, kGreySharpenIterations)) {
          for (int channel = 0; channel < 3; ++channel) {
            plane_to_rgb16_channel(*grey, 1.0f, channel, out);
          }
        }
        return 0;
      });
}

}  // namespace

int demosaic_v3_mono_detail_plus(const uint16_t* cfa, int width, int height, int /*row_bytes*/,
                                 uint16_t* out, int left_trim, int right_trim, int top_trim,
                                 int bottom_trim, uint32_t filters, uint16_t white, int threads) {
  return run_grey(kDetailPlusGreen, std::nullopt, cfa, width, height, out, left_trim, right_trim,
                  top_trim, bottom_trim, filters, white, threads);
}

int demosaic_v3_mono(const uint16_t* cfa, int width, int height, int /*row_bytes*/, uint16_t* out,
                     int left_trim, int right_trim, int top_trim, int bottom_trim, uint32_t filters,
                     uint16_t white, int threads) {
  return run_grey(kWorkPlaneGreen, kMonoWork, cfa, width, height, out, left_trim, right_trim,
                  top_trim, bottom_trim, filters, white, threads);
}

int demosaic_v3_mono_smooth(const uint16_t* cfa, int width, int height, int /*row_bytes*/,
                            uint16_t* out, int left_trim, int right_trim, int top_trim,
                            int bottom_trim, uint32_t /*filters*/, uint16_t black, uint16_t white,
                            int /*threads*/) {
  const int64_t inner_width = int64_t{width} - left_trim - right_trim;
  const int64_t rows = int64_t{height} - top_trim - bottom_trim;
  if (!cfa || !out || inner_width <= 0 || rows <= 0) return -1;
  try {
    OwnedFloatPlane plane(width, height);
    OwnedFloatPlane blurred(width, height);
    const float scale = static_cast<float>(1.0 / (white > 0 ? white : 1));
    // Sample i of the plane is cfa[i], so the mosaic must be packed at exactly width samples a
    // row.
    for (size_t i = 0; i < plane.values.size(); ++i) plane.values[i] = cfa[i] * scale;
    convolve_3x3(plane, blurred, kBinomial);
    // The data goes from blurred to plane and back again, so the finished picture is in blurred,
    // which the crop below reads.
    if (!deconvolve_plane(blurred, plane, kBinomial, 2) ||
        !deconvolve_plane(plane, blurred, kGaussian040, kSmoothGaussianIterations)) {
      return -1;
    }
    // Back to 16-bit units, the contrast raised about the black level.
    const float gain = (1.0f / scale) * kCubeRootOfTwo;
    // Together with gain this gives black + (sample - black) * 1.26: at black 1000 a sample of
    // 3000 becomes about 3520, while 1000 stays 1000.
    const float offset = -static_cast<float>(black) * kCubeRootOfTwo + static_cast<float>(black);
    // The last plane is allocated before the first channel is written to out.
    OwnedFloatPlane grey(inner_width, rows);
    for (int64_t r = 0; r < rows; ++r) {
      const float* in = blurred.values.data() + (top_trim + r) * int64_t{width} + left_trim;
      float* row = grey.data() + r * inner_width;
      for (int64_t c = 0; c < inner_width; ++c) row[c] = in[c] * gain + offset;
    }
    for (int channel = 0; channel < 3; ++channel) plane_to_rgb16_channel(grey, 1.0f, channel, out);
    return 0;
  } catch (const std::exception&) {
    return -1;
  }
}
