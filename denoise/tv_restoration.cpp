#include "denoise/tv_restoration.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "denoise/noise_reduction_planes.h"
#include "platform/dispatch/parallel_bands.h"

// One iteration is a single pass over the rows: each row gets its shrinkage (d-step), then its
// Gauss-Seidel update (u-step), then its z-step, so an iteration reads the planes once. Only
// the Bregman variable b = d - dtilde is kept in planes: with s the vector before shrinking and
// t its shrink factor, d = t s and dtilde = (2t - 1) s, so b = (1 - t) s, and dtilde is needed
// for two rows at a time only.

namespace {

// Rows per band of every step. Fixed, so the u-step's Gauss-Seidel sweep (whose bands read
// the previous iteration's rows at their edges) gives the same result on any processor count.
constexpr int64_t kBandRows = 32;

// Each band leaves its first and last u rows and its last Bregman rows for its neighbours' next
// sweep, in two sets that alternate by iteration (one is read while the other is written).
enum EdgeRow : int64_t { kFirstU = 0, kLastU = 1, kLastBx = 2, kLastBy = 3 };
constexpr int64_t kEdgeRows = 4;
constexpr int64_t kEdgeSets = 2;
// Channels whose row recurrences run interleaved (independent chains keep the pipeline full).
constexpr int64_t kMaxChannelsSideBySide = 4;

struct Problem {
  float* u;
  const float* f;
  int64_t w, h, channels;
  float alpha, gamma1, c;
  int32_t model;
  bool use_z;
  float* bx;  // Bregman variables, a plane a channel
  float* by;
  float* z;
  float* ztilde;
  float* edges;
  int64_t bands;
  int64_t plane() const { return w * h; }
  float* edge(int64_t set, int64_t band, EdgeRow which) const {
    const int64_t row = w * channels;
    return edges + ((set * bands + band) * kEdgeRows + which) * row;
  }
};

// Rows of scratch for one band's sweep, kept by each thread between calls.
struct RowScratch {
  std::vector<float> dtx, dty, dty_above, shrink, sum, old;
  std::vector<float> zeros;  // the Bregman rows of the first iteration
  void size(int64_t w, int64_t channels) {
    const auto n = static_cast<size_t>(w * channels);
    for (std::vector<float>* row : {&dtx, &dty, &dty_above, &sum, &old}) row->resize(n);
    shrink.resize(static_cast<size_t>(w));
    zeros.resize(n);  // never written, so always 0
  }
};

int64_t band_count(int64_t h) { return (h + kBandRows - 1) / kBandRows; }

void for_each_band(int64_t h,
                   const std::function<void(int64_t begin, int64_t end, int64_t band)>& step) {
  dispatch::parallel_bands(band_count(h), [&](int64_t band) {
    const int64_t begin = band * kBandRows;
    step(begin, std::min(begin + kBandRows, h), band);
  });
}

// Row y of every channel: where channel 0's row starts and how far apart the channels are
// (a plane in the working planes, a row in the saved edge rows).
struct Rows {
  const float* data = nullptr;
  int64_t stride = 0;
  const float* channel(int64_t c) const { return data + c * stride; }
};

// The d-step of one row: from the row's u, the next row's u (no data in the last row) and the
// row's Bregman variables, the row's dtilde (into `s.dtx`, `s.dty`) and, when `bx_out` is
// given, its new Bregman variables (planes a channel apart).
void shrink_row(const Problem& p, Rows u, Rows down, Rows bx, Rows by, float* bx_out, float* by_out,
                RowScratch& s) {
  const int64_t w = p.w;
  const float threshold = 1.0f / p.gamma1;
  float* m2 = s.shrink.data();
  std::fill_n(m2, w, 0.0f);
  for (int64_t c = 0; c < p.channels; ++c) {
    const float* uc = u.channel(c);
    const float* bxc = bx.channel(c);
    const float* byc = by.channel(c);
    float* sx = s.dtx.data() + c * w;
    float* sy = s.dty.data() + c * w;
    for (int64_t x = 0; x < w - 1; ++x) sx[x] = uc[x + 1] - uc[x] + bxc[x];
    sx[w - 1] = 0.0f;
    if (down.data != nullptr) {
      const float* dc = down.channel(c);
      for (int64_t x = 0; x < w; ++x) sy[x] = dc[x] - uc[x] + byc[x];
    } else {
      std::fill_n(sy, w, 0.0f);
    }
    for (int64_t x = 0; x < w; ++x) m2[x] += sx[x] * sx[x] + sy[x] * sy[x];
  }
  // m2 becomes the shrink factor t (0 when the vector falls inside the threshold).
  const float limit = threshold * threshold;
  for (int64_t x = 0; x < w; ++x)
    m2[x] = m2[x] > limit ? 1.0f - threshold / std::sqrt(m2[x]) : 0.0f;
  for (int64_t c = 0; c < p.channels; ++c) {
    float* sx = s.dtx.data() + c * w;
    float* sy = s.dty.data() + c * w;
    if (bx_out != nullptr) {
      float* bxc = bx_out + c * p.plane();
      float* byc = by_out + c * p.plane();
      for (int64_t x = 0; x < w; ++x) {
        bxc[x] = (1.0f - m2[x]) * sx[x];
        byc[x] = (1.0f - m2[x]) * sy[x];
      }
    }
    for (int64_t x = 0; x < w; ++x) {
      sx[x] *= 2.0f * m2[x] - 1.0f;
      sy[x] *= 2.0f * m2[x] - 1.0f;
    }
  }
}

// Row sums of the u-step for one channel, everything but the left neighbour, which the sweep
// replaces just before: the terms in one pass, added in a fixed order. The vertical terms are
// template arguments, so the inner loop has no tests and vectorises. `old` is the row as the
// previous iteration left it.
template <bool kTop, bool kBottom>
void neighbour_sums(const Problem& p, const float* wc, const float* dx, const float* dy,
                    const float* dy_above, const float* old, const float* up, const float* down,
                    float inner, float end, float* sum) {
  const int64_t w = p.w;
  auto at = [&](int64_t x, bool left, bool right, float scale) {
    float v = p.alpha * wc[x] - dx[x] - dy[x];
    if (left) v += dx[x - 1];
    if constexpr (kTop && kBottom) v += dy_above[x];
    if (right) v += old[x + 1];
    if constexpr (kTop) v += up[x];
    if constexpr (kBottom) v += down[x];
    return v * scale;
  };
  sum[0] = at(0, false, true, end);
  for (int64_t x = 1; x < w - 1; ++x) sum[x] = at(x, true, true, inner);
  sum[w - 1] = at(w - 1, false, false, end);
}

// The u-step of row y of every channel: `up` is the row above as this sweep left it (no data
// in the first row), `down` the row below as the previous iteration left it (none in the
// last). Returns the sum of squared changes.
double update_row(const Problem& p, int64_t y, Rows up, Rows down, RowScratch& s) {
  const int64_t w = p.w;
  const bool top = y > 0, bottom = y < p.h - 1;
  const float* fidelity = p.use_z ? p.ztilde : p.f;
  const float vertical = static_cast<float>(top) + static_cast<float>(bottom);
  // 1 / (alpha + neighbours) inside the row and at its two ends.
  const float inner = 1.0f / (p.alpha + 2.0f + vertical);
  const float end = 1.0f / (p.alpha + 1.0f + vertical);
  for (int64_t c = 0; c < p.channels; ++c) {
    const float* row = p.u + c * p.plane() + y * w;
    float* old = s.old.data() + c * w;
    float* sum = s.sum.data() + c * w;
    const float* wc = fidelity + c * p.plane() + y * w;
    const float* dx = s.dtx.data() + c * w;
    const float* dy = s.dty.data() + c * w;
    const float* dy_above = s.dty_above.data() + c * w;
    std::copy_n(row, w, old);
    const float* uc = top ? up.channel(c) : nullptr;
    const float* dc = bottom ? down.channel(c) : nullptr;
    if (top && bottom)
      neighbour_sums<true, true>(p, wc, dx, dy, dy_above, old, uc, dc, inner, end, sum);
    else if (top)
      neighbour_sums<true, false>(p, wc, dx, dy, dy_above, old, uc, dc, inner, end, sum);
    else
      neighbour_sums<false, true>(p, wc, dx, dy, dy_above, old, uc, dc, inner, end, sum);
  }
  // The left-to-right recurrence, the channels side by side.
  const float* sum = s.sum.data();
  float* rows[kMaxChannelsSideBySide];
  for (int64_t first = 0; first < p.channels; first += kMaxChannelsSideBySide) {
    const int64_t count = std::min(kMaxChannelsSideBySide, p.channels - first);
    for (int64_t c = 0; c < count; ++c) {
      rows[c] = p.u + (first + c) * p.plane() + y * w;
      rows[c][0] = sum[(first + c) * w];
    }
    for (int64_t x = 1; x < w; ++x) {
      const float scale = x < w - 1 ? inner : end;
      for (int64_t c = 0; c < count; ++c)
        rows[c][x] = sum[(first + c) * w + x] + scale * rows[c][x - 1];
    }
  }
  // Four running sums, so the additions need not wait on one another.
  double change[4] = {0, 0, 0, 0};
  for (int64_t c = 0; c < p.channels; ++c) {
    const float* row = p.u + c * p.plane() + y * w;
    const float* old = s.old.data() + c * w;
    int64_t x = 0;
    for (; x + 4 <= w; x += 4)
      for (int64_t k = 0; k < 4; ++k) {
        const double d = static_cast<double>(row[x + k]) - old[x + k];
        change[k] += d * d;
      }
    for (; x < w; ++x) {
      const double d = static_cast<double>(row[x]) - old[x];
      change[0] += d * d;
    }
  }
  return (change[0] + change[1]) + (change[2] + change[3]);
}

void z_row(const Problem& p, int64_t y) {
  for (int64_t ch = 0; ch < p.channels; ++ch) {
    const int64_t first = ch * p.plane() + y * p.w;
    const float* u = p.u + first;
    const float* f = p.f + first;
    float* z = p.z + first;
    float* zt = p.ztilde + first;
    for (int64_t x = 0; x < p.w; ++x) {
      float next;
      if (p.model == TV_NOISE_L1) {
        const float e = u[x] - f[x] + z[x] - zt[x];
        next = e > p.c ? e + (f[x] - p.c) : e < -p.c ? e + (p.c + f[x]) : f[x];
      } else {
        const float m = (u[x] + z[x] - zt[x] - p.c) * 0.5f;
        next = m + std::sqrt(m * m + p.c * f[x]);
      }
      zt[x] += 2 * next - z[x] - u[x];
      z[x] = next;
    }
  }
}

// Saves row y of every channel plane of `planes` as one edge row.
void save_row(const Problem& p, const float* planes, int64_t y, float* target) {
  for (int64_t c = 0; c < p.channels; ++c)
    std::copy_n(planes + c * p.plane() + y * p.w, p.w, target + c * p.w);
}

// Saves the band's edge rows for its neighbours' next sweep, into edge set `set`; before the
// first iteration the Bregman rows are 0.
void save_edges(const Problem& p, int64_t set, int64_t band, int64_t begin, int64_t end,
                bool before_first) {
  save_row(p, p.u, begin, p.edge(set, band, kFirstU));
  save_row(p, p.u, end - 1, p.edge(set, band, kLastU));
  for (const EdgeRow row : {kLastBx, kLastBy}) {
    float* target = p.edge(set, band, row);
    if (before_first)
      std::fill_n(target, p.w * p.channels, 0.0f);
    else
      save_row(p, row == kLastBx ? p.bx : p.by, end - 1, target);
  }
}

// One iteration over rows [begin, end) of band `band`: the neighbours' rows come from edge set
// `read` (the previous iteration's), the band's own go to the other set. Returns the sum of
// squared changes. The Bregman planes are read only from the second iteration on (they start
// at 0), so they need no clearing.
double sweep_band(const Problem& p, int64_t band, int64_t begin, int64_t end, int64_t read,
                  bool first) {
  thread_local RowScratch s;
  s.size(p.w, p.channels);
  const Rows none;
  const Rows above = begin > 0 ? Rows{p.edge(read, band - 1, kLastU), p.w} : none;
  const Rows below = end < p.h ? Rows{p.edge(read, band + 1, kFirstU), p.w} : none;
  if (above.data != nullptr) {
    // dtilde of the row above, from that row as the previous iteration left it.
    shrink_row(p, above, Rows{p.u + begin * p.w, p.plane()},
               Rows{p.edge(read, band - 1, kLastBx), p.w},
               Rows{p.edge(read, band - 1, kLastBy), p.w}, nullptr, nullptr, s);
    std::swap(s.dty, s.dty_above);
  }
  double change = 0;
  for (int64_t y = begin; y < end; ++y) {
    const Rows own{p.u + y * p.w, p.plane()};
    const Rows down = y + 1 < end ? Rows{own.data + p.w, p.plane()} : below;
    const Rows bx = first ? Rows{s.zeros.data(), p.w} : Rows{p.bx + y * p.w, p.plane()};
    const Rows by = first ? Rows{s.zeros.data(), p.w} : Rows{p.by + y * p.w, p.plane()};
    shrink_row(p, own, down, bx, by, p.bx + y * p.w, p.by + y * p.w, s);
    const Rows up = y > begin ? Rows{own.data - p.w, p.plane()} : above;
    change += update_row(p, y, up, down, s);
    if (p.use_z) z_row(p, y);
    std::swap(s.dty, s.dty_above);
  }
  save_edges(p, 1 - read, band, begin, end, false);
  return change;
}

}  // namespace

