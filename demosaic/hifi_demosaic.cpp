#include "demosaic/hifi_demosaic.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

#include "demosaic/bayer_sites.h"

namespace {

inline float eps_for(float white) { return white * 0.00001f; }

// Four sites' values, one per lane; an estimate written once over `float` or `Lanes` gives
// the same bits in each lane as one site at a time.
using Lanes = float __attribute__((vector_size(16)));
using LaneMasks = int32_t __attribute__((vector_size(16)));
constexpr int64_t kLanes = 4;
// From one site of a colour to the next along a row: in the plane, and in the output.
constexpr int64_t kPlaneSiteStep = 2;
constexpr int64_t kOutputSiteStep = 6;

inline float magnitude(float v) { return std::fabs(v); }
inline Lanes magnitude(Lanes v) {
  return std::bit_cast<Lanes>(std::bit_cast<LaneMasks>(v) & 0x7fffffff);
}

// The smaller of two values, the first on a tie, as std::min.
template <class Num>
inline Num least(Num a, Num b) {
  return b < a ? b : a;
}

// The estimate from two directions weighted by the square of their error ratio.
template <class V>
inline V blend(V vertical, V horizontal, V error_v, V error_h) {
  const auto vertical_wins = error_h >= error_v;
  const V q = (vertical_wins ? error_h : error_v) / (vertical_wins ? error_v : error_h);
  const V k = q * q;
  const V favoured = vertical_wins ? vertical : horizontal;
  const V other = vertical_wins ? horizontal : vertical;
  return (favoured * k + other) / (k + 1.0f);
}

// The samples along one axis through a red or blue site: on each side the near green, the
// green three away and the site's colour two away.
template <class V>
struct Axis {
  V g1, g13, x1;
  V g2, g23, x2;
};

template <class V>
struct Side {
  V s;  // smoothness of the side's greens
  V f;  // its green-to-colour correction factor
};

// Weights of four neighbours by how close their green is to the site's, summing to 1.
template <class Num>
inline void closeness_weights(const Num green[4], Num site_green, float eps, Num w[4]) {
  Num total{};
  for (int k = 0; k < 4; ++k) total += w[k] = eps / (magnitude(green[k] - site_green) + eps);
  for (int k = 0; k < 4; ++k) w[k] /= total;
}

// The opposite chroma at a red or blue site from its four diagonal samples and the greens
// beside them, scaled by how the site's green compares with theirs.
template <class Num>
inline Num opposite_chroma(const Num samples[4], const Num greens[4], Num G0, float eps) {
  Num w[4];
  closeness_weights(greens, G0, eps, w);
  Num X{};
  Num Gd{};
  for (int k = 0; k < 4; ++k) {
    X += w[k] * samples[k];
    Gd += w[k] * greens[k];
  }
  return X * (eps + G0) / (eps + 0.3f * G0 + 0.7f * Gd);
}

// Red and blue at an interior green site, from its four axis neighbours; at(offset) gives the
// output sample `offset` away from the site's first channel.
template <class Num>
struct GreenSiteChroma {
  Num across, down;
};

template <class Num, class At>
inline GreenSiteChroma<Num> green_site_chroma(At at, int64_t stride, int across, int down,
                                              float eps) {
  const int64_t n[4] = {-stride, stride, -3, 3};
  Num g[4];
  for (int k = 0; k < 4; ++k) g[k] = at(n[k] + 1);
  const Num G0 = at(1);
  Num w[4];
  closeness_weights(g, G0, eps, w);
  Num Gm{};
  Num a{};
  Num d{};
  for (int k = 0; k < 4; ++k) {
    Gm += w[k] * g[k];
    a += w[k] * at(n[k] + across);
    d += w[k] * at(n[k] + down);
  }
  const Num ratio = (G0 + eps) / (eps + 0.3f * G0 + 0.7f * Gm);
  return {ratio * a, ratio * d};
}

// Four sites of a colour along a row, one per lane: lane k reads base[offset + k * step].
inline Lanes gather_lanes(const uint16_t* base, int64_t offset, int64_t step) {
  return Lanes{static_cast<float>(base[offset]), static_cast<float>(base[offset + step]),
               static_cast<float>(base[offset + 2 * step]),
               static_cast<float>(base[offset + 3 * step])};
}

// What both chroma passes derive from their job.
struct ChromaPass {
  explicit ChromaPass(const demosaic_band_job& band_job)
      : job(band_job),
        phase(band_job),
        white(band_job.white),
        eps(eps_for(white)),
        stride(int64_t{band_job.inner_width} * 3) {}

