#include "demosaic/rl_deconvolve_tiled.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <exception>
#include <vector>

#include "platform/dispatch/cpu_count.h"
#include "platform/dispatch/parallel_bands.h"

namespace {

constexpr int64_t kTileSide = 240;

struct Kernel {
  const float* taps;
  int64_t height, width;
};

// Tile size along one axis (margins included): the first of start, start - step, ... that
// divides the padded length, or leaves a last tile of at least `quarter`, or is near the
// smallest useful size.
int64_t fit_tile(int64_t start, int64_t padded, int64_t step, int64_t quarter, int64_t margin) {
  int64_t size = start;
  while (!(padded % size == 0 || padded % size >= quarter || size <= 2 * margin + 64)) {
    size -= step;
  }
  return size;
}

}  // namespace

std::vector<RlTile> rl_plan_tiles(int64_t width, int64_t height, int64_t margin) {
  const double aspect = std::sqrt(double(width) / double(height));
  const auto initial = [&](double size, int64_t length) {
    int64_t side = static_cast<int64_t>(size) & ~int64_t{1};
    side = std::max(side, 10 * margin + 64);
    return std::min(side, length + 2 * margin);
  };
  const int64_t tw0 = initial(kTileSide * aspect, width);
  const int64_t th0 = initial(kTileSide / aspect, height);
  const int64_t quarter = tw0 / 4;
  const int64_t inner_w = fit_tile(tw0, width + 2 * margin, 4, quarter, margin) - 2 * margin;
  const int64_t inner_h = fit_tile(th0, height + 2 * margin, 2, quarter, margin) - 2 * margin;
  std::vector<RlTile> tiles;
  for (int64_t x = 0; x < width; x += inner_w) {
    for (int64_t y = 0; y < height; y += inner_h) {
      tiles.push_back({x, y, std::min(inner_w, width - x), std::min(inner_h, height - y)});
    }
  }
  return tiles;
}

namespace {

// out = the plane filtered with the kernel (flipped when `adjoint`), edges repeated.
void filter(const std::vector<float>& in, std::vector<float>& out, int64_t width, int64_t height,
            const Kernel& k, bool adjoint) {
  const int64_t ry = k.height / 2;
  const int64_t rx = k.width / 2;
  for (int64_t y = 0; y < height; ++y) {
    for (int64_t x = 0; x < width; ++x) {
      const bool inside = y >= ry && y < height - ry && x >= rx && x < width - rx;
      float sum = 0.0f;
      for (int64_t j = 0; j < k.height; ++j) {
        const int64_t sy = inside ? y + j - ry : std::clamp(y + j - ry, int64_t{0}, height - 1);
        const float* line = in.data() + sy * width;
        const float* taps =
            k.taps + (adjoint ? (k.height - 1 - j) * k.width : j * k.width);
        for (int64_t i = 0; i < k.width; ++i) {
          const int64_t sx = inside ? x + i - rx : std::clamp(x + i - rx, int64_t{0}, width - 1);
          sum += taps[adjoint ? k.width - 1 - i : i] * line[sx];
        }
      }
      out[size_t(y * width + x)] = sum;
    }
  }
}

// One worker's buffers, sized for the largest padded tile and reused for every tile.
struct DeconvolveTileBuffers {
  std::vector<float> observed, estimate, blurred, ratio;
  explicit DeconvolveTileBuffers(size_t pixels)
      : observed(pixels), estimate(pixels), blurred(pixels), ratio(pixels) {}
};

// Copies the tile with its margins into `observed`, pixels beyond the plane's edges repeating
// the nearest edge pixel.
void gather(const ImageBuffer& source, const RlTile& t, int64_t margin,
            std::vector<float>& observed) {
  const int64_t pw = t.w + 2 * margin;
  for (int64_t r = 0; r < t.h + 2 * margin; ++r) {
    const float* line =
        image_row<float>(source, std::clamp(t.y - margin + r, int64_t{0}, source.height - 1));
    float* dst = observed.data() + r * pw;
    for (int64_t c = 0; c < pw; ++c) {
      dst[c] = line[std::clamp(t.x - margin + c, int64_t{0}, source.width - 1)];
    }
  }
}

void deconvolve_tile(const ImageBuffer& source, const ImageBuffer& destination, const RlTile& t,
                     int64_t margin, const Kernel& kernel, uint32_t iterations,
                     DeconvolveTileBuffers& b) {
  const int64_t pw = t.w + 2 * margin;
  const int64_t ph = t.h + 2 * margin;
  const size_t n = size_t(pw * ph);
  gather(source, t, margin, b.observed);
  std::copy_n(b.observed.begin(), n, b.estimate.begin());
  for (uint32_t step = 0; step < iterations; ++step) {
    filter(b.estimate, b.blurred, pw, ph, kernel, false);
    for (size_t i = 0; i < n; ++i) {
      b.blurred[i] = b.blurred[i] > 0.0f ? b.observed[i] / b.blurred[i] : 0.0f;
    }
    filter(b.blurred, b.ratio, pw, ph, kernel, true);
    for (size_t i = 0; i < n; ++i) b.estimate[i] *= b.ratio[i];
  }
  for (int64_t r = 0; r < t.h; ++r) {
    std::memcpy(image_row<float>(destination, t.y + r) + t.x,
                b.estimate.data() + (r + margin) * pw + margin, size_t(t.w) * sizeof(float));
  }
}

// Workers for the tiles: all processors when there are enough tiles for them, else the
// physical ones, never more than the tiles.
int64_t worker_count(int64_t tiles) {
  const int64_t active = dispatch::active_cpu_count();
  if (active >= tiles) return tiles;
  if (tiles / active >= 4) return active;
  return std::min(dispatch::physical_cpu_count(), tiles);
}

}  // namespace

