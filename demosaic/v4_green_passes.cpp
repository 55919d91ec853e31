/*
 * Builds the green plane in three stages that share the output buffer. The first pass estimates
 * green at red and blue sites from raw samples, weighting four directions by how costly each
 * looks. The diagonal pass then pulls those estimates towards their diagonal neighbours, and the
 * site pass re-estimates the green sites from the result. The last two stages overwrite green
 * while reading it, so their outcome depends on rows being handled from the top down.
 */
#include "demosaic/v4_green_passes.h"

#include <algorithm>
#include <cmath>

#include "demosaic/bayer_sites.h"
#include "demosaic/green_first_pass.h"

namespace {

// Softens the weights below and keeps their denominators above zero for a positive white. It
// scales with the data: white 10000 gives 5.
inline float eps_v(const demosaic_band_job& job) { return 0.0005f * job.white; }

// Directions in the order N, S, W, E.
enum Direction { kN, kS, kW, kE };

// The first-pass estimate at a red or blue site; `a` is the share of the same-colour
// difference each directional estimate takes.
uint16_t first_estimate(const demosaic_band_job& job, const uint16_t* p, float a) {
  const int64_t w = job.width;
  const float eps = eps_v(job);
  const float white = job.white;
  const float X = p[0];
  const float G[4] = {float(p[-w]), float(p[w]), float(p[-1]), float(p[1])};
  const float X2[4] = {float(p[-2 * w]), float(p[2 * w]), float(p[-2]), float(p[2])};
  float d[4];
  // Reduces to G - X - a * (X2 - X). With X 1000, X2 1200 and G 1500, a share of 0.375 gives 425
  // and a share of 0.25 gives 450.
  for (int k = 0; k < 4; ++k) d[k] = G[k] - (a * (X + X2[k]) + (1.0f - 2.0f * a) * X);
  const float plain = X + 0.25f * (d[kN] + d[kS] + d[kW] + d[kE]);
  const float mean5 = (X + X2[kN] + X2[kS] + X2[kW] + X2[kE]) * 0.2f;
  if (plain <= 0.0f) return 0;
  // The samples are unsigned, so this means all five are zero; returning here avoids dividing by
  // zero for q.
  if (mean5 <= 0.0f) return store_mix(plain);

  // The local ratio of green to the site's colour. It brings X to the level of green, so that
  // differences across colours can be compared in g and c.
  const float q = plain / mean5;
  float g[4];
  float c[4];
  for (int k = 0; k < 4; ++k) {
    g[k] = std::fabs(q * X - G[k]);
    c[k] = std::fabs(q * X - q * X2[k]);
  }
  const float min_g = std::min({g[0], g[1], g[2], g[3]});
  const float min_c = std::min({c[0], c[1], c[2], c[3]});
  float gx = std::fabs(G[kW] - G[kE]);
  float gy = std::fabs(G[kN] - G[kS]);
  float D[4];
  for (int k = 0; k < 4; ++k) {
    // The smaller gradient is a base common to all four directions. The rest is never negative,
    // because g[k] + c[k] is at least min_g + min_c.
    D[k] = std::min(gx, gy) + 0.66f * (g[k] + c[k] - 0.66f * (min_g + min_c));
  }
  float H = D[kW] + D[kE];
  float V = D[kN] + D[kS];

  if (gy == gx) {
    if (G[kN] != G[kS]) {
      H += gy;
      V += gy;
    }
  } else {
    // The axis with the smaller gradient and the one with the smaller cost disagree: both
    // gradients are taken as their mean.
    const bool disagree = gy < gx ? H < V : H > V;
    // For example gy 100 and gx 300 with H below V: both become 200. The spread below is then
    // zero, which also turns Q into 1, so neither axis is favoured.
    if (disagree) gx = gy = (gx + gy) * 0.5f;
    H += gx;
    V += gy;
  }

  float cost[4];
  if (H == V) {
    cost[kW] = D[kW] + gx;
    cost[kE] = D[kE] + gx;
    cost[kN] = D[kN] + gy;
    cost[kS] = D[kS] + gy;
  } else {
    // Above 1 when the horizontal axis is the cheaper one. The ratio is later applied to the costs
    // of the dearer axis, making its weights smaller still.
    float Q = (eps + V) / (eps + H);
    const float t_soft = 0.025f * white;
    const float spread = std::fabs(gy - gx);
    if (spread < t_soft) {
      // Fades the choice out when the gradients are nearly equal. At white 10000 the limit is 250,
      // so a spread of 50 gives s = 0.2 and a Q of 3 shrinks to 1.4.
      const float s = spread / t_soft;
      const float top = std::max(gx, gy);
      Q = Q * s + (1.0f - s);
      gx = gx * s + top * (1.0f - s);
      gy = gy * s + top * (1.0f - s);
    }
    cost[kW] = D[kW] + gx;
    cost[kE] = D[kE] + gx;
    cost[kN] = D[kN] + gy;
    cost[kS] = D[kS] + gy;
    if (Q > 1.0f) {
      cost[kN] *= Q;
      cost[kS] *= Q;
    } else if (Q < 1.0f) {
      // Q is below 1 here, so dividing raises the horizontal costs: 0.5 doubles them.
      cost[kW] /= Q;
      cost[kE] /= Q;
    }
  }
  float weight[4];
  float total = 0.0f;
  // Stores each weight and adds it to the total. With eps 5 a cost of 0 weighs 1 and a cost of 45
  // weighs 0.1.
  for (int k = 0; k < 4; ++k) total += weight[k] = eps / (eps + cost[k]);
  float green = X;
  for (int k = 0; k < 4; ++k) green += weight[k] / total * d[k];
  return store_clamped(green, white);
}

// The green of the site at its neighbour two diagonal greens lie on either side of, the
// nearer one weighted more.
float diagonal_interpolation(float centre, float a, float b) {
  const float da = std::fabs(centre - a);
  const float db = std::fabs(centre - b);
  // Also covers both neighbours being equal to the centre, where the formula below would divide
  // zero by zero.
  if (da == db) return (a + b) / 2.0f;
  // Each value is multiplied by the other's distance: centre 100 with 110 and 140 gives 116.
  return (db * a + da * b) / (da + db);
}

// How far the site's green is from the line through two neighbours.
float line_cost(float centre, float a, float b) {
  // An even ramp of 90, 100, 110 lies on the line but still costs 7 through the second term; only
  // a flat run costs nothing.
  return std::fabs(centre - (a + b) / 2.0f) +
         0.175f * (std::fabs(a - b) + std::fabs(centre - a) + std::fabs(centre - b));
}

// Blend targets of the green-site pass: from the site's value and an axis mean.
struct SiteMember {
  float (*target)(float value, float mean);
  float centre_factor;
};

void green_site_pass(const demosaic_band_job& job, const SiteMember& member) {
  const BayerPhase phase(job);
  const InnerSpan span = inner_span(job);
  const int64_t stride = output_stride(job);
  const float eps = eps_v(job);
  for (int64_t row = span.row_begin; row < span.row_end; ++row) {
    for (int64_t col = first_site(phase, row, span.col_begin, true); col < span.col_end;
         col += 2) {
      uint16_t* g = band_output_pixel(job, row, col) + 1;
      const float c = g[0];
      // These four are red or blue sites, which this pass does not write. The diagonal neighbours
      // used for m8 are green sites: those above are already re-estimated, those below are not.
      const float N = g[-stride], S = g[stride], W = g[-3], E = g[3];
      const float mean_v = (N + S) / 2.0f;
      const float mean_h = (W + E) / 2.0f;
      const float eV = std::fabs(c - mean_v);
      const float eH = std::fabs(c - mean_h);
      // At most one of dV and dH is above zero, namely that of the axis whose mean lies farther
      // from c.
      const float dV = std::max(0.0f, eV - eH);
      const float dH = std::max(0.0f, eH - eV);
      const float m8 = std::min(
          {std::fabs(c - N), std::fabs(c - S), std::fabs(c - W), std::fabs(c - E),
           std::fabs(c - g[-stride - 3]), std::fabs(c - g[-stride + 3]),
           std::fabs(c - g[stride - 3]), std::fabs(c - g[stride + 3])});
      float blended = c;
      const auto pull = [&](float excess, float mean) {
        const float target = member.target(blended, mean);
        if (m8 > 0.0f) {
          const float t = excess / (2.0f * m8);
          blended = blended * t + target * (1.0f - t);
        } else {
          blended = target;
        }
      };
      // The axis with the nearer mean pulls, and on a tie both do, vertical first. With c 100,
      // mean_v 104 and mean_h 120, the Detail+ member moves blended to 102.
      if (dV <= dH && dV <= 2.0f * m8) pull(dV, mean_v);
      if (dH <= dV && dH <= 2.0f * m8) pull(dH, mean_h);
      const float wC = member.centre_factor * eps / (eps + m8);
      // The excess is added to the cost of both neighbours on the worse axis, so the better axis
      // dominates the mix.
      const float wN = eps / (eps + std::fabs(c - N) + dV);
      const float wS = eps / (eps + std::fabs(c - S) + dV);
      const float wW = eps / (eps + std::fabs(c - W) + dH);
      const float wE = eps / (eps + std::fabs(c - E) + dH);
      const float total = wC + wN + wS + wW + wE;
      g[0] = store_mix((wC * blended + wN * N + wS * S + wW * W + wE * E) / total);
    }
  }
}

}  // namespace

