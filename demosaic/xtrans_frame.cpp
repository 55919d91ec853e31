#include "demosaic/xtrans_frame.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <exception>
#include <memory>
#include <optional>
#include <string_view>

#include "demosaic/xtrans_strip.h"
#include "platform/dispatch/cpu_count.h"
#include "platform/dispatch/parallel_bands.h"

namespace {

constexpr int kHexNeighbours = 6;  // the nearest greens around a red or blue site
// Rows and columns this far from the sensor edge are never reached by a tile.
constexpr int64_t kUnreachedFrame = 6;
constexpr int64_t kLabEntries = 65536;
// The smallest side that one tile reaches into.
constexpr int64_t kMinSide = 23;

struct ModelPrefix {
  const char* prefix;
  XTransModelGroup group;
};

// Tested in this order: a longer name before the shorter one it starts with.
constexpr ModelPrefix kModelPrefixes[] = {
    {"X-H2S", XTransModelGroup::kXH2S},  {"X-E5", XTransModelGroup::kXH2},
    {"X100VI", XTransModelGroup::kXH2},  {"X-H2", XTransModelGroup::kXH2},
    {"X-T5", XTransModelGroup::kXH2},    {"X-M5", XTransModelGroup::kXT3},
    {"X-S20", XTransModelGroup::kXT3},   {"X-S10", XTransModelGroup::kXT3},
    {"X-T4", XTransModelGroup::kXT3},    {"X-T3", XTransModelGroup::kXT3},
    {"X-Pro3", XTransModelGroup::kXT3},  {"X-E4", XTransModelGroup::kXT3},
    {"X100V", XTransModelGroup::kXT3},   {"X-H1", XTransModelGroup::kXT2},
    {"X-T2", XTransModelGroup::kXT2},    {"X-Pro2", XTransModelGroup::kXT2},
    {"X-E3", XTransModelGroup::kXT2},    {"X100F", XTransModelGroup::kXT2},
    {"X100T", XTransModelGroup::kXT1},   {"X100S", XTransModelGroup::kXT1},
    {"X-E2", XTransModelGroup::kXT1},    {"X-T1", XTransModelGroup::kXT1},
    {"X30", XTransModelGroup::kCompact}, {"X20", XTransModelGroup::kCompact},
    {"XQ1", XTransModelGroup::kCompact}, {"XQ2", XTransModelGroup::kCompact},
};

// Camera RGB to sRGB-primaries RGB per group, rows by output; only steers the direction vote.
constexpr float kGroupMatrices[7][3][3] = {
    {{1.2836f, -0.5909f, -0.1032f}, {-0.3087f, 1.1132f, 0.2236f}, {-0.0035f, 0.0872f, 0.533f}},
    {{1.1809f, -0.5358f, -0.1141f}, {-0.4248f, 1.2164f, 0.2343f}, {-0.0514f, 0.1097f, 0.5848f}},
    {{1.3426f, -0.6334f, -0.1177f}, {-0.4244f, 1.2136f, 0.2371f}, {0.058f, 0.1303f, 0.598f}},
    {{1.1434f, -0.4948f, -0.121f}, {-0.3746f, 1.2042f, 0.1903f}, {-0.0666f, 0.1479f, 0.5235f}},
    {{1.400719f, -0.208526f, -0.192193f},
     {-0.205007f, 1.711214f, -0.506207f},
     {0.019086f, -0.529545f, 1.510459f}},
    {{1.342486f, -0.1098f, -0.232686f},
     {-0.124082f, 1.535438f, -0.411356f},
     {-0.033073f, -0.553516f, 1.586589f}},
    {{1.0413f, -0.3996f, -0.0993f}, {-0.3721f, 1.164f, 0.2361f}, {-0.0733f, 0.154f, 0.6011f}},
};

constexpr float kSrgbToXyz[3][3] = {{0.412453f, 0.357580f, 0.180423f},
                                    {0.212671f, 0.715160f, 0.072169f},
                                    {0.019334f, 0.119193f, 0.950227f}};
constexpr float kD65[3] = {0.950456f, 1.0f, 1.088754f};

// Unit steps of the four axes (right, down, left, up), read as (d, d + 1, d + 2, d + 3).
constexpr int kAxisSteps[12] = {1, 0, 0, 1, -1, 0, 0, -1, 1, 0, 0, 1};
// The hexagon of neighbours as (row, column) pairs, rotated onto each axis: at red and blue
// sites, and at greens.
constexpr int kHexPattern[2][16] = {{0, 1, 0, -1, 2, 0, -1, 0, 1, 1, 1, -1, 0, 0, 0, 0},
                                    {0, 1, 0, -2, 1, 0, -2, 0, 1, 1, -2, -2, 1, -1, -1, 1}};

// The record's pattern aligned to the active area: colour[row % 6][col % 6].
void align_pattern(const _QVImageInfo& info, int8_t (&colour)[6][6]) {
  for (int64_t r = 0; r < 6; ++r) {
    for (int64_t c = 0; c < 6; ++c) {
      const int64_t pr = ((r + info.geometry.top_margin) % 6 + 6) % 6;
      const int64_t pc = ((c + info.geometry.left_margin) % 6 + 6) % 6;
      colour[r][c] = info.xtrans[pr][pc];
    }
  }
}

// The neighbour tables and the phase of the isolated greens; false when the pattern is not
// one they describe (colours beyond blue, greens off a three-by-three lattice, a phase
// without neighbours, no isolated green).
bool build_neighbour_tables(XTransStripJob& job) {
  for (int r = 0; r < 6; ++r) {
    for (int c = 0; c < 6; ++c) {
      const int colour = job.colour[r][c];
      if (colour < 0 || colour > 2) return false;
      if ((colour == kXTransGreen) != (job.colour[r % 3][c % 3] == kXTransGreen)) return false;
    }
  }
  const auto colour_at = [&](int r, int c) { return job.colour[(r + 6) % 6][(c + 6) % 6]; };
  bool solitary_found = false;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      const int g = colour_at(r, c) == kXTransGreen ? 1 : 0;
      bool set = false;
      int run = 0;
      for (int d = 0; d < 10; d += 2) {
        run = colour_at(r + kAxisSteps[d], c + kAxisSteps[d + 2]) == kXTransGreen ? 0 : run + 1;
        if (run == 4) {
          job.solitary_row = r;
          job.solitary_col = c;
          solitary_found = true;
        }
        if (run != g + 1) continue;
        set = true;
        for (int k = 0; k < 8; ++k) {
          const int p = kHexPattern[g][2 * k], q = kHexPattern[g][2 * k + 1];
          const int v = kAxisSteps[d] * p + kAxisSteps[d + 1] * q;
          const int h = kAxisSteps[d + 2] * p + kAxisSteps[d + 3] * q;
          const int entry = k ^ (d & (2 * g));
          job.image_offsets[r][c][entry] = h + v * job.width;
          job.tile_offsets[r][c][entry] = h + v * kXTransTile;
        }
      }
      if (!set) return false;
    }
  }
  return solitary_found;
}