int tv_restore(float* u, const float* f, int32_t width, int32_t height, int32_t channels,
               const tv_options* options) {
  const tv_options o = options != nullptr ? *options : tv_default_options;
  if (u == nullptr || f == nullptr || u == f || width < 2 || height < 2 || channels < 1 ||
      o.noise_model < TV_NOISE_L2 || o.noise_model > TV_NOISE_POISSON)
    return kTvFailed;
  const bool use_z = o.noise_model != TV_NOISE_L2;
  const uint64_t pixels = uint64_t{static_cast<uint32_t>(width)} * static_cast<uint32_t>(height);
  // The Bregman planes hold two floats a sample.
  if (pixels > SIZE_MAX / (2 * sizeof(float)) / static_cast<uint32_t>(channels)) return kTvFailed;
  const uint64_t samples = pixels * static_cast<uint32_t>(channels);
  const int64_t bands = band_count(height);
  std::unique_ptr<float[]> own_bregman =
      o.bregman == nullptr ? try_allocate_floats(2 * samples) : nullptr;
  float* const bx = o.bregman != nullptr ? o.bregman : own_bregman.get();
  std::unique_ptr<float[]> z = use_z ? try_allocate_floats(samples) : nullptr;
  std::unique_ptr<float[]> ztilde = use_z ? try_allocate_floats(samples) : nullptr;
  std::unique_ptr<float[]> edges =
      try_allocate_floats(kEdgeSets * static_cast<uint64_t>(bands) * kEdgeRows *
                          static_cast<uint64_t>(width) * static_cast<uint64_t>(channels));
  if (bx == nullptr || !edges || (use_z && (!z || !ztilde))) return kTvFailed;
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
                  bx,
                  bx + samples,
                  z.get(),
                  ztilde.get(),
                  edges.get(),
                  bands};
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
  for_each_band(height, [&](int64_t begin, int64_t end, int64_t band) {
    save_edges(p, 0, band, begin, end, true);
  });
  std::vector<double> band_changes(static_cast<size_t>(bands));
  for (int32_t k = 1; k <= o.max_iterations; ++k) {
    const int64_t read = (k - 1) % kEdgeSets;
    for_each_band(height, [&](int64_t begin, int64_t end, int64_t band) {
      band_changes[static_cast<size_t>(band)] = sweep_band(p, band, begin, end, read, k == 1);
    });
    double change = 0;
    for (const double band : band_changes) change += band;
    const double delta = std::sqrt(change) / f_norm;
    if (k >= 2 + (use_z ? 1 : 0) && delta < o.tolerance) return kTvConverged;
  }
  return kTvIterationLimit;
}

const char* tv_noise_model_name(int32_t code) {
  return code == TV_NOISE_L1 ? "L1" : code == TV_NOISE_POISSON ? "Poisson" : "L2";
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