  // Sites at least two inside the working area take the weighted formulas, the others the
  // border rules.
  bool interior(int64_t row, int64_t col) const { return is_interior(job, row, col); }

  // Whether four sites of a row, two apart from `col`, are all interior and inside the band.
  bool lanes_interior(int64_t row, int64_t col) const {
    const int64_t last = col + kPlaneSiteStep * (kLanes - 1);
    return interior(row, col) && interior(row, last) && last < job.col_end;
  }

  const demosaic_band_job& job;
  const BayerPhase phase;
  const float white;
  const float eps;
  const int64_t stride;  // samples from one output row to the next
};

// How far, in rows and columns, the samples "three away" lie from a site: 3 inside the
// plane, less where the plane's edge is nearer.
struct FarReach {
  int64_t up, down, left, right;
};

FarReach far_reach(int64_t row, int64_t col, int64_t width, int64_t height) {
  return {row < 3 ? row - 1 : 3, row + 3 >= height ? 1 : 3, col < 3 ? col - 1 : 3,
          col + 3 >= width ? 1 : 3};
}

constexpr FarReach kInteriorReach{3, 3, 3, 3};

// The unclamped green estimate at a red or blue site; at(dy, dx) gives the sample dy rows
// and dx columns from it.
template <class Num, class At>
inline Num green_estimate(At at, FarReach reach, float eps) {
  const int64_t n3 = -reach.up;
  const int64_t s3 = reach.down;
  const int64_t w3 = -reach.left;
  const int64_t e3 = reach.right;

  const Num X = at(0, 0);
  const Num gN = at(-1, 0), gS = at(1, 0), gW = at(0, -1), gE = at(0, 1);
  const Num gN3 = at(n3, 0), gS3 = at(s3, 0), gW3 = at(0, w3), gE3 = at(0, e3);
  const Num xN = at(-2, 0), xS = at(2, 0), xW = at(0, -2), xE = at(0, 2);
  const Num x4 = at(-2, -2) + at(-2, 2) + at(2, -2) + at(2, 2);
  const Num d4 = at(-1, -1) + at(-1, 1) + at(1, -1) + at(1, 1);
  const Num d8 = d4 + at(n3, w3) + at(n3, e3) + at(s3, w3) + at(s3, e3);
  const Num g8 =
      at(-2, -1) + at(-2, 1) + at(-1, -2) + at(-1, 2) + at(1, -2) + at(1, 2) + at(2, -1) + at(2, 1);

  const Axis<Num> vertical{gN, gN3, xN, gS, gS3, xS};
  const Axis<Num> horizontal{gW, gW3, xW, gE, gE3, xE};

  // Green-to-colour ratios along an axis, near and far: their mean, how much they change, and
  // the ratio over the whole axis.
  struct Ratios {
    Num mean, change, wide;
  };
  const auto ratios = [&](const Axis<Num>& a) {
    const Num r1 = (2.0f * a.g1 + eps) / (X + a.x1 + eps);
    const Num r2 = (2.0f * a.g2 + eps) / (X + a.x2 + eps);
    const Num centre = (a.g1 + a.g2 + eps) / (2.0f * X + eps);
    const Num far1 = (a.g1 + a.g13 + eps) / (2.0f * a.x1 + eps);
    const Num far2 = (a.g2 + a.g23 + eps) / (2.0f * a.x2 + eps);
    const Num wide = (a.g13 + a.g1 + a.g2 + a.g23 + eps) / (a.x1 + 2.0f * X + a.x2 + eps);
    const Num change = magnitude(r1 - centre) + magnitude(far1 - r1) + magnitude(centre - r2) +
                       magnitude(far2 - r2) + 2.0f * (magnitude(r1 - r2) + 0.00001f);
    return Ratios{(r1 + r2) / 2.0f, change, wide};
  };
  const Ratios V = ratios(vertical);
  const Ratios H = ratios(horizontal);
  const Num M = ((eps + 2.0f * (gN + gS + gW + gE) + g8) / (4.0f * d4 + eps) * d8 + eps) /
                (eps + 4.0f * X + x4);
  const Num AV = (V.wide + M) / 2.0f;
  const Num AH = (H.wide + M) / 2.0f;
  const Num Yb = blend(V.mean, H.mean, V.change + 4.0f * magnitude(V.wide - AV),
                       H.change + 4.0f * magnitude(H.wide - AH));
  const Num EV2 = V.change + 2.0f * (magnitude(V.mean - AV) + magnitude(V.mean - Yb));
  const Num EH2 = H.change + 2.0f * (magnitude(H.mean - AH) + magnitude(H.mean - Yb));

  const Num J = (gN + gS) / 2.0f;
  const Num P = (gW + gE) / 2.0f;
  const Num Q = (J + P) / 2.0f;
  const Num U = 0.5f * magnitude(X - (4.0f * X + xN + xS + xW + xE) * 0.125f);
  const Num Vr = 0.5f * (eps + Q) / (X + eps);
  const auto side = [&](Num g, Num g3, Num x, Num mid) {
    const Num s = magnitude(g3 - g) + magnitude(Q - g);
    const Num wp = eps / (eps + s);
    const Num cx = eps / ((magnitude(x - X) + U) * Vr + eps);
    const Num a = (wp * mid + cx * X) / (wp + cx);
    const Num b = (wp * (g + g3) / 2.0f + cx * x) / (wp + cx);
    return Side<Num>{s, (eps + 2.0f * a) / (eps + a + b)};
  };
  // The green estimate along an axis whose near greens average to `mid`.
  const auto along = [&](const Axis<Num>& a, Num mid) {
    const Side<Num> s1 = side(a.g1, a.g13, a.x1, mid);
    const Side<Num> s2 = side(a.g2, a.g23, a.x2, mid);
    const Num o = eps + magnitude(a.g1 - a.g2);
    const Num w1 = eps / (o + s1.s);
    const Num w2 = eps / (o + s2.s);
    const Num wc = eps / (2.0f * o + magnitude(Q - mid));
    const Num e1 = a.g1 + 0.2f * ((a.g1 - a.g13) + (mid - a.g1));
    const Num e2 = a.g2 + 0.2f * ((a.g2 - a.g23) + (mid - a.g2));
    const Num centre = (wc * mid + w1 * e1 + w2 * e2) / (wc + w1 + w2);
    return (w1 * a.g1 * s1.f + wc * centre + w2 * a.g2 * s2.f) / (w1 + wc + w2);
  };
  const Num GV = along(vertical, J);
  const Num GH = along(horizontal, P);
  return blend(GV, GH, EV2, EH2);
}

// A green site's green refined from its eight neighbours' greens, each weighted by how well
// it continues its line through the site; at(offset) gives the green `offset` samples away.
template <class Num, class At>
inline Num refined_green(At at, int64_t stride, float eps) {
  const Num C = at(0);
  const Num N = at(-stride), S = at(stride), W = at(-3), E = at(3);
  const Num NW = at(-stride - 3), NE = at(-stride + 3), SW = at(stride - 3), SE = at(stride + 3);
  const Num dV = magnitude((N + S) / 2.0f - C);
  const Num dH = magnitude((W + E) / 2.0f - C);
  const Num dD = magnitude((NW + SE) / 2.0f - C);
  const Num dA = magnitude((NE + SW) / 2.0f - C);
  const auto weight = [&](Num n, Num line) { return eps / (eps + line + magnitude(n - C)); };
  const Num wN = weight(N, dV), wS = weight(S, dV), wW = weight(W, dH), wE = weight(E, dH);
  const Num wNW = weight(NW, dD), wSE = weight(SE, dD), wNE = weight(NE, dA), wSW = weight(SW, dA);
  const Num wC = eps / (eps + 0.25f * least(least(least(dV, dH), dD), dA));
  const Num sum =
      wN * N + wS * S + wW * W + wE * E + wNW * NW + wNE * NE + wSW * SW + wSE * SE + wC * C;
  const Num weights = wN + wS + wW + wE + wNW + wNE + wSW + wSE + wC;
  return sum / weights;
}

}  // namespace