std::vector<float> lab_cbrt_table() {
  std::vector<float> table(static_cast<size_t>(kLabEntries));
  for (int64_t i = 0; i < kLabEntries; ++i) {
    const float t = float(i) / 65535.0f;
    table[size_t(i)] = t > 0.008856f ? std::cbrt(t) : 7.787f * t + 16.0f / 116.0f;
  }
  return table;
}

// Every channel of a site starts as its sample: the passes read some missing colours near the
// tile edges before anything interpolates them, and a grey guess keeps flat areas flat there.
void spread_samples(const _QVImageInfo& info, const XTransStripJob& job, uint16_t* quad) {
  const int64_t bands = std::clamp<int64_t>(dispatch::physical_cpu_count(), 1, job.height);
  dispatch::parallel_bands(bands, [&](int64_t band) {
    for (int64_t row = job.height * band / bands; row < job.height * (band + 1) / bands; ++row) {
      for (int64_t col = 0; col < job.width; ++col) {
        const int64_t i = row * job.width + col;
        std::fill_n(quad + i * 4, 4, info.cfa_pix[i]);
      }
    }
  });
}

// Lower and upper green bound of every red and blue site from its six nearest greens, rows
// [begin, end). Below an isolated-green row a site shares the bounds of the site above it:
// the walk steps down and back, so it may finish a row one below the row it was given.
void green_bounds_rows(const XTransStripJob& job, uint16_t* quad, int64_t begin, int64_t end) {
  const int64_t width = job.width, height = job.height;
  for (int64_t row = begin; row < end; ++row) {
    uint16_t lo = 65535, hi = 0;
    for (int64_t col = 2; col < width - 2; ++col) {
      uint16_t* pix = quad + (row * width + col) * 4;
      if (job.colour_at(row, col) == kXTransGreen) {
        lo = 65535;
        hi = 0;
        continue;
      }
      if (hi == 0) {
        const int64_t* o = job.image_offsets[row % 3][col % 3];
        for (int k = 0; k < kHexNeighbours; ++k) {
          const uint16_t g = pix[o[k] * 4 + kXTransGreen];
          lo = std::min(lo, g);
          hi = std::max(hi, g);
        }
      }
      pix[kXTransLowerGreenBound] = lo;
      pix[kXTransUpperGreenBound] = hi;
      switch ((row - job.solitary_row) % 3) {
        case 1:
          if (row < height - 3) {
            ++row;
            --col;
          }
          break;
        case 2:
          lo = 65535;
          hi = 0;
          col += 2;
          if (col < width - 3 && row > 2) --row;
          break;
        default:
          break;
      }
    }
  }
}

