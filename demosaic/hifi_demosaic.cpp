#include "demosaic/hifi_demosaic.h"

#include <algorithm>
#include <cmath>

#include "demosaic/bayer_sites.h"

namespace {

inline float eps_for(float white) { return white * 0.00001f; }

// The estimate from two directions weighted by the square of their error ratio.
inline float blend(float vertical, float horizontal, float error_v, float error_h) {
  if (error_h >= error_v) {
    const float q = error_h / error_v;
    const float k = q * q;
    return (vertical * k + horizontal) / (k + 1.0f);
  }
  const float q = error_v / error_h;
  const float k = q * q;
  return (horizontal * k + vertical) / (k + 1.0f);
}

// The samples along one axis through a red or blue site: on each side the near green, the
// green three away and the site's colour two away.
struct Axis {
  float g1, g13, x1;
  float g2, g23, x2;
};

struct Side {
  float s;  // smoothness of the side's greens
  float f;  // its green-to-colour correction factor
};

// What both chroma passes derive from their job.
struct ChromaPass {
  explicit ChromaPass(const demosaic_band_job& job)
      : job(job),
        phase(job),
        white(job.white),
        eps(eps_for(white)),
        stride(int64_t{job.inner_width} * 3) {}

  // Sites at least two inside the working area take the weighted formulas, the others the
  // border rules.
  bool interior(int64_t row, int64_t col) const { return is_interior(job, row, col); }

  // Weights of four neighbours by how close their green is to the site's, summing to 1.
  void weights(const float green[4], float site_green, float w[4]) const {
    float total = 0.0f;
    for (int k = 0; k < 4; ++k) total += w[k] = eps / (std::fabs(green[k] - site_green) + eps);
    for (int k = 0; k < 4; ++k) w[k] /= total;
  }

  const demosaic_band_job& job;
  const BayerPhase phase;
  const float white;
  const float eps;
  const int64_t stride;  // samples from one output row to the next
};

}  // namespace

