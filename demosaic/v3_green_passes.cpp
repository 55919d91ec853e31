#include "demosaic/v3_green_passes.h"

#include <algorithm>
#include <cmath>

#include "demosaic/bayer_sites.h"
#include "demosaic/green_first_pass.h"

namespace {

// A small term that keeps the weights finite on the work plane.
constexpr float kEpsF = 1.0f / 2048.0f;

// The work plane at a site's four axis neighbours.
struct WorkCross {
  float c, n, s, w, e;
  WorkCross(const demosaic_band_job& job, int64_t row, int64_t col) {
    const float* f = job.work + row * job.width + col;
    const int64_t width = job.width;
    c = f[0];
    n = f[-width];
    s = f[width];
    w = f[-1];
    e = f[1];
  }
};

// The normalised axis weights of the work-plane passes: smooth paths from the site count more.
struct AxisWeights {
  float n, s, w, e;
};

AxisWeights work_weights(const WorkCross& f) {
  const float dv = std::fabs(f.n - f.s) / 2.0f;
  const float dh = std::fabs(f.w - f.e) / 2.0f;
  const float n = 1.0f / (std::fabs(f.c - f.n) + dv + kEpsF);
  const float s = 1.0f / (std::fabs(f.c - f.s) + dv + kEpsF);
  const float w = 1.0f / (std::fabs(f.c - f.w) + dh + kEpsF);
  const float e = 1.0f / (std::fabs(f.c - f.e) + dh + kEpsF);
  const float total = n + s + w + e;
  return {n / total, s / total, w / total, e / total};
}

// A first pass whose estimate `formula(p, f, k)` takes the work plane around the site and the
// axis weights made from it.
template <class Formula>
void run_work_weighted_pass(const demosaic_band_job& job, Formula formula) {
  run_green_first_pass(job, [&](const uint16_t* p, int64_t row, int64_t col) -> float {
    const WorkCross f(job, row, col);
    return formula(p, f, work_weights(f));
  });
}

template <class Weights>
void refine_green_sites(const demosaic_band_job& job, Weights weights_at) {
  const BayerPhase phase(job);
  const InnerSpan span = inner_span(job);
  const int64_t stride = output_stride(job);
  const float white = job.white;
  for (int64_t row = span.row_begin; row < span.row_end; ++row) {
    for (int64_t col = first_site(phase, row, span.col_begin, true); col < span.col_end;
         col += 2) {
      uint16_t* g = band_output_pixel(job, row, col) + 1;
      float weights[5];
      weights_at(g, stride, row, col, weights);
      const float sum = weights[0] * g[0] + weights[1] * g[-stride] + weights[2] * g[stride] +
                        weights[3] * g[-3] + weights[4] * g[3];
      g[0] = store_clamped(sum / (weights[0] + weights[1] + weights[2] + weights[3] + weights[4]),
                           white);
    }
  }
}

}  // namespace

void v3_pass_green_raw(const demosaic_band_job* job) {
  const float eps = eps_w(*job);
  const int64_t w = job->width;
  run_green_first_pass(*job, [&](const uint16_t* p, int64_t, int64_t) -> float {
    const float X = p[0], N = p[-w], S = p[w], W = p[-1], E = p[1];
    const float NN = p[-2 * w], SS = p[2 * w], WW = p[-2], EE = p[2];
    const float dv = std::fabs(N - S);
    const float dh = std::fabs(W - E);
    float wN = 1.0f / (dv + std::fabs(X - NN) + 0.3f * std::fabs(W - p[-2 * w - 1]) +
                       0.3f * std::fabs(E - p[-2 * w + 1]) + eps);
    float wS = 1.0f / (dv + std::fabs(X - SS) + 0.3f * std::fabs(W - p[2 * w - 1]) +
                       0.3f * std::fabs(E - p[2 * w + 1]) + eps);
    float wW = 1.0f / (dh + std::fabs(X - WW) + 0.3f * std::fabs(N - p[-w - 2]) +
                       0.3f * std::fabs(S - p[w - 2]) + eps);
    float wE = 1.0f / (dh + std::fabs(X - EE) + 0.3f * std::fabs(N - p[-w + 2]) +
                       0.3f * std::fabs(S - p[w + 2]) + eps);
    const float total = wN + wS + wW + wE;
    wN /= total;
    wS /= total;
    wW /= total;
    wE /= total;
    return X + wN * (N - (X + NN) / 2.0f) + wS * (S - (X + SS) / 2.0f) +
           wW * (W - (X + WW) / 2.0f) + wE * (E - (X + EE) / 2.0f);
  });
}