uint16_t hifi_green_at(int row, int col, int width, int height, const uint16_t* cfa, int white) {
  const float wl = static_cast<float>(white);
  const uint16_t* p = cfa + int64_t{row} * width + col;
  const auto at = [&](int64_t dy, int64_t dx) { return static_cast<float>(p[dy * width + dx]); };
  return store_clamped(green_estimate<float>(at, far_reach(row, col, width, height), eps_for(wl)),
                       wl);
}

void hifi_pass_green(const demosaic_band_job* job) {
  const BayerPhase phase(*job);
  const int64_t width = job->width;
  const int64_t height = job->height;
  const float wl = static_cast<float>(job->white);
  const float eps = eps_for(wl);
  // A row's estimates are made in one run over its red or blue sites, four at a time where
  // every sample three away is inside the plane, then stored.
  std::vector<uint16_t> greens(static_cast<size_t>(job->col_end - job->first_col) / 2 + 1);
  for (int64_t row = std::max(job->band_start_row, job->top); row < job->band_end_row; ++row) {
    const uint16_t* line = job->cfa + row * width;
    const int chroma = phase.chroma(row);
    uint16_t* px = band_output_pixel(*job, row, job->first_col);
    for (int64_t col = job->first_col; col < job->col_end; ++col, px += 3) {
      px[phase.is_green(row, col) ? 1 : chroma] = line[col];
    }
    const int64_t first = first_site(phase, row, job->first_col, false);
    if (first >= job->col_end) continue;
    const int64_t sites = (job->col_end - first + 1) / 2;
    const uint16_t* site = line + first;
    const bool rows_inside = row >= 3 && row + 3 < height;
    // Sites [inner_begin, inner_end) have every column three away inside the plane.
    const int64_t inner_begin =
        rows_inside ? std::clamp<int64_t>((3 - first + 1) / 2, 0, sites) : 0;
    const int64_t inner_end =
        rows_inside ? std::clamp<int64_t>((width - 3 - first + 1) / 2, inner_begin, sites) : 0;
    int64_t i = inner_begin;
    for (; i + kLanes <= inner_end; i += kLanes) {
      const uint16_t* p = site + 2 * i;
      const auto at = [&](int64_t dy, int64_t dx) {
        const uint16_t* q = p + dy * width + dx;
        return Lanes{static_cast<float>(q[0]), static_cast<float>(q[2]), static_cast<float>(q[4]),
                     static_cast<float>(q[6])};
      };
      const Lanes estimate = green_estimate<Lanes>(at, kInteriorReach, eps);
      for (int64_t k = 0; k < kLanes; ++k) {
        greens[static_cast<size_t>(i + k)] = store_clamped(estimate[k], wl);
      }
    }
    for (int64_t j = 0; j < sites; ++j) {
      if (j >= inner_begin && j < i) continue;
      const int64_t col = first + 2 * j;
      const uint16_t* p = site + 2 * j;
      const auto at = [&](int64_t dy, int64_t dx) {
        return static_cast<float>(p[dy * width + dx]);
      };
      greens[static_cast<size_t>(j)] =
          store_clamped(green_estimate<float>(at, far_reach(row, col, width, height), eps), wl);
    }
    uint16_t* out = band_output_pixel(*job, row, first) + 1;
    for (int64_t j = 0; j < sites; ++j) out[6 * j] = greens[static_cast<size_t>(j)];
  }
}

