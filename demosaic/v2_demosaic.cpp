#include "demosaic/v2_demosaic.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "demosaic/band_driver.h"
#include "demosaic/bayer_sites.h"
#include "demosaic/green_first_pass.h"

namespace {

int32_t clip(int32_t value, int32_t white) { return std::clamp(value, 0, white); }

// Green at a red or blue site from the axis whose samples change less, or from both.
int32_t axis_green(const uint16_t* p, int64_t w) {
  const int32_t v = p[0];
  const int32_t west = p[-1], east = p[1], west2 = p[-2], east2 = p[2];
  const int32_t north = p[-w], south = p[w], north2 = p[-2 * w], south2 = p[2 * w];
  const int32_t gh = std::abs(2 * v - (west2 + east2)) + std::abs(east - west);
  const int32_t gv = std::abs(2 * v - (north2 + south2)) + std::abs(south - north);
  if (gh < gv) {
    if (gh - gv < -(gh + ((gv - gh) >> 1))) return (2 * (west + east + v) - west2 - east2) / 4;
  } else if (gh - gv > gv + ((gh - gv) >> 1)) {
    return (2 * (north + south + v) - north2 - south2) / 4;
  }
  return (4 * v + 2 * (north + south + west + east) - west2 - east2 - north2 - south2) / 8;
}

void v2_pass_green(const demosaic_band_job* job) {
  const int64_t w = job->width;
  run_green_first_pass(*job, [w](const uint16_t* p, int64_t, int64_t) -> float {
    return static_cast<float>(axis_green(p, w));
  });
}

// Pulls the green of red and blue sites towards the smoother diagonal, on the rows whose
// distance from the area's top has the given parity. Those rows read greens only from rows of
// the other parity, so bands may cut the area anywhere.
void refine_diagonal_rows(const demosaic_band_job& job, int64_t parity) {
  const BayerPhase phase(job);
  const int64_t w = job.width;
  const int64_t stride = output_stride(job);
  const int32_t white = job.white;
  const int64_t area_end = int64_t{job.top} + job.rows;
  int64_t row = std::max<int64_t>(job.band_start_row, int64_t{job.top} + 1);
  if (((row - job.top) & 1) != parity) ++row;
  const int64_t row_end = std::min<int64_t>(job.band_end_row, area_end - 1);
  const int64_t col_end = int64_t{job.col_end} - 1;
  for (; row < row_end; row += 2) {
    for (int64_t col = first_site(phase, row, int64_t{job.first_col} + 1, false); col < col_end;
         col += 2) {
      const uint16_t* p = job.cfa + row * w + col;
      uint16_t* g = band_output_pixel(job, row, col) + 1;
      const int32_t v = p[0];
      const int32_t s_se = p[2 * w + 2], s_nw = p[-2 * w - 2];
      const int32_t s_sw = p[2 * w - 2], s_ne = p[-2 * w + 2];
      const int32_t g_se = g[stride + 3], g_nw = g[-stride - 3];
      const int32_t g_ne = g[-stride + 3], g_sw = g[stride - 3];
      const int32_t g1 = std::abs(2 * v - (s_se + s_nw)) + std::abs(g_se - g_nw);
      const int32_t g2 = std::abs(2 * v - (s_sw + s_ne)) + std::abs(g_ne - g_sw);
      const int32_t d = g1 - g2;
      const auto k = static_cast<int32_t>(static_cast<float>(std::min(g1, g2)) +
                                          static_cast<float>(std::abs(d)) * 0.5f);
      int32_t e = 0;
      if (d < -k) {
        e = (2 * v + 2 * (g_nw + g_se) - s_se - s_nw) / 4;
      } else if (d > k) {
        e = (2 * v + 2 * (g_ne + g_sw) - s_sw - s_ne) / 4;
      } else {
        continue;
      }
      g[0] = static_cast<uint16_t>(clip((e + g[0]) / 2, white));
    }
  }
}

void v2_pass_diagonal_a(const demosaic_band_job* job) { refine_diagonal_rows(*job, 1); }
void v2_pass_diagonal_b(const demosaic_band_job* job) { refine_diagonal_rows(*job, 0); }

// The greens around a site that the colour differences take, from the output inside the area
// and, within two sites of its edge, from samples of the same colour two sites away.
struct GreenRing {
  int32_t centre, north, south, west, east, nw, ne, sw, se;
};

GreenRing greens_around(const demosaic_band_job& job, const uint16_t* p, const uint16_t* g,
                        bool green_site, bool near_edge) {
  const int64_t w = job.width;
  const int64_t stride = output_stride(job);
  if (!near_edge) {
    return {g[0],           g[-stride],     g[stride],     g[-3],        g[3],
            g[-stride - 3], g[-stride + 3], g[stride - 3], g[stride + 3]};
  }
  if (green_site) {
    return {p[0], p[-2 * w], p[2 * w], p[-2], p[2], 0, 0, 0, 0};
  }
  return {g[0], 0, 0, 0, 0, p[-2 * w - 1], p[-2 * w + 1], p[2 * w - 1], p[2 * w + 1]};
}

// The chroma a red or blue site lacks, from its four diagonal neighbours.
int32_t v2_red_blue_diagonal(const uint16_t* p, int64_t w, const GreenRing& g, int32_t white) {
  const int32_t s_nw = p[-w - 1], s_ne = p[-w + 1], s_sw = p[w - 1], s_se = p[w + 1];
  const int32_t q1 = std::abs(g.se - 2 * g.centre + g.nw) + std::abs(s_se - s_nw);
  const int32_t q2 = std::abs(2 * g.centre - g.ne - g.sw) + std::abs(s_ne - s_sw);
  const int32_t d = q1 - q2;
  int32_t mean = (s_nw + s_ne + s_sw + s_se) >> 2;
  if (q1 < q2 && d < -((q2 - q1) >> 1) - q1) {
    mean = (s_nw + s_se) >> 1;
  } else if (q1 >= q2 && d > q2 + (d >> 1)) {
    mean = (s_ne + s_sw) >> 1;
  }
  return clip(mean + (4 * g.centre - g.nw - g.se - g.ne - g.sw) / 8, white);
}

void v2_pass_red_blue(const demosaic_band_job* job) {
  const BayerPhase phase(*job);
  const int64_t w = job->width;
  const int32_t white = job->white;
  const int64_t last_row = int64_t{job->top} + job->rows - 1;
  const int64_t last_col = int64_t{job->left} + job->inner_width - 1;
  for (int64_t row = first_band_row(*job); row < job->band_end_row; ++row) {
    const bool edge_row = row < job->top + 2 || row > last_row - 2;
    const int chroma = phase.chroma(row);
    const uint16_t* line = job->cfa + row * w;
    uint16_t* px = band_output_pixel(*job, row, job->first_col);
    for (int64_t col = job->first_col; col < job->col_end; ++col, px += 3) {
      const bool near_edge = edge_row || col < job->left + 2 || col > last_col - 2;
      const uint16_t* p = line + col;
      const bool green_site = phase.is_green(row, col);
      const GreenRing g = greens_around(*job, p, px + 1, green_site, near_edge);
      if (green_site) {
        const int32_t c = (4 * g.centre - g.north - g.south - g.west - g.east) / 8;
        px[chroma] = static_cast<uint16_t>(clip(((p[-1] + p[1]) >> 1) + c, white));
        px[2 - chroma] = static_cast<uint16_t>(clip(((p[-w] + p[w]) >> 1) + c, white));
      } else {
        px[2 - chroma] = static_cast<uint16_t>(v2_red_blue_diagonal(p, w, g, white));
      }
    }
  }
}

constexpr BandPass kPasses[] = {{v2_pass_green, BandPassOrder::kBands},
                                {v2_pass_diagonal_a, BandPassOrder::kBands},
                                {v2_pass_diagonal_b, BandPassOrder::kBands},
                                {v2_pass_red_blue, BandPassOrder::kBands}};

}  // namespace

int demosaic_v2(const uint16_t* cfa, int width, int height, int /*row_bytes*/, uint16_t* out,
                int left_trim, int right_trim, int top_trim, int bottom_trim, uint32_t filters,
                uint16_t white, int threads) {
  const std::optional<demosaic_band_job> area = driver_band_job(
      cfa, width, height, out, left_trim, right_trim, top_trim, bottom_trim, filters, white);
  if (!area) return -1;
  return run_band_passes(*area, threads, kPasses);
}
