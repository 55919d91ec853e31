#include "demosaic/v3_v4_demosaic.h"

#include <exception>
#include <new>
#include <optional>
#include <span>
#include <vector>

#include "demosaic/band_driver.h"
#include "demosaic/bayer_chroma_passes.h"
#include "demosaic/float_planes.h"
#include "demosaic/rl_deconvolve_tiled.h"
#include "demosaic/v3_green_passes.h"
#include "demosaic/v4_green_passes.h"

namespace {

// The work plane holds the mosaic at this multiple of 1 / white.
constexpr float kWorkPlaneGain = 1.1178743f;

const Kernel3x3 kBinomial = Kernel3x3::symmetric(0.0625f, 0.125f, 0.25f);
const Kernel3x3 kGaussian040 = Kernel3x3::symmetric(0.0016311826f, 0.0371255316f, 0.8449730873f);
const Kernel3x3 kGaussian0475 = Kernel3x3::symmetric(0.0080131153f, 0.0734897703f, 0.6739883423f);
const Kernel3x3 kGaussian05035 =
    Kernel3x3::symmetric(0.0118478807f, 0.0851522088f, 0.6119996309f);

// How a work plane is deconvolved after the binomial blur: by the blur first (when
// `blur_iterations` is above 0), then by the narrow Gaussian.
struct WorkRecipe {
  uint32_t blur_iterations;
  uint32_t gaussian_iterations;
};

constexpr WorkRecipe kStandardWork{2, 2};
constexpr WorkRecipe kSmoothWork{0, 2};
constexpr WorkRecipe kUltimateWork{2, 3};

bool deconvolve(FloatPlane& source, FloatPlane& destination, const Kernel3x3& kernel,
                uint32_t iterations) {
  return rl_deconvolve_tiled(source.buffer(), destination.buffer(), kernel.taps, 3, 3,
                             iterations) == 0;
}

// The mosaic scaled to about 1.12 / white, blurred and deconvolved, in place of `work`, with
// `scratch` the same size. False when a deconvolution failed.
bool build_work_plane(const uint16_t* cfa, uint16_t white, const WorkRecipe& recipe,
                      FloatPlane& work, FloatPlane& scratch) {
  const float scale = static_cast<float>(1.0 / white) * kWorkPlaneGain;
  for (size_t i = 0; i < work.values.size(); ++i) work.values[i] = cfa[i] * scale;
  convolve_3x3(work, scratch, kBinomial);
  if (recipe.blur_iterations == 0) {
    return deconvolve(scratch, work, kGaussian040, recipe.gaussian_iterations);
  }
  if (!deconvolve(scratch, work, kBinomial, recipe.blur_iterations)) return false;
  if (!deconvolve(work, scratch, kGaussian040, recipe.gaussian_iterations)) return false;
  work.values.swap(scratch.values);
  return true;
}

// The green channel of the output, blurred a little and deconvolved with a slightly wider
// Gaussian: crisper green before the chroma passes take their differences from it. Without
// memory for it the green stays as the green passes left it.
void sharpen_green(const demosaic_band_job& area) {
  try {
    FloatPlane green(area.inner_width, area.rows);
    FloatPlane blurred(area.inner_width, area.rows);
    rgb16_channel_to_plane(area.out, 1, 1.0f, green);
    convolve_3x3(green, blurred, kGaussian0475);
    if (deconvolve(blurred, green, kGaussian05035, 2)) plane_to_rgb16_channel(green, 1.0f, 1, area.out);
  } catch (const std::bad_alloc&) {
  }
}

constexpr BandPass kChromaPasses[] = {{bayer_pass_chroma_at_rb, BandPassOrder::kBands},
                                      {bayer_pass_chroma_at_green, BandPassOrder::kBands}};
constexpr BandPass kV3ChromaRefine{v3_pass_chroma_refine, BandPassOrder::kBands};
constexpr BandPass kV4ChromaRefine{v4_pass_chroma_refine, BandPassOrder::kBands};

struct Method {
  std::optional<WorkRecipe> work;
  BandPass green_first;
  BandPass green_diagonal;  // run == nullptr when the method has none
  BandPass green_refine;
  bool sharpen_green;
  BandPass chroma_refine;
};

const Method kDetailPlus{std::nullopt,
                         {v3_pass_green_raw, BandPassOrder::kBands},
                         {nullptr, BandPassOrder::kBands},
                         {v3_pass_green_refine, BandPassOrder::kTopDown},
                         false,
                         kV3ChromaRefine};
const Method kStandard{kStandardWork,
                       {v3_pass_green_blend, BandPassOrder::kBands},
                       {nullptr, BandPassOrder::kBands},
                       {v3_pass_green_refine_work, BandPassOrder::kBands},
                       false,
                       kV3ChromaRefine};
const Method kSmooth{kSmoothWork,
                     {v3_pass_green_work, BandPassOrder::kBands},
                     {nullptr, BandPassOrder::kBands},
                     {v3_pass_green_refine_work, BandPassOrder::kBands},
                     false,
                     kV3ChromaRefine};
const Method kUltimate{kUltimateWork,
                       {v3_pass_green_blend, BandPassOrder::kBands},
                       {nullptr, BandPassOrder::kBands},
                       {v3_pass_green_refine, BandPassOrder::kTopDown},
                       true,
                       kV3ChromaRefine};
const Method kV4DetailPlus{std::nullopt,
                           {v4_pass_green, BandPassOrder::kBands},
                           {v4_pass_green_diagonal, BandPassOrder::kTopDown},
                           {v4_pass_green_site, BandPassOrder::kTopDown},
                           false,
                           kV4ChromaRefine};
const Method kV4Smoother{std::nullopt,
                         {v4_pass_green_smoother, BandPassOrder::kBands},
                         {v4_pass_green_diagonal, BandPassOrder::kTopDown},
                         {v4_pass_green_site_smoother, BandPassOrder::kTopDown},
                         false,
                         kV4ChromaRefine};

int run_method(const Method& method, const uint16_t* cfa, int width, int height, uint16_t* out,
               int left_trim, int right_trim, int top_trim, int bottom_trim, uint32_t filters,
               uint16_t white, int threads) {
  if (!cfa || !out) return -1;
  demosaic_band_job area =
      make_band_job(width, height, left_trim, right_trim, top_trim, bottom_trim, filters);
  if (area.rows <= 0 || area.inner_width <= 0) return -1;
  area.cfa = cfa;
  area.out = out;
  area.white = white;
  try {
    // Every plane is had before the output is written.
    std::optional<FloatPlane> work;
    if (method.work) {
      work.emplace(width, height);
      FloatPlane scratch(width, height);
      if (!build_work_plane(cfa, white, *method.work, *work, scratch)) return -1;
      area.work = work->data();
    }
    std::vector<BandPass> passes{method.green_first};
    if (method.green_diagonal.run) passes.push_back(method.green_diagonal);
    passes.push_back(method.green_refine);
    const size_t green_passes = passes.size();
    for (const BandPass& pass : kChromaPasses) passes.push_back(pass);
    passes.push_back(method.chroma_refine);
    const std::span<const BandPass> all(passes);
    if (!method.sharpen_green) return run_band_passes(area, threads, all);
    if (run_band_passes(area, threads, all.first(green_passes)) != 0) return -1;
    sharpen_green(area);
    return run_band_passes(area, threads, all.subspan(green_passes));
  } catch (const std::exception&) {
    return -1;
  }
}

}  // namespace

