/*
 * Finds the radial scales for red and blue by repeated measurement against green at the pixels of
 * an edge mask. The mask is built once; each pass then sets a pair of scales, runs the area task
 * over the image and reads back one mean difference per colour. Tiles may run on several threads,
 * each with its own pixel memory, and add their sums to shared atomic totals. A pass at scale 1
 * gives the baseline, which two searches per colour, one below 1 and one above, try to beat.
 */
#include "lens/tca_analysis.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <vector>

#include "lens/resample_kernels.h"
#include "lens/lens_task_limits.h"
#include "lens/tca_edge_mask.h"
#include "platform/dng/dng_area_task.h"
#include "platform/dng/dng_errors.h"
#include "platform/dng/dng_filter_task.h"
#include "platform/dng/dng_resample.h"
#include "lens/warp_run.h"

namespace {

constexpr double kSampleMax = 65535.0;
// The metric of a full-scale mean difference, 65535 x 100, so an empty measurement ranks as the
// worst match.
constexpr int64_t kNoPixelsMetric = 6553500;
constexpr int kMaxIterations = 80;
constexpr double kFirstStep = 1e-5;
constexpr double kSearchReach = 0.0005;
// A search goes through the steps 1e-5 and 5e-6; the next halving gives 2.5e-6, which is not above
// this value and ends it.
constexpr double kSmallestStep = 2.5e-6;

struct Totals {
  std::atomic<int64_t> redSum{0}, redCount{0}, blueSum{0}, blueCount{0};
};

// One measurement: red and blue, each scaled about the centre, against unscaled green at the
// masked pixels; sums of absolute differences in 16-bit steps.
class qv_dng_filter_auto_tca : public dng_area_task {
 public:
  qv_dng_filter_auto_tca(const dng_image& image, const std::vector<uint8_t>& mask)
      : dng_area_task("unnamed dng_area_task"), fImage(image), fMask(mask) {
    fMaxThreads = lens_task_threads();
    fMaxTileSize = {kLensTaskMaxTile, kLensTaskMaxTile};
    const dng_rect& b = image.Bounds();
    fCenterV = b.t + (b.b - b.t) * 0.5;
    fCenterH = b.l + (b.r - b.l) * 0.5;
    fWeights.Initialize(qv_dng_resample_robidoux_sharp::Get());
  }

  void SetScales(double red, double blue) {
    fScale[0] = red;
    fScale[2] = blue;
    // Clearing here keeps the last pass's sums out of the next metric, so this must run before a
    // pass and not during one.
    fTotals.redSum = fTotals.redCount = fTotals.blueSum = fTotals.blueCount = 0;
  }

  // trunc(mean x 100 + 0.5), or kNoPixelsMetric without pixels.
  int64_t Metric(bool red) const {
    const int64_t count = red ? fTotals.redCount.load() : fTotals.blueCount.load();
    const int64_t sum = red ? fTotals.redSum.load() : fTotals.blueSum.load();
    if (count < 1) return kNoPixelsMetric;
    return static_cast<int64_t>(static_cast<double>(sum) / static_cast<double>(count) * 100.0 + 0.5);
  }

  void Start(uint32_t threadCount, const dng_rect&, const dng_point&, dng_memory_allocator*,
             dng_abort_sniffer*) override {
    fBuffers.assign(threadCount, {});
  }

  void Process(uint32_t threadIndex, const dng_rect& tile, dng_abort_sniffer*) override {
    const int64_t width = fImage.Bounds().W();
    bool any = false;
    // Tile coordinates index the mask directly, which needs image bounds that start at 0, 0. A
    // tile without a masked pixel returns before its source is fetched.
    for (int32_t y = tile.t; y < tile.b && !any; ++y)
      for (int32_t x = tile.l; x < tile.r && !any; ++x) any = fMask[static_cast<size_t>(y * width + x)] != 0;
    if (!any) return;
    const dng_rect area = SrcArea(tile);
    std::vector<float>& memory = fBuffers.at(threadIndex);
    memory.resize(uint64_t{area.W()} * area.H() * kRgbPlanes);
    dng_pixel_buffer src = FloatTileBuffer(area, kRgbPlanes, memory);
    FetchRepeatingEdges(fImage, src);
    int64_t sums[3] = {0, 0, 0}, counts[3] = {0, 0, 0};
    for (const uint32_t plane : {0u, 2u}) {
      const double s = fScale[plane];
      for (int32_t y = tile.t; y < tile.b; ++y)
        for (int32_t x = tile.l; x < tile.r; ++x) {
          if (fMask[static_cast<size_t>(y * width + x)] == 0) continue;
          const double green = *src.ConstPixel_T<float>(y, x, 1);
          const double z = s == 1.0 ? *src.ConstPixel_T<float>(y, x, plane) : Resample(src, plane, s, y, x);
          // Whole 16-bit steps are summed, so the total does not depend on the order in which
          // threads finish: a difference of 0.01 counts as 655.
          sums[plane] += static_cast<int64_t>(std::fabs(green - z) * kSampleMax + 0.5);
          ++counts[plane];
        }
    }
    fTotals.redSum += sums[0];
    fTotals.redCount += counts[0];
    fTotals.blueSum += sums[2];
    fTotals.blueCount += counts[2];
  }