void v4_pass_green(const demosaic_band_job* job) {
  run_green_first_pass(*job, [job](const uint16_t* p, int64_t, int64_t) {
    return first_estimate(*job, p, 0.375f);
  });
}

void v4_pass_green_smoother(const demosaic_band_job* job) {
  run_green_first_pass(*job, [job](const uint16_t* p, int64_t, int64_t) {
    return first_estimate(*job, p, 0.25f);
  });
}

void v4_pass_green_diagonal(const demosaic_band_job* job) {
  const BayerPhase phase(*job);
  const InnerSpan span = inner_span(*job);
  const int64_t stride = output_stride(*job);
  const float eps = eps_v(*job);
  for (int64_t row = span.row_begin; row < span.row_end; ++row) {
    for (int64_t col = first_site(phase, row, span.col_begin, false); col < span.col_end;
         col += 2) {
      uint16_t* g = band_output_pixel(*job, row, col) + 1;
      const float C = g[0];
      // Diagonal neighbours are red or blue sites too, so the upper two already hold this pass's
      // result and the lower two still hold first estimates.
      const float NW = g[-stride - 3], NE = g[-stride + 3], SW = g[stride - 3], SE = g[stride + 3];
      const float cost_h = line_cost(C, g[-3], g[3]);
      const float cost_v = line_cost(C, g[-stride], g[stride]);
      const float cost_a = line_cost(C, NE, SW);
      const float cost_b = line_cost(C, NW, SE);
      const float axis = std::min(cost_h, cost_v);
      const float m = std::min({axis, cost_a, cost_b});
      // Subtracting the smallest cost gives the best candidate weight 1. With eps 5 and costs of
      // 20, 5 and 50, the weights are 0.25, 1 and 0.1.
      const float w0 = eps / (eps + axis - m);
      const float wA = eps / (eps + cost_a - m);
      const float wB = eps / (eps + cost_b - m);
      const float total = w0 + wA + wB;
      // Each diagonal candidate is averaged with C, so it moves green only half of the way.
      const float green = (w0 * C + wA * (C + diagonal_interpolation(C, NE, SW)) / 2.0f +
                           wB * (C + diagonal_interpolation(C, NW, SE)) / 2.0f) /
                          total;
      g[0] = store_mix(green);
    }
  }
}

void v4_pass_green_site(const demosaic_band_job* job) {
  green_site_pass(*job, {[](float value, float mean) { return (value + mean) / 2.0f; }, 1.5f});
}

void v4_pass_green_site_smoother(const demosaic_band_job* job) {
  green_site_pass(*job,
                  {[](float value, float mean) { return 0.3333f * (value + 2.0f * mean); }, 1.0f});
}
