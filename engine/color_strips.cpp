#include "engine/color_strips.h"

#include <algorithm>
#include <vector>

#include "color/transform_plan.h"
#include "platform/dispatch/cpu_count.h"
#include "platform/dispatch/parallel_bands.h"

namespace {

uint64_t even_strip_rows(uint64_t height, uint64_t cpus) {
  uint64_t rows = (height / cpus) & ~uint64_t{1};
  return rows < 17 ? 16 : rows;
}

}  // namespace

int64_t core_processing_strips(uint64_t width, uint64_t height, const uint16_t* source,
                               uint16_t* destination, const core_strip_job& settings,
                               int32_t brightnessType) {
  if (height == 0 || width == 0) return 0;
  auto cpus = static_cast<uint64_t>(std::clamp<int64_t>(dispatch::active_cpu_count(), 2, 24));
  uint64_t rows = std::min(even_strip_rows(height, cpus), height);
  uint64_t pieces = std::min<uint64_t>(height / rows, 24);
  core_strip_job shared = settings;
  shared.width = width;
  if (brightnessType < 3)
    shared.brightnessShadows = shared.brightnessMidtones = shared.brightnessHighlights = 0;
  if (settings.contrastType < 3) shared.contrast = 0;
  std::vector<core_strip_job> jobs(pieces, shared);
  const uint64_t rowSamples = width * 3;
  for (uint64_t i = 0; i < pieces; ++i) {
    jobs[i].rows = i + 1 == pieces ? height - rows * (pieces - 1) : rows;
    jobs[i].source = source + i * rows * rowSamples;
    jobs[i].destination = destination + i * rows * rowSamples;
  }
  dispatch::parallel_bands(static_cast<int64_t>(pieces),
                           [&](int64_t band) { core_processing_kernel(&jobs[band]); });
  for (const core_strip_job& job : jobs)
    if (job.result != 0) return job.result;
  return 0;
}

int color_transform_strips(const ColorTransform* transform, const QVBitmap& source,
                           const QVBitmap& target) {
  if (transform == nullptr || source.width != target.width || source.height != target.height ||
      source.data == nullptr || target.data == nullptr)
    return -1;
  const uint64_t height = source.height;
  if (height == 0) return 0;
  auto cpus = static_cast<uint64_t>(std::max<int64_t>(dispatch::active_cpu_count(), 1));
  uint64_t rows = even_strip_rows(height, cpus);
  uint64_t count = height / rows;
  auto convert = [&](uint64_t first, uint64_t n) {
    transform->convert(
        static_cast<const uint8_t*>(source.data) + first * source.rowBytes, source.rowBytes,
        static_cast<uint8_t*>(target.data) + first * target.rowBytes, target.rowBytes,
        static_cast<uint32_t>(source.width), static_cast<uint32_t>(n));
  };
  if (count <= 1) {
    convert(0, height);
    return 0;
  }
  dispatch::parallel_bands(static_cast<int64_t>(count), [&](int64_t band) {
    auto i = static_cast<uint64_t>(band);
    convert(i * rows, i + 1 == count ? height - rows * (count - 1) : rows);
  });
  return 0;
}