 private:
  dng_rect SrcArea(const dng_rect& tile) const {
    double top = INFINITY, left = INFINITY, bottom = -INFINITY, right = -INFINITY;
    // Green's entry stays 1, so the area covers the unscaled tile as well as the two scaled ones.
    // Positions grow steadily with the coordinate, so the tile's first and last rows and columns
    // give the extremes.
    for (const double s : fScale) {
      top = std::min(top, std::floor(fCenterV + (tile.t - fCenterV) * s));
      bottom = std::max(bottom, std::ceil(fCenterV + (tile.b - 1 - fCenterV) * s));
      left = std::min(left, std::floor(fCenterH + (tile.l - fCenterH) * s));
      right = std::max(right, std::ceil(fCenterH + (tile.r - 1 - fCenterH) * s));
    }
    const double margin = 2.0 * fWeights.Radius();
    auto coordinate = [](double v) {
      if (!(v > std::numeric_limits<int32_t>::min() && v < std::numeric_limits<int32_t>::max()))
        ThrowOverflow("Overflow in dng_rect constructor");
      return static_cast<int32_t>(v);
    };
    return dng_rect(coordinate(top - margin), coordinate(left - margin), coordinate(bottom + margin),
                    coordinate(right + margin));
  }

  double Resample(const dng_pixel_buffer& src, uint32_t plane, double s, int32_t y, int32_t x) const {
    const double sv = fCenterV + (y - fCenterV) * s;
    const double sh = fCenterH + (x - fCenterH) * s;
    if (sv == y && sh == x) return *src.ConstPixel_T<float>(y, x, plane);
    constexpr double kPhases = dng_resample_weights_2d::kResampleSubsampleCount;
    const int32_t width = fWeights.Width();
    const dng_rect& area = src.fArea;
    const double fv = std::floor(sv), fh = std::floor(sh);
    // A kernel reaching 2 pixels touches floor - 1 to floor + 2, hence the start one pixel before
    // the floor.
    int32_t top = static_cast<int32_t>(fv) - 1, left = static_cast<int32_t>(fh) - 1;
    int32_t phaseV = static_cast<int32_t>((sv - fv) * kPhases);
    int32_t phaseH = static_cast<int32_t>((sh - fh) * kPhases);
    // A window pushed back inside the fetched area no longer matches the fraction, so its phase is
    // reset to 0.
    if (top < area.t || top > area.b - width - 1) {
      top = std::clamp(top, area.t, area.b - width - 1);
      phaseV = 0;
    }
    if (left < area.l || left > area.r - width - 1) {
      left = std::clamp(left, area.l, area.r - width - 1);
      phaseH = 0;
    }
    const float* w = fWeights.Weights32(phaseV, phaseH);
    const float* window = src.ConstPixel_T<float>(top, left, plane);
    float sum = 0.0f;
    for (int32_t i = 0; i < width; ++i, window += src.fRowStep, w += width)
      for (int32_t j = 0; j < width; ++j) sum += w[j] * window[j];
    return std::clamp(static_cast<double>(sum), 0.0, 1.0);
  }

  const dng_image& fImage;
  const std::vector<uint8_t>& fMask;
  double fCenterV, fCenterH;
  double fScale[3] = {1.0, 1.0, 1.0};
  dng_resample_weights_2d fWeights;
  Totals fTotals;
  std::vector<std::vector<float>> fBuffers;
};

// One colour's search in one direction from 1.
struct Search {
  double scale, step, bound;
  int64_t best, limit;
  // 0 means that no scale has beaten the baseline yet.
  double bestScale = 0.0;
  bool active = true;

