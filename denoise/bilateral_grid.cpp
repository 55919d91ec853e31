#include "denoise/bilateral_grid.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <optional>

#include "denoise/noise_reduction_planes.h"
#include "platform/dispatch/cpu_count.h"
#include "platform/dispatch/parallel_bands.h"
#include "platform/dispatch/vector_isa.h"

namespace {

constexpr uint64_t kMinMargin = 4;
constexpr uint64_t kMinBudget = 256;
constexpr int64_t kGridBorder = 2;  // empty cells around the splatted ones
constexpr int64_t kExtraCells = 5;
// The value axis never holds more cells than this, whatever the guide's range (huge values
// or NaN would otherwise ask for a grid no memory holds).
constexpr int64_t kMaxValueCells = 4096;

struct Job {
  FloatPlaneView input;
  FloatPlaneView guide;
  FloatPlaneView output;
  float sigma_s = 1;
  float sigma_r = 1;
  const std::vector<FilterTile>* tiles = nullptr;
  uint64_t padded_width = 0;
  uint64_t padded_height = 0;
};

// Copies the padded region of `tile` from `plane` into `buffer` (rows `pw` floats long),
// repeating the edge pixels outside the plane.
void copy_padded(const FloatPlaneView& plane, const FilterTile& tile, float* buffer, int64_t pw,
                 int64_t ph) {
  const int64_t m = static_cast<int64_t>(tile.margin);
  const int64_t x0 = static_cast<int64_t>(tile.x) - m, y0 = static_cast<int64_t>(tile.y) - m;
  // Columns [inside_begin, inside_end) of the padded row lie inside the plane.
  const int64_t inside_begin = std::clamp<int64_t>(-x0, 0, pw);
  const int64_t inside_end = std::clamp<int64_t>(plane.width - x0, inside_begin, pw);
  for (int64_t j = 0; j < ph; ++j) {
    const float* source = plane.row(std::clamp<int64_t>(y0 + j, 0, plane.height - 1));
    float* target = buffer + j * pw;
    std::fill(target, target + inside_begin, source[0]);
    std::copy(source + x0 + inside_begin, source + x0 + inside_end, target + inside_begin);
    std::fill(target + inside_end, target + pw, source[plane.width - 1]);
  }
}

// Where a guide value falls on the value axis: NaN and values beyond the grid go to its ends.
[[gnu::always_inline]] inline float value_position(float e, float lo, float sigma_r, int64_t nz) {
  const float position = (e - lo) / sigma_r;
  if (!(position > 0.0f)) return 0.0f;
  return std::min(position, static_cast<float>(nz - kExtraCells + 1));
}

// A row's value positions, in a loop the compiler can vectorise.
[[gnu::always_inline]] inline void value_positions(const float* e, int64_t count, float lo,
                                                   float sigma_r, int64_t nz, float* positions) {
  for (int64_t x = 0; x < count; ++x) positions[x] = value_position(e[x], lo, sigma_r, nz);
}

// Four floats in one vector: the slice interpolates sums and weights of two cells at once, each
// lane with the scalar operations of its own, so the result is that of one value at a time.
using Lanes = float __attribute__((vector_size(4 * sizeof(float))));

Lanes lanes(float value) { return Lanes{value, value, value, value}; }

Lanes load_lanes(const float* cells) {
  Lanes v;
  std::memcpy(&v, cells, sizeof v);
  return v;
}

// Where a pixel column or row falls on its grid axis: the splat cell, and the two slice cells
// with the fraction between them.
struct AxisCell {
  int64_t splat;
  int64_t low, high;
  float frac;
};

[[gnu::always_inline]] inline void axis_cells(int64_t pixels, float sigma_s, int64_t size,
                                              std::vector<AxisCell>& cells) {
  cells.resize(static_cast<size_t>(pixels));
  for (int64_t i = 0; i < pixels; ++i) {
    const float position = static_cast<float>(i) / sigma_s + kGridBorder;
    AxisCell& c = cells[static_cast<size_t>(i)];
    c.splat = static_cast<int64_t>(static_cast<float>(i) / sigma_s + 0.5f) + kGridBorder;
    c.low = std::min(static_cast<int64_t>(position), size - 1);
    c.high = std::min(c.low + 1, size - 1);
    c.frac = position - static_cast<float>(c.low);
  }
}

// A worker's memory for its tiles: the padded input and guide tiles and the grids.
struct TileScratch {
  std::vector<float> in, guide, grid_a, grid_b;
  std::vector<float> positions;  // a row's value positions
  std::vector<AxisCell> columns, rows;
};

// The least and greatest guide values of a tile, NaN left out (0 and 0 when all are NaN). A
// comparison with NaN is false, so the selects skip it; the extremes of a set do not depend on
// the order they are taken in, so the lanes may take them apart.
[[gnu::always_inline]] inline std::pair<float, float> value_range(const float* e, int64_t pw,
                                                                  int64_t ph) {
  constexpr int64_t kLanes = 8;
  float lo[kLanes], hi[kLanes];
  std::fill_n(lo, kLanes, INFINITY);
  std::fill_n(hi, kLanes, -INFINITY);
  for (int64_t y = 0; y < ph; ++y) {
    const float* row = e + y * pw;
    int64_t x = 0;
    for (; x + kLanes <= pw; x += kLanes)
      for (int64_t k = 0; k < kLanes; ++k) {
        lo[k] = row[x + k] < lo[k] ? row[x + k] : lo[k];
        hi[k] = row[x + k] > hi[k] ? row[x + k] : hi[k];
      }
    for (; x < pw; ++x) {
      lo[0] = row[x] < lo[0] ? row[x] : lo[0];
      hi[0] = row[x] > hi[0] ? row[x] : hi[0];
    }
  }
  const float least = *std::min_element(lo, lo + kLanes);
  const float most = *std::max_element(hi, hi + kLanes);
  return least <= most ? std::pair{least, most} : std::pair{0.0f, 0.0f};
}

// Zeroes the cells on the outside of a grid: the blur passes write only the inner cells and
// read the outer ones as 0.
[[gnu::always_inline]] inline void clear_outer_layer(float* grid, int64_t nx, int64_t ny,
                                                     int64_t nz) {
  const int64_t line = nz * 2, slab = ny * line;
  std::fill_n(grid, slab, 0.0f);
  std::fill_n(grid + (nx - 1) * slab, slab, 0.0f);
  for (int64_t ix = 1; ix < nx - 1; ++ix) {
    float* column = grid + ix * slab;
    std::fill_n(column, line, 0.0f);
    std::fill_n(column + (ny - 1) * line, line, 0.0f);
    for (int64_t iy = 1; iy < ny - 1; ++iy) {
      float* cells = column + iy * line;
      cells[0] = cells[1] = 0.0f;
      cells[line - 2] = cells[line - 1] = 0.0f;
    }
  }
}

// The grid core over one padded tile of pw x ph values `v` with guide values `e`; the result
// for the tile's own area (`margin` in from every side) goes to `result`, whose first row and
// column are the own area's first. False when the grids cannot be had.
[[gnu::always_inline]] inline bool filter_tile_cells(const float* v, const float* e,
                                                     const FloatPlaneView& result, int64_t pw,
                                                     int64_t ph, int64_t margin, float sigma_s,
                                                     float sigma_r, TileScratch& scratch) {
  auto [lo, hi] = value_range(e, pw, ph);
  const int64_t nx = static_cast<int64_t>(static_cast<float>(pw - 1) / sigma_s) + kExtraCells;
  const int64_t ny = static_cast<int64_t>(static_cast<float>(ph - 1) / sigma_s) + kExtraCells;
  const float range_cells = (hi - lo) / sigma_r;
  const int64_t nz = std::isfinite(range_cells) && range_cells < kMaxValueCells
                         ? static_cast<int64_t>(range_cells) + kExtraCells
                         : kMaxValueCells + kExtraCells;
  const uint64_t floats = static_cast<uint64_t>(nx * ny * nz) * 2;
  try {
    scratch.grid_a.assign(floats, 0.0f);
    scratch.grid_b.resize(floats);
    scratch.positions.resize(static_cast<size_t>(pw));
  } catch (const std::bad_alloc&) {
    return false;
  }
  clear_outer_layer(scratch.grid_b.data(), nx, ny, nz);
  axis_cells(pw, sigma_s, nx, scratch.columns);
  axis_cells(ph, sigma_s, ny, scratch.rows);
  const int64_t x_stride = ny * nz * 2, y_stride = nz * 2;
  float* grid = scratch.grid_a.data();
  float* positions = scratch.positions.data();
  for (int64_t y = 0; y < ph; ++y) {
    float* row_cells = grid + scratch.rows[static_cast<size_t>(y)].splat * y_stride;
    value_positions(e + y * pw, pw, lo, sigma_r, nz, positions);
    for (int64_t x = 0; x < pw; ++x) {
      const int64_t iz = static_cast<int64_t>(positions[x] + 0.5f) + kGridBorder;
      float* c = row_cells + scratch.columns[static_cast<size_t>(x)].splat * x_stride + iz * 2;
      c[0] += v[y * pw + x];
      c[1] += 1.0f;
    }
  }
  // Two passes along each axis; each reads one grid and writes the other.
  const int64_t strides[3] = {x_stride, y_stride, 2};
  float* source = scratch.grid_a.data();
  float* target = scratch.grid_b.data();
  for (int axis = 0; axis < 3; ++axis) {
    for (int pass = 0; pass < 2; ++pass) {
      const int64_t s = strides[axis];
      for (int64_t ix = 1; ix < nx - 1; ++ix)
        for (int64_t iy = 1; iy < ny - 1; ++iy) {
          const int64_t base = ix * x_stride + iy * y_stride;
          const float* in = source + base;
          float* out = target + base;
          for (int64_t k = 2; k < (nz - 1) * 2; ++k)
            out[k] = (in[k - s] + 2.0f * in[k] + in[k + s]) * 0.25f;
        }
      std::swap(source, target);
    }
  }
  for (int64_t y = margin; y < ph - margin; ++y) {
    const AxisCell& cy = scratch.rows[static_cast<size_t>(y)];
    value_positions(e + y * pw, pw, lo, sigma_r, nz, positions);
    const float* values = v + y * pw;
    float* own = result.row(y - margin) - margin;
    const Lanes fy = lanes(cy.frac);
    const float* row_low = source + cy.low * y_stride;
    const float* row_high = source + cy.high * y_stride;
    for (int64_t x = margin; x < pw - margin; ++x) {
      const AxisCell& cx = scratch.columns[static_cast<size_t>(x)];
      const float position = positions[x] + kGridBorder;
      // The value cell below is never the last, so each corner's two cells (sum and weight
      // each) lie side by side.
      const int64_t z0 = static_cast<int64_t>(position);
      const Lanes fz = lanes(position - static_cast<float>(z0));
      const Lanes fx = lanes(cx.frac);
      const Lanes c00 = load_lanes(row_low + cx.low * x_stride + z0 * 2);
      const Lanes c01 = load_lanes(row_high + cx.low * x_stride + z0 * 2);
      const Lanes c10 = load_lanes(row_low + cx.high * x_stride + z0 * 2);
      const Lanes c11 = load_lanes(row_high + cx.high * x_stride + z0 * 2);
      // Lanes: sum and weight of two corners, along the value axis, then y, then x.
      const Lanes ab = __builtin_shufflevector(c00, c01, 0, 1, 4, 5) * (1.0f - fz) +
                       __builtin_shufflevector(c00, c01, 2, 3, 6, 7) * fz;
      const Lanes cd = __builtin_shufflevector(c10, c11, 0, 1, 4, 5) * (1.0f - fz) +
                       __builtin_shufflevector(c10, c11, 2, 3, 6, 7) * fz;
      const Lanes sides = __builtin_shufflevector(ab, cd, 0, 1, 4, 5) * (1.0f - fy) +
                          __builtin_shufflevector(ab, cd, 2, 3, 6, 7) * fy;
      const Lanes sums =
          sides * (1.0f - fx) + __builtin_shufflevector(sides, sides, 2, 3, 0, 1) * fx;
      own[x] = sums[1] > 0.0f ? sums[0] / sums[1] : values[x];
    }
  }
  return true;
}

bool filter_padded_tile(const float* v, const float* e, const FloatPlaneView& result, int64_t pw,
                        int64_t ph, int64_t margin, float sigma_s, float sigma_r,
                        TileScratch& scratch) {
  bool filtered = false;
  dispatch::run_widest([&]() __attribute__((always_inline)) {
    filtered = filter_tile_cells(v, e, result, pw, ph, margin, sigma_s, sigma_r, scratch);
  });
  return filtered;
}

// One worker: buffers first, then tiles from the shared counter until none is left. Returns
// how many tiles it could not filter for lack of memory (it takes none when its buffers fail).
int64_t run_worker(const Job& job, std::atomic<int64_t>& next_tile) {
  const uint64_t floats = job.padded_width * job.padded_height;
  const bool joint = job.guide.data != job.input.data;
  // Kept by each thread from call to call, so tiles and grids are not new memory every time.
  thread_local TileScratch scratch;
  try {
    scratch.in.resize(floats);
    if (joint) scratch.guide.resize(floats);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  float* const in = scratch.in.data();
  float* const guide = scratch.guide.data();
  int64_t failed = 0;
  const auto count = static_cast<int64_t>(job.tiles->size());
  for (int64_t t = next_tile.fetch_add(1) + 1; t < count; t = next_tile.fetch_add(1) + 1) {
    const FilterTile& tile = (*job.tiles)[static_cast<size_t>(t)];
    const int64_t m = static_cast<int64_t>(tile.margin);
    const int64_t tw = static_cast<int64_t>(tile.width) + 2 * m;
    const int64_t th = static_cast<int64_t>(tile.height) + 2 * m;
    copy_padded(job.input, tile, in, tw, th);
    if (joint) copy_padded(job.guide, tile, guide, tw, th);
    const FloatPlaneView own{job.output.row(static_cast<int64_t>(tile.y)) + tile.x,
                             static_cast<int64_t>(tile.width), static_cast<int64_t>(tile.height),
                             job.output.stride};
    if (!filter_padded_tile(in, joint ? guide : in, own, tw, th, m, job.sigma_s, job.sigma_r,
                            scratch))
      ++failed;
  }
  return failed;
}

int filter(const ImageBuffer& plane, const ImageBuffer& guide, const ImageBuffer& output,
           float sigma_s, float sigma_r) {
  const std::optional<FloatPlaneView> in = float_plane(plane);
  const std::optional<FloatPlaneView> by = float_plane(guide);
  const std::optional<FloatPlaneView> out = float_plane(output);
  if (!in || !by || !out || !(sigma_s > 0.0f) || !(sigma_r > 0.0f) || in->width == 0 ||
      in->height == 0 || by->width != in->width || by->height != in->height ||
      out->width != in->width || out->height != in->height)
    return kBilateralGridFailed;
  const uint64_t margin = bilateral_margin(sigma_s);
  const uint64_t budget = std::max(16 * margin, kMinBudget);
  std::vector<FilterTile> tiles;
  try {
    tiles = plan_filter_tiles(static_cast<uint64_t>(in->width), static_cast<uint64_t>(in->height),
                              margin, budget);
  } catch (const std::bad_alloc&) {
    return kBilateralGridFailed;
  }
  // Tiles read a margin of their neighbours' areas, so an output that is an input is written
  // only after every tile has read.
  const bool in_place = out->data == in->data || out->data == by->data;
  std::unique_ptr<float[]> separate =
      in_place ? try_allocate_floats(static_cast<uint64_t>(in->width * in->height)) : nullptr;
  if (in_place && !separate) return kBilateralGridFailed;
  Job job{*in,     *by,     in_place ? packed_plane(separate.get(), in->width, in->height) : *out,
          sigma_s, sigma_r, &tiles,
          0,       0};
  for (const FilterTile& tile : tiles) {
    job.padded_width = std::max(job.padded_width, tile.width + 2 * margin);
    job.padded_height = std::max(job.padded_height, tile.height + 2 * margin);
  }
  const int64_t workers =
      std::min<int64_t>(dispatch::active_cpu_count(), static_cast<int64_t>(tiles.size()));
  std::atomic<int64_t> next_tile{-1};
  std::vector<int64_t> failed(static_cast<size_t>(workers), 0);
  dispatch::parallel_bands(
      workers, [&](int64_t w) { failed[static_cast<size_t>(w)] = run_worker(job, next_tile); });
  // Tiles nobody took (every worker lacked memory) or could not filter: a failure.
  const bool all_done = next_tile.load() >= static_cast<int64_t>(tiles.size()) &&
                        std::all_of(failed.begin(), failed.end(), [](int64_t f) { return f == 0; });
  if (!all_done) return kBilateralGridFailed;
  if (in_place)
    for (int64_t y = 0; y < in->height; ++y)
      std::memcpy(out->row(y), job.output.row(y), static_cast<size_t>(in->width) * sizeof(float));
  return 0;
}

bool is_power_of_two(uint64_t n) { return n != 0 && (n & (n - 1)) == 0; }

}  // namespace

uint64_t bilateral_margin(float sigma_s) {
  const auto k = static_cast<uint64_t>(3 * std::floor(sigma_s + 0.5f));
  return std::max(kMinMargin, (k / 2 + 1) * 2);
}

std::vector<FilterTile> plan_filter_tiles(uint64_t width, uint64_t height, uint64_t margin,
                                          uint64_t budget) {
  if (width == 0 || height == 0) return {};
  constexpr uint64_t kTileStep = 64;
  uint64_t side =
      static_cast<uint64_t>(std::floor(std::sqrt(4096.0 * static_cast<double>(budget))));
  side = side / kTileStep * kTileStep;
  while (is_power_of_two(side)) side -= kTileStep;
  const double q = static_cast<double>(side / 4);
  const double s = std::sqrt(static_cast<double>(width) / static_cast<double>(height));
  const uint64_t least = 10 * margin + kTileStep;
  uint64_t tile_w = std::max(static_cast<uint64_t>(s * q) / 2 * 2, least);
  uint64_t tile_h = std::max(static_cast<uint64_t>(q / s) / 2 * 2, least);
  tile_w = std::min(tile_w, width + 2 * margin);
  tile_h = std::min(tile_h, height + 2 * margin);
  const uint64_t quarter = tile_w / 4;
  while ((width + 2 * margin) % tile_w != 0 && (width + 2 * margin) % tile_w < quarter &&
         tile_w > 2 * margin + kTileStep)
    tile_w -= 4;
  while ((height + 2 * margin) % tile_h != 0 && (height + 2 * margin) % tile_h < quarter &&
         tile_h > 2 * margin + kTileStep)
    tile_h -= 2;
  const uint64_t step_x = tile_w - 2 * margin, step_y = tile_h - 2 * margin;
  const uint64_t columns = (width + step_x - 1) / step_x, rows = (height + step_y - 1) / step_y;
  std::vector<FilterTile> tiles;
  tiles.reserve(columns * rows);
  for (uint64_t i = 0; i < columns; ++i)
    for (uint64_t j = 0; j < rows; ++j) {
      const uint64_t x = i * step_x, y = j * step_y;
      tiles.push_back({x, y, x + step_x >= width ? width - x : step_x,
                       y + step_y >= height ? height - y : step_y, margin});
    }
  return tiles;
}

int bilateral_grid_filter(const ImageBuffer& plane, const ImageBuffer& output, float sigma_s,
                          float sigma_r) {
  return filter(plane, plane, output, sigma_s, sigma_r);
}

int bilateral_grid_filter_joint(const ImageBuffer& plane, const ImageBuffer& guide,
                                const ImageBuffer& output, float sigma_s, float sigma_r) {
  return filter(plane, guide, output, sigma_s, sigma_r);
}
