/*
 * Runs six colour demosaic methods through one engine, each described by a constant table of
 * passes. An entry point hands its table to run_method, which has the band job made and the work
 * plane attached if the table has a recipe, then calls run_passes. Green is completed before
 * chroma, because the chroma passes take their differences from it, and the chroma refinement
 * comes last. The passes share the job's output buffer, so their order is part of the method.
 */
#include "demosaic/v3_v4_demosaic.h"

#include <optional>
#include <span>
#include <vector>

#include "demosaic/band_driver.h"
#include "demosaic/bayer_chroma_passes.h"
#include "demosaic/float_planes.h"
#include "demosaic/v3_green_passes.h"
#include "demosaic/v3_planes.h"
#include "demosaic/v4_green_passes.h"

namespace {

// The work plane holds the mosaic at this multiple of 1 / white.
constexpr float kWorkPlaneGain = 1.1178743f;

// A sample at white becomes about 1.118 in these work planes. The two counts are the steps against
// the binomial blur and then against the narrow Gaussian.
constexpr WorkRecipe kStandardWork{kWorkPlaneGain, 2, 2, false};
// Zero blur steps make build_work_plane go straight to the narrow Gaussian, leaving more of the
// binomial blur in the plane.
constexpr WorkRecipe kSmoothWork{kWorkPlaneGain, 0, 2, false};
constexpr WorkRecipe kUltimateWork{kWorkPlaneGain, 2, 3, false};

// Crisper green before the chroma passes take their differences from it. Without memory for
// it the green stays as the green passes left it.
void sharpen_green(const demosaic_band_job& area) {
  // The new plane replaces green over the whole working area, which includes the sites where green
  // was a raw sample.
  if (const std::optional<OwnedFloatPlane> green = sharpened_green(area, 2)) {
    plane_to_rgb16_channel(*green, 1.0f, 1, area.out);
  }
}

constexpr BandPass kChromaPasses[] = {{bayer_pass_chroma_at_rb, BandPassOrder::kBands},
                                      {bayer_pass_chroma_at_green, BandPassOrder::kBands}};
constexpr BandPass kV3ChromaRefine{v3_pass_chroma_refine, BandPassOrder::kBands};
constexpr BandPass kV4ChromaRefine{v4_pass_chroma_refine, BandPassOrder::kBands};

struct Method {
  // Decides whether area.work gets set: a table with std::nullopt here must not name a pass that
  // reads the work plane.
  std::optional<WorkRecipe> work;
  BandPass green_first;
  BandPass green_diagonal;  // run == nullptr when the method has none
  BandPass green_refine;
  // When true, run_passes splits the list after the green passes, since sharpening needs the
  // finished green of the whole area and cannot run as one more band pass.
  bool sharpen_green;
  BandPass chroma_refine;
};

const Method kDetailPlus{std::nullopt,
                         {v3_pass_green_raw, BandPassOrder::kBands},
                         {nullptr, BandPassOrder::kBands},
                         {v3_pass_green_refine, BandPassOrder::kTopDown},
                         false,
                         kV3ChromaRefine};
// Both green passes lean on the work plane, so this table is useless without its recipe.
const Method kStandard{kStandardWork,
                       {v3_pass_green_blend, BandPassOrder::kBands},
                       {nullptr, BandPassOrder::kBands},
                       {v3_pass_green_refine_work, BandPassOrder::kBands},
                       false,
                       kV3ChromaRefine};
// Differs from kStandard in the recipe and in the first green pass; the refinement is the same.
const Method kSmooth{kSmoothWork,
                     {v3_pass_green_work, BandPassOrder::kBands},
                     {nullptr, BandPassOrder::kBands},
                     {v3_pass_green_refine_work, BandPassOrder::kBands},
                     false,
                     kV3ChromaRefine};
// The first green pass uses the work plane, but the refinement is the one kDetailPlus uses, with
// its top-down order. This is the one table that asks for sharpening.
const Method kUltimate{kUltimateWork,
                       {v3_pass_green_blend, BandPassOrder::kBands},
                       {nullptr, BandPassOrder::kBands},
                       {v3_pass_green_refine, BandPassOrder::kTopDown},
                       true,
                       kV3ChromaRefine};
// The diagonal pass corrects green at red and blue sites, and the site pass then reads those
// corrected values around each green site, so the two cannot trade places. Both update green in
// place and read the row above, which is why they are kTopDown and not kBands.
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

int run_passes(const Method& method, demosaic_band_job& area, int threads) {
  // The list is built before any pass runs, so running out of memory here leaves the output
  // unwritten; run_with_work_plane turns the exception into -1.
  std::vector<BandPass> passes{method.green_first};
  if (method.green_diagonal.run) passes.push_back(method.green_diagonal);
  passes.push_back(method.green_refine);
  // Marks where green ends: 2 for the v3 tables and 3 for the v4 tables, whose diagonal pass is
  // present.
  const size_t green_passes = passes.size();
  for (const BandPass& pass : kChromaPasses) passes.push_back(pass);
  passes.push_back(method.chroma_refine);
  // The span points into the vector, so nothing may be pushed to passes after this.
  const std::span<const BandPass> all(passes);
  if (!method.sharpen_green) return run_band_passes(area, threads, all);
  // A failure stops here, before chroma could be derived from an unfinished green. For kUltimate
  // this call runs passes 0 and 1, and the last call runs the remaining three.
  if (run_band_passes(area, threads, all.first(green_passes)) != 0) return -1;
  sharpen_green(area);
  return run_band_passes(area, threads, all.subspan(green_passes));
}

int run_method(const Method& method, const uint16_t* cfa, int width, int height, uint16_t* out,
               int left_trim, int right_trim, int top_trim, int bottom_trim, uint32_t filters,
               uint16_t white, int threads) {
  // Every plane is had before the output is written.
  return run_with_work_plane(
      driver_band_job(cfa, width, height, out, left_trim, right_trim, top_trim, bottom_trim,
                      filters, white),
      method.work, [&](demosaic_band_job& area) { return run_passes(method, area, threads); });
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

int demosaic_v3_smooth(const uint16_t* cfa, int width, int height, int /*row_bytes*/, uint16_t* out,
                       int left_trim, int right_trim, int top_trim, int bottom_trim,
                       uint32_t filters, uint16_t white, int threads) {
  return run_method(kSmooth, cfa, width, height, out, left_trim, right_trim, top_trim, bottom_trim,
                    filters, white, threads);
}

int demosaic_v3_ultimate(const uint16_t* cfa, int width, int height, int /*row_bytes*/,
                         uint16_t* out, int left_trim, int right_trim, int top_trim,
                         int bottom_trim, uint32_t filters, uint16_t /*black*/, uint16_t white,
                         int threads) {
  return run_method(kUltimate, cfa, width, height, out, left_trim, right_trim, top_trim,
                    bottom_trim, filters, white, threads);
}

// Has no recipe, so no work plane is allocated and the passes work from the mosaic and the output
// alone.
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