uint16_t hifi_green_at(int row, int col, int width, int height, const uint16_t* cfa, int white) {
  const float wl = static_cast<float>(white);
  const float eps = eps_for(wl);
  const int64_t r = row;
  const int64_t c = col;
  const auto at = [&](int64_t y, int64_t x) { return static_cast<float>(cfa[y * width + x]); };
  const int64_t n3 = r < 3 ? 1 : r - 3;
  const int64_t s3 = r + 3 >= height ? r + 1 : r + 3;
  const int64_t w3 = c < 3 ? 1 : c - 3;
  const int64_t e3 = c + 3 >= width ? c + 1 : c + 3;

  const float X = at(r, c);
  const float gN = at(r - 1, c), gS = at(r + 1, c), gW = at(r, c - 1), gE = at(r, c + 1);
  const float gN3 = at(n3, c), gS3 = at(s3, c), gW3 = at(r, w3), gE3 = at(r, e3);
  const float xN = at(r - 2, c), xS = at(r + 2, c), xW = at(r, c - 2), xE = at(r, c + 2);
  const float x4 = at(r - 2, c - 2) + at(r - 2, c + 2) + at(r + 2, c - 2) + at(r + 2, c + 2);
  const float d4 = at(r - 1, c - 1) + at(r - 1, c + 1) + at(r + 1, c - 1) + at(r + 1, c + 1);
  const float d8 = d4 + at(n3, w3) + at(n3, e3) + at(s3, w3) + at(s3, e3);
  const float g8 = at(r - 2, c - 1) + at(r - 2, c + 1) + at(r - 1, c - 2) + at(r - 1, c + 2) +
                   at(r + 1, c - 2) + at(r + 1, c + 2) + at(r + 2, c - 1) + at(r + 2, c + 1);

  const Axis vertical{gN, gN3, xN, gS, gS3, xS};
  const Axis horizontal{gW, gW3, xW, gE, gE3, xE};

  // Green-to-colour ratios along an axis, near and far: their mean, how much they change, and
  // the ratio over the whole axis.
  struct Ratios {
    float mean, change, wide;
  };
  const auto ratios = [&](const Axis& a) {
    const float r1 = (2.0f * a.g1 + eps) / (X + a.x1 + eps);
    const float r2 = (2.0f * a.g2 + eps) / (X + a.x2 + eps);
    const float centre = (a.g1 + a.g2 + eps) / (2.0f * X + eps);
    const float far1 = (a.g1 + a.g13 + eps) / (2.0f * a.x1 + eps);
    const float far2 = (a.g2 + a.g23 + eps) / (2.0f * a.x2 + eps);
    const float wide = (a.g13 + a.g1 + a.g2 + a.g23 + eps) / (a.x1 + 2.0f * X + a.x2 + eps);
    const float change = std::fabs(r1 - centre) + std::fabs(far1 - r1) + std::fabs(centre - r2) +
                         std::fabs(far2 - r2) + 2.0f * (std::fabs(r1 - r2) + 0.00001f);
    return Ratios{(r1 + r2) / 2.0f, change, wide};
  };
  const Ratios V = ratios(vertical);
  const Ratios H = ratios(horizontal);
  const float M = ((eps + 2.0f * (gN + gS + gW + gE) + g8) / (4.0f * d4 + eps) * d8 + eps) /
                  (eps + 4.0f * X + x4);
  const float AV = (V.wide + M) / 2.0f;
  const float AH = (H.wide + M) / 2.0f;
  const float Yb = blend(V.mean, H.mean, V.change + 4.0f * std::fabs(V.wide - AV),
                         H.change + 4.0f * std::fabs(H.wide - AH));
  const float EV2 = V.change + 2.0f * (std::fabs(V.mean - AV) + std::fabs(V.mean - Yb));
  const float EH2 = H.change + 2.0f * (std::fabs(H.mean - AH) + std::fabs(H.mean - Yb));

  const float J = (gN + gS) / 2.0f;
  const float P = (gW + gE) / 2.0f;
  const float Q = (J + P) / 2.0f;
  const float U = 0.5f * std::fabs(X - (4.0f * X + xN + xS + xW + xE) * 0.125f);
  const float Vr = 0.5f * (eps + Q) / (X + eps);
  const auto side = [&](float g, float g3, float x, float mid) {
    const float s = std::fabs(g3 - g) + std::fabs(Q - g);
    const float wp = eps / (eps + s);
    const float cx = eps / ((std::fabs(x - X) + U) * Vr + eps);
    const float a = (wp * mid + cx * X) / (wp + cx);
    const float b = (wp * (g + g3) / 2.0f + cx * x) / (wp + cx);
    return Side{s, (eps + 2.0f * a) / (eps + a + b)};
  };
  // The green estimate along an axis whose near greens average to `mid`.
  const auto along = [&](const Axis& a, float mid) {
    const Side s1 = side(a.g1, a.g13, a.x1, mid);
    const Side s2 = side(a.g2, a.g23, a.x2, mid);
    const float o = eps + std::fabs(a.g1 - a.g2);
    const float w1 = eps / (o + s1.s);
    const float w2 = eps / (o + s2.s);
    const float wc = eps / (2.0f * o + std::fabs(Q - mid));
    const float e1 = a.g1 + 0.2f * ((a.g1 - a.g13) + (mid - a.g1));
    const float e2 = a.g2 + 0.2f * ((a.g2 - a.g23) + (mid - a.g2));
    const float centre = (wc * mid + w1 * e1 + w2 * e2) / (wc + w1 + w2);
    return (w1 * a.g1 * s1.f + wc * centre + w2 * a.g2 * s2.f) / (w1 + wc + w2);
  };
  const float GV = along(vertical, J);
  const float GH = along(horizontal, P);
  return store_clamped(blend(GV, GH, EV2, EH2), wl);
}