void hifi_pass_green_refine(const demosaic_band_job* job) {
  const BayerPhase phase(*job);
  const float eps = eps_for(job->white);
  const int64_t stride = int64_t{job->inner_width} * 3;
  const int64_t row_end = std::min<int64_t>(job->band_end_row, int64_t{job->top} + job->rows - 2);
  const int64_t col_begin = std::max(job->left + 2, job->first_col);
  const int64_t col_end =
      std::min<int64_t>(job->col_end, int64_t{job->left} + job->inner_width - 2);
  // A row's green sites read only other rows' greens and the row's red or blue sites, so
  // four of them are refined at a time.
  for (int64_t row = std::max(job->band_start_row, job->top + 2); row < row_end; ++row) {
    int64_t col = first_site(phase, row, col_begin, true);
    for (; col + 2 * (kLanes - 1) < col_end; col += 2 * kLanes) {
      uint16_t* g = band_output_pixel(*job, row, col) + 1;
      const auto at = [&](int64_t offset) { return gather_lanes(g, offset, kOutputSiteStep); };
      const Lanes refined = refined_green<Lanes>(at, stride, eps);
      for (int64_t k = 0; k < kLanes; ++k) g[kOutputSiteStep * k] = store_mix(refined[k]);
    }
    for (; col < col_end; col += 2) {
      uint16_t* g = band_output_pixel(*job, row, col) + 1;
      const auto at = [&](int64_t offset) { return static_cast<float>(g[offset]); };
      g[0] = store_mix(refined_green<float>(at, stride, eps));
    }
  }
}