int demosaic_v3_detail_plus(const uint16_t* cfa, int width, int height, int /*row_bytes*/,
                            uint16_t* out, int left_trim, int right_trim, int top_trim,
                            int bottom_trim, uint32_t filters, uint16_t white, int threads) {
  return run_method(kDetailPlus, cfa, width, height, out, left_trim, right_trim, top_trim,
                    bottom_trim, filters, white, threads);
}

int demosaic_v3_standard(const uint16_t* cfa, int width, int height, int /*row_bytes*/,
                         uint16_t* out, int left_trim, int right_trim, int top_trim,
                         int bottom_trim, uint32_t filters, uint16_t /*black*/, uint16_t white,
                         int threads) {
  return run_method(kStandard, cfa, width, height, out, left_trim, right_trim, top_trim,
                    bottom_trim, filters, white, threads);
}

int demosaic_v3_smooth(const uint16_t* cfa, int width, int height, int /*row_bytes*/,
                       uint16_t* out, int left_trim, int right_trim, int top_trim,
                       int bottom_trim, uint32_t filters, uint16_t white, int threads) {
  return run_method(kSmooth, cfa, width, height, out, left_trim, right_trim, top_trim,
                    bottom_trim, filters, white, threads);
}

int demosaic_v3_ultimate(const uint16_t* cfa, int width, int height, int /*row_bytes*/,
                         uint16_t* out, int left_trim, int right_trim, int top_trim,
                         int bottom_trim, uint32_t filters, uint16_t /*black*/, uint16_t white,
                         int threads) {
  return run_method(kUltimate, cfa, width, height, out, left_trim, right_trim, top_trim,
                    bottom_trim, filters, white, threads);
}

int demosaic_v4_detail_plus(const uint16_t* cfa, int width, int height, int /*row_bytes*/,
                            uint16_t* out, int left_trim, int right_trim, int top_trim,
                            int bottom_trim, uint32_t filters, uint16_t white, int threads) {
  return run_method(kV4DetailPlus, cfa, width, height, out, left_trim, right_trim, top_trim,
                    bottom_trim, filters, white, threads);
}

int demosaic_v4_smoother(const uint16_t* cfa, int width, int height, int /*row_bytes*/,
                         uint16_t* out, int left_trim, int right_trim, int top_trim,
                         int bottom_trim, uint32_t filters, uint16_t white, int threads) {
  return run_method(kV4Smoother, cfa, width, height, out, left_trim, right_trim, top_trim,
                    bottom_trim, filters, white, threads);
}