uint32_t rl_tile_margin(uint32_t kernel_height, uint32_t kernel_width, uint32_t iterations) {
  const uint64_t radius = std::max(kernel_height, kernel_width) / 2;
  const uint64_t reach = 2 * radius * iterations;
  const uint64_t least = uint64_t{std::max(kernel_height, kernel_width)} + iterations + 1;
  return static_cast<uint32_t>(std::max(reach, least));
}

int64_t rl_deconvolve_tiled(const ImageBuffer& source, const ImageBuffer& destination,
                            const float* kernel, uint32_t kernel_height, uint32_t kernel_width,
                            uint32_t iterations) {
  if (source.width <= 0 || source.height <= 0 || !source.data || !destination.data || !kernel ||
      kernel_height % 2 == 0 || kernel_width % 2 == 0) {
    return kRlMemoryAllocationError;
  }
  const int64_t margin = rl_tile_margin(kernel_height, kernel_width, iterations);
  const Kernel k{kernel, kernel_height, kernel_width};
  try {
    std::vector<RlTile> tiles = rl_plan_tiles(source.width, source.height, margin);
    const int64_t workers = worker_count(static_cast<int64_t>(tiles.size()));
    if (workers <= 1) tiles = {RlTile{0, 0, source.width, source.height}};
    int64_t largest = 0;
    for (const RlTile& t : tiles) {
      largest = std::max(largest, (t.w + 2 * margin) * (t.h + 2 * margin));
    }
    std::atomic<size_t> next{0};
    dispatch::parallel_bands(std::max<int64_t>(workers, 1), [&](int64_t) {
      DeconvolveTileBuffers buffers(static_cast<size_t>(largest));
      for (size_t i = next.fetch_add(1); i < tiles.size(); i = next.fetch_add(1)) {
        deconvolve_tile(source, destination, tiles[i], margin, k, iterations, buffers);
      }
    });
  } catch (const std::exception&) {
    return kRlMemoryAllocationError;
  }
  return 0;
}