void hifi_pass_chroma_at_rb(const demosaic_band_job* job) {
  const ChromaPass pass(*job);
  const int64_t width = job->width;
  const int64_t stride = pass.stride;
  const int64_t diagonal[4] = {-stride - 3 + 1, -stride + 3 + 1, stride - 3 + 1, stride + 3 + 1};
  const int64_t sample[4] = {-width - 1, -width + 1, width - 1, width + 1};
  // Off the interior, the greens two rows up and down beside the site's column.
  const int64_t far_green[4] = {-2 * width - 1, -2 * width + 1, 2 * width - 1, 2 * width + 1};
  // A site reads only the raw samples and greens, and writes its own missing chroma, so four
  // interior sites of a row are estimated at a time.
  for (int64_t row = std::max(job->band_start_row, job->top); row < job->band_end_row; ++row) {
    const int other = 2 - pass.phase.chroma(row);
    const uint16_t* line = job->cfa + row * width;
    int64_t col = first_site(pass.phase, row, job->first_col, false);
    while (col < job->col_end) {
      uint16_t* px = band_output_pixel(*job, row, col);
      if (pass.lanes_interior(row, col)) {
        Lanes x[4];
        Lanes g[4];
        for (int k = 0; k < 4; ++k) {
          x[k] = gather_lanes(line + col, sample[k], kPlaneSiteStep);
          g[k] = gather_lanes(px, diagonal[k], kOutputSiteStep);
        }
        const Lanes value =
            opposite_chroma<Lanes>(x, g, gather_lanes(px, 1, kOutputSiteStep), pass.eps);
        for (int64_t k = 0; k < kLanes; ++k) {
          px[kOutputSiteStep * k + other] = store_clamped(value[k], pass.white);
        }
        col += kPlaneSiteStep * kLanes;
        continue;
      }
      float x[4];
      float g[4];
      for (int k = 0; k < 4; ++k) {
        x[k] = line[col + sample[k]];
        g[k] = pass.interior(row, col) ? px[diagonal[k]] : line[col + far_green[k]];
      }
      px[other] = store_clamped(opposite_chroma<float>(x, g, px[1], pass.eps), pass.white);
      col += 2;
    }
  }
}

void hifi_pass_chroma_at_green(const demosaic_band_job* job) {
  const ChromaPass pass(*job);
  const int64_t width = job->width;
  // A green site reads only its red and blue neighbours' samples, so four interior sites of a
  // row are estimated at a time.
  for (int64_t row = std::max(job->band_start_row, job->top); row < job->band_end_row; ++row) {
    const int across = pass.phase.chroma(row);  // carried by the left and right neighbours
    const int down = 2 - across;                // carried by the neighbours above and below
    const uint16_t* line = job->cfa + row * width;
    int64_t col = first_site(pass.phase, row, job->first_col, true);
    while (col < job->col_end) {
      uint16_t* px = band_output_pixel(*job, row, col);
      if (pass.lanes_interior(row, col)) {
        const auto at = [&](int64_t offset) { return gather_lanes(px, offset, kOutputSiteStep); };
        const GreenSiteChroma<Lanes> c =
            green_site_chroma<Lanes>(at, pass.stride, across, down, pass.eps);
        for (int64_t k = 0; k < kLanes; ++k) {
          px[kOutputSiteStep * k + across] = store_clamped(c.across[k], pass.white);
          px[kOutputSiteStep * k + down] = store_clamped(c.down[k], pass.white);
        }
        col += kPlaneSiteStep * kLanes;
        continue;
      }
      if (pass.interior(row, col)) {
        const auto at = [&](int64_t offset) { return static_cast<float>(px[offset]); };
        const GreenSiteChroma<float> c =
            green_site_chroma<float>(at, pass.stride, across, down, pass.eps);
        px[across] = store_clamped(c.across, pass.white);
        px[down] = store_clamped(c.down, pass.white);
      } else {
        px[across] = static_cast<uint16_t>((line[col - 1] + line[col + 1]) / 2);
        px[down] = static_cast<uint16_t>((line[col - width] + line[col + width]) / 2);
      }
      col += 2;
    }
  }
}

int demosaic_hifi(const uint16_t* cfa, int width, int height, int /*row_bytes*/, uint16_t* out,
                  int left_trim, int right_trim, int top_trim, int bottom_trim, uint32_t filters,
                  uint16_t white, int threads) {
  if (!cfa || !out) return -1;
  demosaic_band_job area =
      make_band_job(width, height, left_trim, right_trim, top_trim, bottom_trim, filters);
  area.cfa = cfa;
  area.out = out;
  area.white = white;
  static constexpr BandPass kPasses[] = {
      {hifi_pass_green, BandPassOrder::kBands},
      {hifi_pass_green_refine, BandPassOrder::kTopDown},
      {hifi_pass_chroma_at_rb, BandPassOrder::kBands},
      {hifi_pass_chroma_at_green, BandPassOrder::kBands},
  };
  return run_band_passes(area, threads, kPasses);
}
