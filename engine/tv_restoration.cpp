#include "engine/tv_restoration.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/noise_reduction_planes.h"
#include "platform/dispatch/parallel_bands.h"

namespace {

// Rows per band of every step. Fixed, so the u-step's Gauss-Seidel sweep (whose bands read
// the previous iteration's rows at their edges) gives the same result on any processor count.
constexpr int64_t kBandRows = 32;

struct Problem {
  float* u;
  const float* f;
  int64_t w, h, channels;
  float alpha, gamma1, c;
  int32_t model;
  bool use_z;
  float* d;  // x, y pairs a pixel a channel
  float* dtilde;
  float* z;
  float* ztilde;
  int64_t plane() const { return w * h; }
};

int64_t band_count(int64_t h) { return (h + kBandRows - 1) / kBandRows; }

void for_each_band(int64_t h,
                   const std::function<void(int64_t begin, int64_t end, int64_t band)>& step) {
  dispatch::parallel_bands(band_count(h), [&](int64_t band) {
    const int64_t begin = band * kBandRows;
    step(begin, std::min(begin + kBandRows, h), band);
  });
}

void d_step(const Problem& p, int64_t begin, int64_t end) {
  const float threshold = 1.0f / p.gamma1;
  std::vector<float> s(static_cast<size_t>(p.channels) * 2);
  for (int64_t y = begin; y < end; ++y)
    for (int64_t x = 0; x < p.w; ++x) {
      const bool has_x = x < p.w - 1, has_y = y < p.h - 1;
      float m2 = 0;
      for (int64_t c = 0; c < p.channels; ++c) {
        const int64_t i = c * p.plane() + y * p.w + x;
        const float* u = p.u + i;
        float* sc = &s[static_cast<size_t>(c) * 2];
        sc[0] = has_x ? u[1] - u[0] + p.d[2 * i] - p.dtilde[2 * i] : 0.0f;
        sc[1] = has_y ? u[p.w] - u[0] + p.d[2 * i + 1] - p.dtilde[2 * i + 1] : 0.0f;
        m2 += sc[0] * sc[0] + sc[1] * sc[1];
      }
      const bool shrink = m2 > threshold * threshold;
      const float t = shrink ? 1.0f - threshold / std::sqrt(m2) : 0.0f;
      for (int64_t c = 0; c < p.channels; ++c) {
        const int64_t i = c * p.plane() + y * p.w + x;
        const float* sc = &s[static_cast<size_t>(c) * 2];
        for (int k = 0; k < 2; ++k) {
          p.d[2 * i + k] = shrink ? t * sc[k] : 0.0f;
          p.dtilde[2 * i + k] = shrink ? 2 * t * sc[k] - sc[k] : -sc[k];
        }
        if (!has_x) p.d[2 * i] = p.dtilde[2 * i] = 0.0f;
        if (!has_y) p.d[2 * i + 1] = p.dtilde[2 * i + 1] = 0.0f;
      }
    }
}

// One Gauss-Seidel sweep over rows [begin, end); `above` and `below` hold the previous
// iteration's rows next to the band (a row a channel). Returns the sum of squared changes.
double u_step(const Problem& p, int64_t begin, int64_t end, const float* above,
              const float* below) {
  const float* w = p.use_z ? p.ztilde : p.f;
  double change = 0;
  for (int64_t c = 0; c < p.channels; ++c) {
    float* u = p.u + c * p.plane();
    const float* dt = p.dtilde + 2 * c * p.plane();
    for (int64_t y = begin; y < end; ++y) {
      const float* up = y == begin ? above + c * p.w : u + (y - 1) * p.w;
      const float* down = y == end - 1 ? below + c * p.w : u + (y + 1) * p.w;
      float* row = u + y * p.w;
      for (int64_t x = 0; x < p.w; ++x) {
        const int64_t i = y * p.w + x;
        const bool left = x > 0, right = x<p.w - 1, top = y> 0, bottom = y < p.h - 1;
        float sum = 0, neighbours = 0;
        if (right) sum -= dt[2 * i];
        if (left && right) sum += dt[2 * (i - 1)];
        if (bottom) sum -= dt[2 * i + 1];
        if (top && bottom) sum += dt[2 * (i - p.w) + 1];
        if (left) sum += row[x - 1], ++neighbours;
        if (right) sum += row[x + 1], ++neighbours;
        if (top) sum += up[x], ++neighbours;
        if (bottom) sum += down[x], ++neighbours;
        const float value = (p.alpha * w[c * p.plane() + i] + sum) / (p.alpha + neighbours);
        const double step = static_cast<double>(value) - row[x];
        change += step * step;
        row[x] = value;
      }
    }
  }
  return change;
}

void z_step(const Problem& p, int64_t begin, int64_t end) {
  for (int64_t ch = 0; ch < p.channels; ++ch)
    for (int64_t i = ch * p.plane() + begin * p.w; i < ch * p.plane() + end * p.w; ++i) {
      const float u = p.u[i], f = p.f[i], z = p.z[i];
      float next;
      if (p.model == TV_NOISE_L1) {
        const float e = u - f + z - p.ztilde[i];
        next = e > p.c ? e + (f - p.c) : e < -p.c ? e + (p.c + f) : f;
      } else {
        const float m = (u + z - p.ztilde[i] - p.c) * 0.5f;
        next = m + std::sqrt(m * m + p.c * f);
      }
      p.ztilde[i] += 2 * next - z - u;
      p.z[i] = next;
    }
}

}  // namespace

