#include "demosaic/bayer_chroma_passes.h"

#include <algorithm>
#include <cmath>

#include "demosaic/bayer_sites.h"

namespace {

// Visits every site of the band that is (or is not) green: visit(row, col, px, chroma), px
// the site's output pixel and chroma the row's red or blue channel.
template <class Visit>
void for_each_site(const demosaic_band_job& job, bool green, Visit visit) {
  const BayerPhase phase(job);
  for (int64_t row = first_band_row(job); row < job.band_end_row; ++row) {
    const int chroma = phase.chroma(row);
    for (int64_t col = first_site(phase, row, job.first_col, green); col < job.col_end;
         col += 2) {
      visit(row, col, band_output_pixel(job, row, col), chroma);
    }
  }
}

// Divides four weights by their sum.
inline void normalise(float w[4]) {
  const float total = w[0] + w[1] + w[2] + w[3];
  for (int k = 0; k < 4; ++k) w[k] /= total;
}

// Offsets of the four diagonal neighbours in the output, NW, NE, SW, SE.
struct Diagonals {
  int64_t at[4];
  explicit Diagonals(int64_t stride) : at{-stride - 3, -stride + 3, stride - 3, stride + 3} {}
};

// The frame of the own-chroma refinements: sites that are not interior keep their raw sample;
// interior ones get refine(px, own) from their output pixel and own channel.
template <class Refine>
void refine_own_chroma(const demosaic_band_job& job, Refine refine) {
  for_each_site(job, false, [&](int64_t row, int64_t col, uint16_t* px, int own) {
    px[own] = is_interior(job, row, col) ? refine(px, own) : job.cfa[row * job.width + col];
  });
}

}  // namespace

void bayer_pass_chroma_at_rb(const demosaic_band_job* job) {
  const float eps = eps_w(*job);
  const float white = job->white;
  const int64_t w = job->width;
  const Diagonals diagonal(output_stride(*job));
  for_each_site(*job, false, [&](int64_t row, int64_t col, uint16_t* px, int chroma) {
    const uint16_t* p = job->cfa + row * w + col;
    const float samples[4] = {float(p[-w - 1]), float(p[-w + 1]), float(p[w - 1]),
                              float(p[w + 1])};
    float greens[4];
    if (is_interior(*job, row, col)) {
      for (int k = 0; k < 4; ++k) greens[k] = px[diagonal.at[k] + 1];
    } else {
      // Greens two rows up and down, beside the site's column.
      greens[0] = p[-2 * w - 1];
      greens[1] = p[-2 * w + 1];
      greens[2] = p[2 * w - 1];
      greens[3] = p[2 * w + 1];
    }
    const float G = px[1];
    float weight[4];
    for (int k = 0; k < 4; ++k) weight[k] = 1.0f / (std::fabs(greens[k] - G) + eps);
    normalise(weight);
    float value = 0.0f;
    float correction = 0.0f;
    for (int k = 0; k < 4; ++k) {
      value += weight[k] * samples[k];
      correction += weight[k] * (G - greens[k]);
    }
    px[2 - chroma] = store_clamped(value + 0.5f * correction, white);
  });
}

void bayer_pass_chroma_at_green(const demosaic_band_job* job) {
  const float eps = eps_w(*job);
  const float white = job->white;
  const int64_t w = job->width;
  const int64_t stride = output_stride(*job);
  for_each_site(*job, true, [&](int64_t row, int64_t col, uint16_t* px, int across) {
    const int down = 2 - across;  // the colour of the neighbours above and below
    if (!is_interior(*job, row, col)) {
      const uint16_t* p = job->cfa + row * w + col;
      px[across] = static_cast<uint16_t>((p[-1] + p[1]) * 0.5f);
      px[down] = static_cast<uint16_t>((p[-w] + p[w]) * 0.5f);
      return;
    }
    const uint16_t* n[4] = {px - stride, px + stride, px - 3, px + 3};
    const float G = px[1];
    float weight[4];
    for (int k = 0; k < 4; ++k) weight[k] = 1.0f / (std::fabs(n[k][1] - G) + eps);
    normalise(weight);
    float correction = 0.0f;
    float red = 0.0f;
    float blue = 0.0f;
    for (int k = 0; k < 4; ++k) {
      correction += weight[k] * (G - n[k][1]);
      red += weight[k] * n[k][0];
      blue += weight[k] * n[k][2];
    }
    correction *= 0.5f;
    px[0] = store_clamped(correction + red, white);
    px[2] = store_clamped(correction + blue, white);
  });
}

void v3_pass_chroma_refine(const demosaic_band_job* job) {
  const float eps = eps_w(*job);
  const float white = job->white;
  const int64_t stride = output_stride(*job);
  const Diagonals diagonal(stride);
  refine_own_chroma(*job, [&](const uint16_t* px, int own) {
    const float Y = px[own];
    const float G = px[1];
    const float axis = std::min({std::fabs(Y - px[-stride + own]), std::fabs(Y - px[stride + own]),
                                 std::fabs(Y - px[-3 + own]), std::fabs(Y - px[3 + own])});
    const float w0 = 2.0f / (eps + axis);
    float weight[4];
    float total = w0;
    for (int k = 0; k < 4; ++k) {
      total += weight[k] = 1.0f / (eps + std::fabs(Y - px[diagonal.at[k] + own]));
    }
    float value = w0 / total * Y;
    float correction = 0.0f;
    for (int k = 0; k < 4; ++k) {
      const uint16_t* d = px + diagonal.at[k];
      value += weight[k] / total * d[own];
      correction += weight[k] / total * (G - d[1]);
    }
    return store_clamped(value + 0.5f * correction, white);
  });
}

void v4_pass_chroma_refine(const demosaic_band_job* job) {
  const float eps = eps_w(*job);
  const int64_t stride = output_stride(*job);
  const Diagonals diagonal(stride);
  refine_own_chroma(*job, [&](const uint16_t* px, int own) {
    const float Y = px[own];
    const float vertical = (px[-stride + own] + px[stride + own]) / 2.0f;
    const float horizontal = (px[-3 + own] + px[3 + own]) / 2.0f;
    const float cV = std::fabs(Y - vertical) + eps;
    const float cH = std::fabs(Y - horizontal) + eps;
    const float cD1 = std::fabs(Y - (px[diagonal.at[0] + own] + px[diagonal.at[3] + own]) / 2.0f) + eps;
    const float cD2 = std::fabs(Y - (px[diagonal.at[1] + own] + px[diagonal.at[2] + own]) / 2.0f) + eps;
    const float s = (cV / cH + 1.0f) * 0.5f;
    const float m1 = std::min(cH, cV);
    const float m2 = std::min(cD1, m1);
    const float m3 = std::min(cD2, m2);
    float D;
    if (cD2 < m2) {
      D = cD2;
    } else if (cD1 < m1) {
      D = cD1;
    } else {
      D = cH >= cV ? m3 * s : m3 / s;
    }
    const float wV = eps / (cV * s);
    const float wH = eps / (cH / s);
    const float wC = eps / D;
    const float total = wV + wH + wC;
    return store_mix((wC * Y + wV * vertical + wH * horizontal) / total);
  });
}
