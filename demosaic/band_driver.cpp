#include "demosaic/band_driver.h"

#include <algorithm>
#include <atomic>
#include <exception>

#include "platform/dispatch/parallel_bands.h"

namespace {

// A top-down pass runs over diagonal strips (see run_top_down). They are at least this wide,
// so a site's neighbours never lie two strips away, and there are a few per worker, so that
// short corner strips do not leave workers idle.
constexpr int64_t kMinTopDownStripWidth = 64;
constexpr int64_t kTopDownStripsPerWorker = 4;

void run_bands(const std::vector<demosaic_band_job>& jobs, demosaic_band_pass pass) {
  dispatch::parallel_bands(static_cast<int64_t>(jobs.size()), [&](int64_t band) {
    const demosaic_band_job& job = jobs[static_cast<size_t>(band)];
    if (job.band_start_row < job.band_end_row) pass(&job);
  });
}

void wait_for_rows(const std::atomic<int64_t>& done, int64_t rows) {
  for (int64_t now = done.load(std::memory_order_acquire); now < rows;
       now = done.load(std::memory_order_acquire)) {
    done.wait(now, std::memory_order_acquire);
  }
}

// Strip j holds the sites whose skewed column col + (row - top) lies in its range. A site
// needs the row above one column either side, which is in its own strip or in strip j - 1,
// and the row below, which strip j + 1 only rewrites after strip j has finished the row. So
// strip j may do row i once strip j - 1 has finished row i - 1, and the result is that of
// one sweep. Strips are taken in order, so the strip a worker waits for is always being run.
void run_top_down(const demosaic_band_job& area, int64_t workers, demosaic_band_pass pass) {
  const int64_t first = area.first_col;
  const int64_t span = int64_t{area.col_end} + area.rows - 1 - first;
  const int64_t strips =
      std::clamp(span / kMinTopDownStripWidth, int64_t{1}, workers * kTopDownStripsPerWorker);
  std::vector<std::atomic<int64_t>> done(static_cast<size_t>(strips));
  std::atomic<int64_t> next{0};
  dispatch::parallel_bands(workers, [&](int64_t) {
    for (int64_t j = next.fetch_add(1); j < strips; j = next.fetch_add(1)) {
      const int64_t lo = first + span * j / strips;
      const int64_t hi = first + span * (j + 1) / strips;
      std::atomic<int64_t>& own = done[static_cast<size_t>(j)];
      for (int64_t i = 0; i < area.rows; ++i) {
        if (j > 0) wait_for_rows(done[static_cast<size_t>(j - 1)], i);
        demosaic_band_job job = area;
        job.band_start_row = static_cast<int32_t>(area.top + i);
        job.band_end_row = job.band_start_row + 1;
        job.first_col = static_cast<int32_t>(std::max<int64_t>(area.first_col, lo - i));
        job.col_end = static_cast<int32_t>(std::min<int64_t>(area.col_end, hi - i));
        try {
          if (job.first_col < job.col_end) pass(&job);
        } catch (...) {
          // Release the strips waiting on this one; the caller reports the failure.
          own.store(area.rows, std::memory_order_release);
          own.notify_all();
          throw;
        }
        own.store(i + 1, std::memory_order_release);
        own.notify_all();
      }
    }
  });
}

}  // namespace

int32_t counted_trim(int32_t trim) { return trim < 3 ? 2 : trim; }

demosaic_band_job make_band_job(int32_t width, int32_t height, int32_t left_trim,
                                int32_t right_trim, int32_t top_trim, int32_t bottom_trim,
                                uint32_t filters) {
  const int32_t left = counted_trim(left_trim);
  const int32_t top = counted_trim(top_trim);
  const int64_t inner_width =
      std::max<int64_t>(0, int64_t{width} - left - counted_trim(right_trim));
  const int64_t rows = std::max<int64_t>(0, int64_t{height} - top - counted_trim(bottom_trim));
  demosaic_band_job job{};
  job.width = width;
  job.height = height;
  job.inner_width = static_cast<int32_t>(inner_width);
  job.rows = static_cast<int32_t>(rows);
  job.left = left;
  job.top = top;
  job.band_start_row = top;
  job.band_end_row = static_cast<int32_t>(top + rows);
  job.first_col = left;
  job.col_end = static_cast<int32_t>(left + inner_width);
  job.filters = filters;
  return job;
}

std::optional<demosaic_band_job> driver_band_job(const uint16_t* cfa, int32_t width,
                                                 int32_t height, uint16_t* out,
                                                 int32_t left_trim, int32_t right_trim,
                                                 int32_t top_trim, int32_t bottom_trim,
                                                 uint32_t filters, uint16_t white) {
  if (!cfa || !out) return std::nullopt;
  demosaic_band_job job =
      make_band_job(width, height, left_trim, right_trim, top_trim, bottom_trim, filters);
  if (job.rows <= 0 || job.inner_width <= 0) return std::nullopt;
  job.cfa = cfa;
  job.out = out;
  job.white = white;
  return job;
}

std::vector<dispatch::RowBand> demosaic_bands(const demosaic_band_job& area, int threads) {
  dispatch::BandRule rule = dispatch::demosaic_band_rule();
  // An area under one band's height is still demosaiced, as a single band.
  rule.short_runs_as_one_band = true;
  return dispatch::plan_bands(area.top, area.rows, threads, rule);
}

int run_band_passes(const demosaic_band_job& area, int threads, std::span<const BandPass> passes) {
  if (area.rows <= 0 || area.inner_width <= 0) return -1;
  try {
    const std::vector<dispatch::RowBand> bands = demosaic_bands(area, threads);
    std::vector<demosaic_band_job> jobs(bands.size(), area);
    for (size_t b = 0; b < bands.size(); ++b) {
      jobs[b].band_start_row = static_cast<int32_t>(bands[b].begin);
      jobs[b].band_end_row = static_cast<int32_t>(bands[b].end);
    }
    for (const BandPass& pass : passes) {
      if (pass.order == BandPassOrder::kBands) {
        run_bands(jobs, pass.run);
      } else {
        run_top_down(area, static_cast<int64_t>(jobs.size()), pass.run);
      }
    }
  } catch (const std::exception&) {
    return -1;
  }
  return 0;
}

BayerPhase::BayerPhase(const demosaic_band_job& job) : top_(job.top), left_(job.left) {
  const int first = filter_colour(job.filters, job.top, job.left);
  const int second = filter_colour(job.filters, job.top, int64_t{job.left} + 1);
  first_chroma_ = (first == 2 || second == 2) ? 2 : 0;
  green_parity_ = (first == 1 || first == 3) ? 0 : 1;
}