int tv_restore(float* u, const float* f, int32_t width, int32_t height, int32_t channels,
               const tv_options* options) {
  const tv_options o = options != nullptr ? *options : tv_default_options;
  if (u == nullptr || f == nullptr || u == f || width < 2 || height < 2 || channels < 1 ||
      o.noise_model < TV_NOISE_L2 || o.noise_model > TV_NOISE_POISSON)
    return kTvFailed;
  const bool use_z = o.noise_model != TV_NOISE_L2;
  const uint64_t samples = uint64_t{static_cast<uint32_t>(width)} * static_cast<uint32_t>(height) *
                           static_cast<uint32_t>(channels);
  std::unique_ptr<float[]> d = try_allocate_floats(samples * 2);
  std::unique_ptr<float[]> dtilde = try_allocate_floats(samples * 2);
  std::unique_ptr<float[]> z = use_z ? try_allocate_floats(samples) : nullptr;
  std::unique_ptr<float[]> ztilde = use_z ? try_allocate_floats(samples) : nullptr;
  const int64_t bands = band_count(height);
  std::unique_ptr<float[]> edges =
      try_allocate_floats(static_cast<uint64_t>(bands) * 2 * static_cast<uint64_t>(width) *
                          static_cast<uint64_t>(channels));
  if (!d || !dtilde || !edges || (use_z && (!z || !ztilde))) return kTvFailed;
  std::fill_n(d.get(), samples * 2, 0.0f);
  std::fill_n(dtilde.get(), samples * 2, 0.0f);
  if (use_z) {
    std::copy_n(u, samples, z.get());
    std::copy_n(u, samples, ztilde.get());
  }
  const Problem p{u,
                  f,
                  width,
                  height,
                  channels,
                  use_z ? o.gamma2 / o.gamma1 : o.lambda / o.gamma1,
                  o.gamma1,
                  o.lambda / o.gamma2,
                  o.noise_model,
                  use_z,
                  d.get(),
                  dtilde.get(),
                  z.get(),
                  ztilde.get()};
  // Row sums in single precision, added in row order in double precision.
  const int64_t rows = int64_t{height} * channels;
  std::vector<float> row_sums(static_cast<size_t>(rows));
  for_each_band(rows, [&](int64_t begin, int64_t end, int64_t) {
    for (int64_t r = begin; r < end; ++r) {
      float sum = 0;
      for (int64_t x = 0; x < width; ++x) sum += f[r * width + x] * f[r * width + x];
      row_sums[static_cast<size_t>(r)] = sum;
    }
  });
  double squares = 0;
  for (const float sum : row_sums) squares += sum;
  const auto f_norm = static_cast<float>(std::sqrt(squares));
  if (f_norm == 0.0f) {
    std::copy_n(f, samples, u);
    return kTvConverged;
  }
  std::vector<double> band_changes(static_cast<size_t>(bands));
  const int64_t row_floats = int64_t{width} * channels;
  for (int32_t k = 1; k <= o.max_iterations; ++k) {
    for_each_band(height, [&](int64_t begin, int64_t end, int64_t) { d_step(p, begin, end); });
    // The rows next to each band as they stand before the sweep.
    for (int64_t b = 0; b < bands; ++b) {
      const int64_t begin = b * kBandRows, end = std::min(begin + kBandRows, int64_t{height});
      float* above = edges.get() + 2 * b * row_floats;
      float* below = above + row_floats;
      for (int64_t c = 0; c < channels; ++c) {
        if (begin > 0)
          std::copy_n(u + c * p.plane() + (begin - 1) * width, width, above + c * width);
        if (end < height) std::copy_n(u + c * p.plane() + end * width, width, below + c * width);
      }
    }
    for_each_band(height, [&](int64_t begin, int64_t end, int64_t b) {
      const float* above = edges.get() + 2 * b * row_floats;
      band_changes[static_cast<size_t>(b)] = u_step(p, begin, end, above, above + row_floats);
    });
    double change = 0;
    for (const double band : band_changes) change += band;
    const double delta = std::sqrt(change) / f_norm;
    if (k >= 2 + (use_z ? 1 : 0) && delta < o.tolerance) return kTvConverged;
    if (use_z)
      for_each_band(height, [&](int64_t begin, int64_t end, int64_t) { z_step(p, begin, end); });
  }
  return kTvIterationLimit;
}

int tv_set_noise_model(tv_options* options, const char* name) {
  if (options == nullptr) return 0;
  if (name == nullptr) {
    options->noise_model = TV_NOISE_L2;
    return 1;
  }
  struct Name {
    std::string_view text;
    tv_noise_model model;
  };
  static constexpr Name kNames[] = {
      {"L2", TV_NOISE_L2},        {"l2", TV_NOISE_L2},           {"Gaussian", TV_NOISE_L2},
      {"gaussian", TV_NOISE_L2},  {"L1", TV_NOISE_L1},           {"l1", TV_NOISE_L1},
      {"Laplace", TV_NOISE_L1},   {"laplace", TV_NOISE_L1},      {"Laplacian", TV_NOISE_L1},
      {"laplacian", TV_NOISE_L1}, {"Poisson", TV_NOISE_POISSON}, {"poisson", TV_NOISE_POISSON},
  };
  for (const Name& entry : kNames)
    if (entry.text == name) {
      options->noise_model = entry.model;
      return 1;
    }
  return 0;
}
