#include "denoise/tv_restoration.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "denoise/noise_reduction_planes.h"
#include "platform/dispatch/parallel_bands.h"
#include "platform/dispatch/vector_isa.h"

// One iteration is a single pass over the rows, a few at a time: the rows get their shrinkage
// (d-step), then their Gauss-Seidel update (u-step), then their z-step, so an iteration reads
// the planes once; the result is that of taking the rows one by one. Only the Bregman variable
// b = d - dtilde is kept in planes: with s the vector before shrinking and t its shrink factor,
// d = t s and dtilde = (2t - 1) s, so b = (1 - t) s, and dtilde is needed for a few rows only.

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
  const float* start;  // u as the first iteration finds it: u itself, or f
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

// Rows of a band whose u-steps run side by side: each row's left-to-right recurrence is a chain
// of dependent operations, and a row needs only the row above's new value in the same column,
// so several rows' chains interleave and keep the pipeline full.
constexpr int64_t kRowsSideBySide = 4;

// Rows of scratch for one band's sweep, kept by each thread between calls. Each holds a row of
// every channel; `dty` has one more, the row above the group first.
struct RowScratch {
  std::vector<float> dtx, dty, old, terms, shrink;
  std::vector<float> zeros;  // the Bregman rows of the first iteration
  int64_t row = 0;
  void size(int64_t w, int64_t channels) {
    row = w * channels;
    const auto n = static_cast<size_t>(row);
    for (std::vector<float>* rows : {&dtx, &old, &terms}) rows->resize(n * kRowsSideBySide);
    dty.resize(n * (kRowsSideBySide + 1));
    shrink.resize(static_cast<size_t>(w));
    zeros.resize(n);  // never written, so always 0
  }
  float* dtx_row(int64_t j) { return dtx.data() + j * row; }
  float* dty_row(int64_t j) { return dty.data() + (j + 1) * row; }  // -1: the row above
  float* old_row(int64_t j) { return old.data() + j * row; }
  float* terms_row(int64_t j) { return terms.data() + j * row; }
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
// row's Bregman variables, the row's dtilde (into `dtx`, `dty`, a row of every channel) and,
// when `bx_out` is given, its new Bregman variables (planes a channel apart).
[[gnu::always_inline]] inline void shrink_row(const Problem& p, Rows u, Rows down, Rows bx, Rows by,
                                              float* bx_out, float* by_out, float* dtx, float* dty,
                                              RowScratch& s) {
  const int64_t w = p.w;
  const float threshold = 1.0f / p.gamma1;
  float* m2 = s.shrink.data();
  std::fill_n(m2, w, 0.0f);
  for (int64_t c = 0; c < p.channels; ++c) {
    const float* uc = u.channel(c);
    const float* bxc = bx.channel(c);
    const float* byc = by.channel(c);
    float* sx = dtx + c * w;
    float* sy = dty + c * w;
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
    float* sx = dtx + c * w;
    float* sy = dty + c * w;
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

// The terms of one channel's u-step sums that are known before the recurrence reaches the
// row: everything but the vertical neighbours' values, unscaled, in the fixed order of the
// sum. The term from the row above's dtilde counts only in rows with both vertical neighbours.
// `old` is the row as the previous iteration left it.
template <bool kAboveTerm>
[[gnu::always_inline]] inline void known_terms(const Problem& p, const float* wc, const float* dx,
                                               const float* dy, const float* dy_above,
                                               const float* old, float* terms) {
  const int64_t w = p.w;
  auto at = [&](int64_t x, bool left, bool right) {
    float v = p.alpha * wc[x] - dx[x] - dy[x];
    if (left) v += dx[x - 1];
    if constexpr (kAboveTerm) v += dy_above[x];
    if (right) v += old[x + 1];
    return v;
  };
  terms[0] = at(0, false, true);
  for (int64_t x = 1; x < w - 1; ++x) terms[x] = at(x, true, true);
  terms[w - 1] = at(w - 1, false, false);
}

// Sum of squared changes of row y of every channel against `old`, in four running sums so the
// additions need not wait on one another.
[[gnu::always_inline]] inline double row_change(const Problem& p, int64_t y,
                                                const float* old_rows) {
  const int64_t w = p.w;
  double change[4] = {0, 0, 0, 0};
  for (int64_t c = 0; c < p.channels; ++c) {
    const float* row = p.u + c * p.plane() + y * w;
    const float* old = old_rows + c * w;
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

// One row's u-step recurrence in a group of rows run side by side.
struct Chain {
  float* u;
  const float* terms;
  const float* up;    // none in the image's first row
  const float* down;  // none in its last
  float inner, end;   // 1 / (alpha + neighbours) inside the row and at its two ends
};

// The recurrences of kRows rows of kSide channels (chain j x kSide + c: row j, channel c), column
// by column. The chains' pointers and their latest values live in registers: a row's left
// neighbour and, below the group's first row, the new value just above are taken from there
// rather than read back from the rows just written.
template <int64_t kRows, int64_t kSide>
void run_chains(const Chain* chains, int64_t w) {
  constexpr int64_t n = kRows * kSide;
  float* u[n];
  const float* terms[n];
  const float* up[n];
  const float* down[n];
  float inner[n], end[n], value[n];
  for (int64_t i = 0; i < n; ++i) {
    u[i] = chains[i].u;
    terms[i] = chains[i].terms;
    up[i] = chains[i].up;
    down[i] = chains[i].down;
    inner[i] = chains[i].inner;
    end[i] = chains[i].end;
  }
  auto column = [&](int64_t x, bool edge) {
#pragma GCC unroll 16
    for (int64_t i = 0; i < n; ++i) {
      const float scale = edge ? end[i] : inner[i];
      float v = terms[i][x];
      if (i >= kSide)
        v += value[i - kSide];
      else if (up[i] != nullptr)
        v += up[i][x];
      if (down[i] != nullptr) v += down[i][x];
      const float sum = v * scale;
      value[i] = x == 0 ? sum : sum + scale * value[i];
      u[i][x] = value[i];
    }
  };
  column(0, true);
  for (int64_t x = 1; x < w - 1; ++x) column(x, false);
  column(w - 1, true);
}

using ChainRunner = void (*)(const Chain*, int64_t);

template <size_t... kShapes>
constexpr std::array<ChainRunner, sizeof...(kShapes)> chain_runners(
    std::index_sequence<kShapes...>) {
  return {
      &run_chains<kShapes / kMaxChannelsSideBySide + 1, kShapes % kMaxChannelsSideBySide + 1>...};
}

// By (rows - 1) x kMaxChannelsSideBySide + channels - 1.
constexpr auto kChainRunners =
    chain_runners(std::make_index_sequence<kRowsSideBySide * kMaxChannelsSideBySide>());

// The u-step of rows [y0, y0 + count) of every channel, whose dtilde is in the scratch rows,
// from `previous`, the planes as the previous iteration left them (which u is overwriting):
// `above` is the row above the first as this sweep left it (no data in the first row),
// `below` the row below the last as the previous iteration left it (none in the last). Each
// row's sum is ((known terms + up) + down) x scale, and the row's recurrence adds scale x its
// left neighbour. The rows go column by column together, top row first in each column, as a
// row needs only the new value just above it. Returns the sum of squared changes, added row
// by row.
[[gnu::always_inline]] inline double update_rows(const Problem& p, const float* previous,
                                                 int64_t y0, int64_t count, Rows above, Rows below,
                                                 RowScratch& s) {
  const int64_t w = p.w, channels = p.channels;
  const float* fidelity = p.use_z ? p.ztilde : p.f;
  Chain chains[kRowsSideBySide * kMaxChannelsSideBySide];
  for (int64_t first = 0; first < channels; first += kMaxChannelsSideBySide) {
    const int64_t side = std::min(kMaxChannelsSideBySide, channels - first);
    int64_t n = 0;
    for (int64_t j = 0; j < count; ++j) {
      const int64_t y = y0 + j;
      const bool top = y > 0, bottom = y < p.h - 1;
      const float vertical = static_cast<float>(top) + static_cast<float>(bottom);
      for (int64_t c = first; c < first + side; ++c) {
        float* row = p.u + c * p.plane() + y * w;
        float* old = s.old_row(j) + c * w;
        float* terms = s.terms_row(j) + c * w;
        std::copy_n(previous + c * p.plane() + y * w, w, old);
        const float* wc = fidelity + c * p.plane() + y * w;
        const float* dx = s.dtx_row(j) + c * w;
        const float* dy = s.dty_row(j) + c * w;
        const float* dy_above = s.dty_row(j - 1) + c * w;
        if (top && bottom)
          known_terms<true>(p, wc, dx, dy, dy_above, old, terms);
        else
          known_terms<false>(p, wc, dx, dy, dy_above, old, terms);
        const float* up = j > 0 ? row - w : top ? above.channel(c) : nullptr;
        // The row below as the previous iteration left it: the group's next row is copied
        // before any chain runs.
        const float* down = j + 1 < count ? s.old_row(j + 1) + c * w
                            : bottom      ? below.channel(c)
                                          : nullptr;
        chains[n++] = {row,
                       terms,
                       up,
                       down,
                       1.0f / (p.alpha + 2.0f + vertical),
                       1.0f / (p.alpha + 1.0f + vertical)};
      }
    }
    kChainRunners[static_cast<size_t>((count - 1) * kMaxChannelsSideBySide + side - 1)](chains, w);
  }
  double change = 0;
  for (int64_t j = 0; j < count; ++j) change += row_change(p, y0 + j, s.old_row(j));
  return change;
}

[[gnu::always_inline]] inline void z_row(const Problem& p, int64_t y) {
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
// first iteration u is the start and the Bregman rows are 0.
void save_edges(const Problem& p, int64_t set, int64_t band, int64_t begin, int64_t end,
                bool before_first) {
  const float* u = before_first ? p.start : p.u;
  save_row(p, u, begin, p.edge(set, band, kFirstU));
  save_row(p, u, end - 1, p.edge(set, band, kLastU));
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
[[gnu::always_inline]] inline double sweep_band_rows(const Problem& p, int64_t band, int64_t begin,
                                                     int64_t end, int64_t read, bool first,
                                                     RowScratch& s) {
  const float* previous = first ? p.start : p.u;  // rows the sweep has not reached yet
  const Rows none;
  const Rows above = begin > 0 ? Rows{p.edge(read, band - 1, kLastU), p.w} : none;
  const Rows below = end < p.h ? Rows{p.edge(read, band + 1, kFirstU), p.w} : none;
  if (above.data != nullptr) {
    // dtilde of the row above, from that row as the previous iteration left it.
    shrink_row(p, above, Rows{previous + begin * p.w, p.plane()},
               Rows{p.edge(read, band - 1, kLastBx), p.w},
               Rows{p.edge(read, band - 1, kLastBy), p.w}, nullptr, nullptr, s.dtx_row(0),
               s.dty_row(-1), s);
  }
  double change = 0;
  for (int64_t y0 = begin; y0 < end; y0 += kRowsSideBySide) {
    const int64_t count = std::min(kRowsSideBySide, end - y0);
    // The d-steps read only rows the group's u-steps have not changed yet.
    for (int64_t j = 0; j < count; ++j) {
      const int64_t y = y0 + j;
      const Rows own{previous + y * p.w, p.plane()};
      const Rows down = y + 1 < end ? Rows{own.data + p.w, p.plane()} : below;
      const Rows bx = first ? Rows{s.zeros.data(), p.w} : Rows{p.bx + y * p.w, p.plane()};
      const Rows by = first ? Rows{s.zeros.data(), p.w} : Rows{p.by + y * p.w, p.plane()};
      shrink_row(p, own, down, bx, by, p.bx + y * p.w, p.by + y * p.w, s.dtx_row(j), s.dty_row(j),
                 s);
    }
    const Rows up = y0 > begin ? Rows{p.u + (y0 - 1) * p.w, p.plane()} : above;
    const Rows down = y0 + count < end ? Rows{previous + (y0 + count) * p.w, p.plane()} : below;
    change += update_rows(p, previous, y0, count, up, down, s);
    if (p.use_z)
      for (int64_t y = y0; y < y0 + count; ++y) z_row(p, y);
    std::copy_n(s.dty_row(count - 1), s.row, s.dty_row(-1));
  }
  save_edges(p, 1 - read, band, begin, end, false);
  return change;
}

double sweep_band(const Problem& p, int64_t band, int64_t begin, int64_t end, int64_t read,
                  bool first) {
  thread_local RowScratch s;
  s.size(p.w, p.channels);
  double change = 0;
  dispatch::run_widest([&]() __attribute__((always_inline)) {
    change = sweep_band_rows(p, band, begin, end, read, first, s);
  });
  return change;
}

}  // namespace

TvResult tv_restore(float* u, const float* f, int32_t width, int32_t height, int32_t channels,
                    const tv_options* options) {
  const tv_options o = options != nullptr ? *options : tv_default_options;
  if (u == nullptr || f == nullptr || u == f || width < 2 || height < 2 || channels < 1 ||
      o.noise_model < TV_NOISE_L2 || o.noise_model > TV_NOISE_POISSON)
    return kTvFailed;
  const bool use_z = o.noise_model != TV_NOISE_L2;
  const uint64_t pixels = uint64_t{static_cast<uint32_t>(width)} * static_cast<uint32_t>(height);
  if (pixels > SIZE_MAX / (tv_bregman_planes(1) * sizeof(float)) / static_cast<uint32_t>(channels))
    return kTvFailed;
  const uint64_t samples = pixels * static_cast<uint32_t>(channels);
  const int64_t bands = band_count(height);
  std::unique_ptr<float[]> own_bregman =
      o.bregman == nullptr ? try_allocate_floats(tv_bregman_planes(1) * samples) : nullptr;
  float* const bx = o.bregman != nullptr ? o.bregman : own_bregman.get();
  std::unique_ptr<float[]> z = use_z ? try_allocate_floats(samples) : nullptr;
  std::unique_ptr<float[]> ztilde = use_z ? try_allocate_floats(samples) : nullptr;
  std::unique_ptr<float[]> edges =
      try_allocate_floats(kEdgeSets * static_cast<uint64_t>(bands) * kEdgeRows *
                          static_cast<uint64_t>(width) * static_cast<uint64_t>(channels));
  if (bx == nullptr || !edges || (use_z && (!z || !ztilde))) return kTvFailed;
  const float* start = o.start_from_f ? f : u;
  if (use_z) {
    std::copy_n(start, samples, z.get());
    std::copy_n(start, samples, ztilde.get());
  }
  const Problem p{u,
                  f,
                  start,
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
