#include "platform/imaging/row_bands.h"

#include <vector>

#include "platform/dispatch/band_plan.h"
#include "platform/dispatch/cpu_count.h"
#include "platform/dispatch/parallel_bands.h"

void for_each_row_band(int64_t rows, const std::function<void(int64_t begin, int64_t end)>& work) {
  const dispatch::BandRule rule{.min_divisor = 1, .multiple = 1, .min_rows = 8};
  const std::vector<dispatch::RowBand> bands =
      dispatch::plan_bands(0, rows, dispatch::active_cpu_count(), rule);
  dispatch::parallel_bands(static_cast<int64_t>(bands.size()), [&](int64_t band) {
    work(bands[static_cast<size_t>(band)].begin, bands[static_cast<size_t>(band)].end);
  });
}