void v3_pass_green_work(const demosaic_band_job* job) {
  const float white = job->white;
  const int64_t w = job->width;
  run_work_weighted_pass(*job, [&](const uint16_t* p, const WorkCross& f, const AxisWeights& k) {
    return k.n * (p[-w] + white * (f.c - f.n)) + k.s * (p[w] + white * (f.c - f.s)) +
           k.w * (p[-1] + white * (f.c - f.w)) + k.e * (p[1] + white * (f.c - f.e));
  });
}

void v3_pass_green_blend(const demosaic_band_job* job) {
  const float white = job->white;
  const int64_t w = job->width;
  run_work_weighted_pass(*job, [&](const uint16_t* p, const WorkCross& f, const AxisWeights& k) {
    const float X = p[0];
    const float plain = k.n * p[-w] + k.s * p[w] + k.w * p[-1] + k.e * p[1];
    const float work = k.n * (f.c - f.n) + k.s * (f.c - f.s) + k.w * (f.c - f.w) +
                       k.e * (f.c - f.e);
    const float raw = k.n * (X - p[-2 * w]) + k.s * (X - p[2 * w]) + k.w * (X - p[-2]) +
                      k.e * (X - p[2]);
    return plain + 0.33f * white * work + 0.67f * 0.5f * raw;
  });
}

void v3_pass_green_refine(const demosaic_band_job* job) {
  const float eps = eps_w(*job);
  refine_green_sites(*job, [eps](const uint16_t* g, int64_t stride, int64_t, int64_t,
                                 float weights[5]) {
    const float C = g[0], N = g[-stride], S = g[stride], W = g[-3], E = g[3];
    const float diagonal =
        std::min({std::fabs(C - g[-stride - 3]), std::fabs(C - g[-stride + 3]),
                  std::fabs(C - g[stride - 3]), std::fabs(C - g[stride + 3])});
    weights[0] = 2.0f / (eps + diagonal);
    weights[1] = 0.5f / (eps + std::fabs(C - N) + std::fabs(N - S));
    weights[2] = 0.5f / (eps + std::fabs(N - S) + std::fabs(C - S));
    weights[3] = 0.5f / (eps + std::fabs(C - W) + std::fabs(W - E));
    weights[4] = 0.5f / (eps + std::fabs(W - E) + std::fabs(C - E));
  });
}

void v3_pass_green_refine_work(const demosaic_band_job* job) {
  const int64_t width = job->width;
  refine_green_sites(*job, [job, width](const uint16_t*, int64_t, int64_t row, int64_t col,
                                        float weights[5]) {
    const WorkCross f(*job, row, col);
    const float* p = job->work + row * width + col;
    const float diagonal = std::min({std::fabs(f.c - p[-width - 1]), std::fabs(f.c - p[-width + 1]),
                                     std::fabs(f.c - p[width - 1]), std::fabs(f.c - p[width + 1])});
    const float dv = 0.3f * std::fabs(f.n - f.s);
    const float dh = 0.3f * std::fabs(f.w - f.e);
    weights[0] = 2.0f / (kEpsF + diagonal);
    weights[1] = 0.77f / (std::fabs(f.c - f.n) + dv + kEpsF);
    weights[2] = 0.77f / (std::fabs(f.c - f.s) + dv + kEpsF);
    weights[3] = 0.77f / (std::fabs(f.c - f.w) + dh + kEpsF);
    weights[4] = 0.77f / (std::fabs(f.c - f.e) + dh + kEpsF);
  });
}