// The walk of a row never leaves the three rows from an isolated-green row down, so bands
// that start on those rows give the result of one pass from top to bottom.
void green_bounds(const XTransStripJob& job, uint16_t* quad) {
  constexpr int64_t kFirst = 2;
  const int64_t last = job.height - 2;
  if (last <= kFirst || job.width < 5) return;
  const int64_t bands = std::clamp<int64_t>(dispatch::active_cpu_count(), 1, last - kFirst);
  const auto band_start = [&](int64_t band) {
    if (band == 0) return kFirst;
    if (band == bands) return last;
    const int64_t nominal = kFirst + (last - kFirst) * band / bands;
    const int64_t aligned = nominal + ((job.solitary_row - nominal) % 3 + 3) % 3;
    return std::min(aligned, last);
  };
  dispatch::parallel_bands(bands, [&](int64_t band) {
    green_bounds_rows(job, quad, band_start(band), band_start(band + 1));
  });
}

// Output pixels of sensor sites the tiles never reach take the nearest reached pixel.
void fill_unreached_frame(const XTransStripJob& job) {
  const int64_t first_row = std::max<int64_t>(kUnreachedFrame - job.top_trim, 0);
  const int64_t last_row =
      std::min(job.height - kUnreachedFrame - 1 - job.top_trim, job.out_height - 1);
  const int64_t first_col = std::max<int64_t>(kUnreachedFrame - job.left_trim, 0);
  const int64_t last_col =
      std::min(job.width - kUnreachedFrame - 1 - job.left_trim, job.out_width - 1);
  if (first_row > last_row || first_col > last_col) return;
  for (int64_t row = 0; row < job.out_height; ++row) {
    const bool inner_row = row >= first_row && row <= last_row;
    const uint16_t* source = job.out + std::clamp(row, first_row, last_row) * job.out_width * 3;
    uint16_t* line = job.out + row * job.out_width * 3;
    for (int64_t col = 0; col < job.out_width; ++col) {
      if (inner_row && col == first_col) col = last_col + 1;
      if (col >= job.out_width) break;
      std::copy_n(source + std::clamp(col, first_col, last_col) * 3, 3, line + col * 3);
    }
  }
}

}  // namespace

XTransModelGroup xtrans_model_group(const char* model, size_t model_size) {
  const std::string_view name(model, std::find(model, model + model_size, '\0'));
  const auto same = [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) ==
           std::tolower(static_cast<unsigned char>(b));
  };
  for (const ModelPrefix& entry : kModelPrefixes) {
    const std::string_view prefix(entry.prefix);
    if (name.size() >= prefix.size() &&
        std::equal(prefix.begin(), prefix.end(), name.begin(), same)) {
      return entry.group;
    }
  }
  return XTransModelGroup::kOther;
}

XTransStripPlan xtrans_strip_plan(int64_t image_height, int64_t cpus) {
  constexpr int64_t kStep = kXTransTileStep;
  cpus = std::max<int64_t>(cpus, 1);
  // An image lower than one step still gets one strip.
  const int64_t share = std::max<int64_t>(std::min(image_height / kStep, cpus), 1);
  int64_t height = kStep * ((image_height / share) / kStep);
  if (height < kStep + 1) height = kStep;
  int64_t count = image_height / height;
  if (count > cpus) {
    height += kStep;
    count = image_height / height;
  }
  if (count * height + 3 < image_height - 19) ++count;
  return {height, count};
}

