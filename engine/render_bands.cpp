#include "engine/render_bands.h"

#include <algorithm>

#include "platform/dispatch/parallel_bands.h"

namespace {

// Working set of one band: its input and output rows together fit a typical L2 cache.
constexpr uint64_t kBandBytes = 256 * 1024;
constexpr uint64_t kRgb16PixelBytes = 6;

}  // namespace

uint64_t cacheBandRows(uint64_t width) {
  if (width == 0) return 1;
  return std::max<uint64_t>(1, kBandBytes / (width * kRgb16PixelBytes));
}

void runBandPass(uint64_t width, uint64_t height, const uint16_t* in, uint16_t* out,
                   const std::vector<BandStage>& stages, const std::function<bool()>& keepGoing) {
  if (width == 0 || height == 0 || stages.empty()) return;
  const uint64_t rows = cacheBandRows(width);
  const uint64_t bands = (height + rows - 1) / rows;
  dispatch::parallel_bands(static_cast<int64_t>(bands), [&](int64_t band) {
    if (!keepGoing()) return;
    const uint64_t first = static_cast<uint64_t>(band) * rows;
    const uint64_t pixels = std::min(rows, height - first) * width;
    const uint64_t offset = first * width * 3;
    stages.front()(in + offset, out + offset, pixels);
    for (size_t i = 1; i < stages.size(); ++i) stages[i](out + offset, out + offset, pixels);
  });
}