  Search(double direction, int64_t baseline)
      : scale(1.0 + direction * kFirstStep), step(direction * kFirstStep),
        bound(1.0 + direction * kSearchReach), best(baseline), limit(2 * baseline) {}

  // Takes the metric measured at the current scale and chooses the next one. A pass walks away
  // from 1 until the metric rises above the one before it or the bound is crossed; then the walk
  // restarts near the best scale with half the step.
  void Take(int64_t metric, int64_t baseline) {
    const bool down = step < 0.0;
    if (metric < best) {
      best = metric;
      bestScale = scale;
    } else if (metric == best && metric < baseline) {
      // Equal metrics keep the scale nearer to 1. A tie with the baseline itself is no improvement
      // and is ignored.
      bestScale = down ? std::max(scale, bestScale) : std::min(scale, bestScale);
    }
    const bool beyond = down ? scale < bound : scale > bound;
    if (beyond || metric > limit) {
      double restart = 1.0;
      if (bestScale == 0.0) {
        bound = 1.0 + step;
      } else {
        // The finer pass starts one old step before the best scale, but not across 1. With a best
        // of 1.00012 and a step of 1e-5 it restarts from 1.00011 and can measure 1.000115, 1.00012
        // and 1.000125, about where its bound lies.
        restart = down ? std::min(bestScale - step, 1.0) : std::max(bestScale - step, 1.0);
        bound = restart + 1.5 * step;
      }
      step /= 2.0;
      // The first metric of a pass has no predecessor to compare with, so it may reach twice the
      // baseline.
      limit = 2 * baseline;
      scale = restart + step;
    } else {
      limit = metric;
      scale += step;
    }
    active = std::fabs(step) > kSmallestStep;
  }
};

}  // namespace

AutoTcaScales analyze_auto_tca(const ImageBuffer& image, uint16_t black, uint16_t white,
                               const std::atomic<int32_t>* cancel) {
  if (image.data == nullptr || image.width < 1 || image.height < 1 || image.width > INT32_MAX / 3 ||
      image.height > INT32_MAX || image.row_bytes != image.width * 6)
    return {};
  try {
    const std::optional<std::vector<uint8_t>> mask = tca_edge_mask(image, black, white);
    if (!mask) return {};
    const qv_dng_buffer_image source = rgb16_toolkit_image(image);
    LensTaskHost run(cancel);
    qv_dng_filter_auto_tca task(source, *mask);
    auto measure = [&](double red, double blue) {
      task.SetScales(red, blue);
      run.host.PerformAreaTask(task, source.Bounds());
    };
    measure(1.0, 1.0);
    const int64_t baseline[2] = {task.Metric(true), task.Metric(false)};
    double best[2][2] = {{0, 0}, {0, 0}};  // [phase][colour]
    bool improved[2][2] = {{false, false}, {false, false}};
    for (int phase = 0; phase < 2; ++phase) {
      const double direction = phase == 0 ? -1.0 : 1.0;
      Search colours[2] = {Search(direction, baseline[0]), Search(direction, baseline[1])};
      for (int i = 0; i < kMaxIterations && (colours[0].active || colours[1].active); ++i) {
        // Both colours share a pass. A finished colour runs at 1, which skips its resampling, and
        // its metric is not taken.
        measure(colours[0].active ? colours[0].scale : 1.0, colours[1].active ? colours[1].scale : 1.0);
        for (int c = 0; c < 2; ++c)
          if (colours[c].active) colours[c].Take(task.Metric(c == 0), baseline[c]);
      }
      for (int c = 0; c < 2; ++c) {
        best[phase][c] = colours[c].bestScale;
        improved[phase][c] = colours[c].best < baseline[c];
      }
    }
    double result[2];
    for (int c = 0; c < 2; ++c) {
      // With an improvement on both sides of 1, the mean of the two scales is averaged with 1:
      // 0.9998 and 1.0004 give 4.0002 / 4 = 1.00005.
      if (improved[0][c] && improved[1][c])
        result[c] = (best[0][c] + best[1][c] + 2.0) / 4.0;
      else if (improved[0][c])
        result[c] = best[0][c];
      else if (improved[1][c])
        result[c] = best[1][c];
      else
        result[c] = 1.0;
    }
    return {result[0], result[1]};
  } catch (const dng_exception&) {
    return {0.0, 0.0};
  } catch (const std::bad_alloc&) {
    return {0.0, 0.0};
  }
}