void hifi_pass_green(const demosaic_band_job* job) {
  const BayerPhase phase(*job);
  for (int64_t row = std::max(job->band_start_row, job->top); row < job->band_end_row; ++row) {
    const uint16_t* line = job->cfa + row * job->width;
    const int chroma = phase.chroma(row);
    uint16_t* px = band_output_pixel(*job, row, job->first_col);
    for (int64_t col = job->first_col; col < job->col_end; ++col, px += 3) {
      if (phase.is_green(row, col)) {
        px[1] = line[col];
      } else {
        px[chroma] = line[col];
        px[1] = hifi_green_at(static_cast<int>(row), static_cast<int>(col), job->width, job->height,
                              job->cfa, job->white);
      }
    }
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
  for (int64_t row = std::max(job->band_start_row, job->top + 2); row < row_end; ++row) {
    for (int64_t col = first_site(phase, row, col_begin, true); col < col_end; col += 2) {
      uint16_t* g = band_output_pixel(*job, row, col) + 1;
      const float C = g[0];
      const float N = g[-stride], S = g[stride], W = g[-3], E = g[3];
      const float NW = g[-stride - 3], NE = g[-stride + 3], SW = g[stride - 3], SE = g[stride + 3];
      const float dV = std::fabs((N + S) / 2.0f - C);
      const float dH = std::fabs((W + E) / 2.0f - C);
      const float dD = std::fabs((NW + SE) / 2.0f - C);
      const float dA = std::fabs((NE + SW) / 2.0f - C);
      const auto weight = [&](float n, float line) {
        return eps / (eps + line + std::fabs(n - C));
      };
      const float wN = weight(N, dV), wS = weight(S, dV), wW = weight(W, dH), wE = weight(E, dH);
      const float wNW = weight(NW, dD), wSE = weight(SE, dD), wNE = weight(NE, dA),
                  wSW = weight(SW, dA);
      const float wC = eps / (eps + 0.25f * std::min({dV, dH, dD, dA}));
      const float sum =
          wN * N + wS * S + wW * W + wE * E + wNW * NW + wNE * NE + wSW * SW + wSE * SE + wC * C;
      const float weights = wN + wS + wW + wE + wNW + wNE + wSW + wSE + wC;
      g[0] = store_mix(sum / weights);
    }
  }
}

void hifi_pass_chroma_at_rb(const demosaic_band_job* job) {
  const ChromaPass pass(*job);
  const int64_t width = job->width;
  for (int64_t row = std::max(job->band_start_row, job->top); row < job->band_end_row; ++row) {
    const int other = 2 - pass.phase.chroma(row);
    const uint16_t* line = job->cfa + row * width;
    for (int64_t col = first_site(pass.phase, row, job->first_col, false); col < job->col_end;
         col += 2) {
      uint16_t* px = band_output_pixel(*job, row, col);
      const float G0 = px[1];
      const uint16_t x[4] = {line[col - width - 1], line[col - width + 1], line[col + width - 1],
                             line[col + width + 1]};
      float g[4];
      if (pass.interior(row, col)) {
        g[0] = px[-pass.stride - 3 + 1];
        g[1] = px[-pass.stride + 3 + 1];
        g[2] = px[pass.stride - 3 + 1];
        g[3] = px[pass.stride + 3 + 1];
      } else {
        g[0] = line[col - 2 * width - 1];
        g[1] = line[col - 2 * width + 1];
        g[2] = line[col + 2 * width - 1];
        g[3] = line[col + 2 * width + 1];
      }
      float w[4];
      pass.weights(g, G0, w);
      float X = 0.0f;
      float Gd = 0.0f;
      for (int k = 0; k < 4; ++k) {
        X += w[k] * x[k];
        Gd += w[k] * g[k];
      }
      px[other] = store_clamped(X * (pass.eps + G0) / (pass.eps + 0.3f * G0 + 0.7f * Gd), pass.white);
    }
  }
}

void hifi_pass_chroma_at_green(const demosaic_band_job* job) {
  const ChromaPass pass(*job);
  const int64_t width = job->width;
  for (int64_t row = std::max(job->band_start_row, job->top); row < job->band_end_row; ++row) {
    const int across = pass.phase.chroma(row);  // carried by the left and right neighbours
    const int down = 2 - across;                // carried by the neighbours above and below
    const uint16_t* line = job->cfa + row * width;
    for (int64_t col = first_site(pass.phase, row, job->first_col, true); col < job->col_end;
         col += 2) {
      uint16_t* px = band_output_pixel(*job, row, col);
      if (!pass.interior(row, col)) {
        px[across] = static_cast<uint16_t>((line[col - 1] + line[col + 1]) / 2);
        px[down] = static_cast<uint16_t>((line[col - width] + line[col + width]) / 2);
        continue;
      }
      const uint16_t* n[4] = {px - pass.stride, px + pass.stride, px - 3, px + 3};
      float g[4];
      for (int k = 0; k < 4; ++k) g[k] = n[k][1];
      const float G0 = px[1];
      float w[4];
      pass.weights(g, G0, w);
      float Gm = 0.0f;
      float a = 0.0f;
      float d = 0.0f;
      for (int k = 0; k < 4; ++k) {
        Gm += w[k] * g[k];
        a += w[k] * n[k][across];
        d += w[k] * n[k][down];
      }
      const float ratio = (G0 + pass.eps) / (pass.eps + 0.3f * G0 + 0.7f * Gm);
      px[across] = store_clamped(ratio * a, pass.white);
      px[down] = store_clamped(ratio * d, pass.white);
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