XTransCamToXyz xtrans_cam_to_xyz(XTransModelGroup group, float red, float green, float blue) {
  const auto& m = kGroupMatrices[static_cast<int>(group)];
  XTransCamToXyz out{};
  for (size_t i = 0; i < 3; ++i) {
    for (size_t j = 0; j < 3; ++j) {
      for (size_t k = 0; k < 3; ++k) out[i][j] += kSrgbToXyz[i][k] * m[k][j] / kD65[i];
    }
  }
  // Balance multipliers that are not positive finite numbers leave the matrix as it is.
  const float most = std::max({red, green, blue});
  if (!(std::isfinite(most) && most > 0 && red >= 0 && green >= 0 && blue >= 0)) return out;
  const float scale[3] = {red / most, green / most, blue / most};
  for (size_t i = 0; i < 3; ++i) {
    for (float& v : out[i]) v *= scale[i];
  }
  return out;
}

int32_t run_xtrans_frame(_QVImageInfo* info, XTransStripStyle style) {
  XTransStripJob job;
  job.width = info->geometry.width;
  job.height = info->geometry.height;
  job.top_trim = info->geometry.top_trim;
  job.left_trim = info->geometry.left_trim;
  job.out_width =
      int64_t{info->geometry.width} - info->geometry.left_trim - info->geometry.right_trim;
  job.out_height =
      int64_t{info->geometry.height} - info->geometry.top_trim - info->geometry.bottom_trim;
  job.out = info->img_pix;
  if (job.width < kMinSide || job.height < kMinSide || job.out_width <= 0 || job.out_height <= 0 ||
      info->cfa_pix_size < uint64_t(job.width * job.height) * 2 ||
      info->img_pix_size < uint64_t(job.out_width * job.out_height) * 6) {
    return status_code(kStatusUnusableInput);
  }
  align_pattern(*info, job.colour);
  if (!build_neighbour_tables(job)) return status_code(kStatusUnusableInput);
  const XTransModelGroup group =
      xtrans_model_group(info->metadata.model, sizeof info->metadata.model);
  job.cam_to_xyz = xtrans_cam_to_xyz(group, info->colour.camera_red, info->colour.camera_green,
                                     info->colour.camera_blue);
  std::atomic<bool> strip_failed = false;
  try {
    const std::vector<float> lab = lab_cbrt_table();
    job.lab_cbrt = lab.data();
    // Every sample of it is written by the spreading.
    const auto quad =
        std::make_unique_for_overwrite<uint16_t[]>(size_t(job.width * job.height) * 4);
    job.quad = quad.get();
    spread_samples(*info, job, quad.get());
    green_bounds(job, quad.get());
    job.strips = xtrans_strip_plan(job.height, dispatch::active_cpu_count());
    // Cleared, so rows of a strip that finds no memory are black, not stale.
    std::fill_n(job.out, job.out_width * job.out_height * 3, uint16_t{0});
    dispatch::parallel_bands(job.strips.count, [&](int64_t strip) {
      if (!xtrans_interpolate_strip(job, strip, style)) strip_failed = true;
    });
  } catch (const std::bad_alloc&) {
    return status_code(kStatusOutOfMemory);
  }
  fill_unreached_frame(job);
  return status_code(strip_failed ? kStatusOutOfMemory : kStatusSuccess);
}

int xtrans_kernel_size(double sigma) {
  constexpr double kWidthsPerSide = 3.7169221888498383;
  int size = static_cast<int>(std::ceil(sigma * kWidthsPerSide));
  size += 1 + (size & 1);
  return size < 4 ? 3 : size;
}

std::vector<float> xtrans_gaussian_kernel(double sigma, int size) {
  std::vector<float> kernel(size_t(size) * size_t(size));
  const int half = size / 2;
  double sum = 0;
  for (int y = -half; y <= half; ++y) {
    for (int x = -half; x <= half; ++x) {
      const double w = std::exp((x * x + y * y) / (-2.0 * sigma * sigma));
      kernel[size_t((y + half) * size + x + half)] = float(w);
      sum += w;
    }
  }
  for (float& w : kernel) w = float(w / sum);
  return kernel;
}
