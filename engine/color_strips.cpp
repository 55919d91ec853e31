/*
 * Runs one CoreKernelPlan over an image in parallel strips of rows. The plan is built before the
 * strips start and is only read by them, and each strip writes its own rows.
 */
#include "engine/color_strips.h"

#include <algorithm>
#include <vector>

#include "platform/dispatch/cpu_count.h"
#include "platform/dispatch/parallel_bands.h"

namespace {

// 1000 rows on 12 processors give 83, made even as 82; anything under 17 becomes 16.
uint64_t evenStripRows(uint64_t height, uint64_t cpus) {
  uint64_t rows = (height / cpus) & ~uint64_t{1};
  return rows < 17 ? 16 : rows;
}

}  // namespace

int64_t core_processing_strips(uint64_t width, uint64_t height, const uint16_t* source,
                               uint16_t* destination, const core_strip_job& settings) {
  if (height == 0 || width == 0) return 0;
  const CoreKernelPlan plan(settings);
  if (!plan.ready()) return -1;
  auto cpus = static_cast<uint64_t>(std::clamp<int64_t>(dispatch::active_cpu_count(), 2, 24));
  uint64_t rows = std::min(evenStripRows(height, cpus), height);
  uint64_t pieces = std::min<uint64_t>(height / rows, 24);
  const uint64_t rowSamples = width * 3;
  dispatch::parallel_bands(static_cast<int64_t>(pieces), [&](int64_t band) {
    const auto i = static_cast<uint64_t>(band);
    // The last strip takes the remainder: 1000 rows in 12 strips of 82 leave it 98.
    const uint64_t count = i + 1 == pieces ? height - rows * (pieces - 1) : rows;
    plan.run(source + i * rows * rowSamples, destination + i * rows * rowSamples, count * width);
  });
  return 0;
}
