#include "platform/imaging/matrix3.h"

#include <cmath>
#include <numbers>

namespace {

using Mat3 = float[9];

// out = a b as ordinary matrices (row-vector transforms: a first, then b).
void product(const float* a, const float* b, float* out) { mat3_multiply(b, a, out); }

void set_rows(float* m, float a0, float a1, float a2, float b0, float b1, float b2, float c0,
              float c1, float c2) {
  m[0] = a0, m[1] = a1, m[2] = a2, m[3] = b0, m[4] = b1, m[5] = b2, m[6] = c0, m[7] = c1, m[8] = c2;
}

void rotation_x(float* m, float s, float c) { set_rows(m, 1, 0, 0, 0, c, s, 0, -s, c); }
void rotation_y(float* m, float s, float c) { set_rows(m, c, 0, -s, 0, 1, 0, s, 0, c); }
void rotation_z(float* m, float s, float c) { set_rows(m, c, s, 0, -s, c, 0, 0, 0, 1); }
void shear(float* m, float dx, float dy) { set_rows(m, 1, 0, dx, 0, 1, dy, 0, 0, 1); }

void multiply_vector(const float* m, const float* v, float* out) {
  for (int i = 0; i < 3; ++i) out[i] = m[3 * i] * v[0] + m[3 * i + 1] * v[1] + m[3 * i + 2] * v[2];
}

// Cone matrices, rows as in the adaptation literature, indexed by method.
constexpr float kConeMatrices[5][9] = {
    {0.8951f, 0.2664f, -0.1614f, -0.7502f, 1.7135f, 0.0367f, 0.0389f, -0.0685f, 1.0296f},
    {1.2694f, -0.0988f, -0.1706f, -0.8364f, 1.8006f, 0.0357f, 0.0297f, -0.0315f, 1.0018f},
    {0.7982f, 0.3389f, -0.1371f, -0.5918f, 1.5512f, 0.0406f, 0.0008f, 0.0239f, 0.9753f},
    {1, 0, 0, 0, 1, 0, 0, 0, 1},
    {0.7328f, 0.4296f, -0.1624f, -0.7036f, 1.6975f, 0.0061f, 0.0030f, 0.0136f, 0.9834f},
};

}  // namespace

void mat3_multiply(const float* a, const float* b, float* out) {
  Mat3 r;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      r[3 * i + j] = b[3 * i] * a[j] + b[3 * i + 1] * a[3 + j] + b[3 * i + 2] * a[6 + j];
    }
  }
  for (int k = 0; k < 9; ++k) out[k] = r[k];
}

void mat3_scale_columns(float* m, float s0, float s1, float s2) {
  for (int i = 0; i < 3; ++i) {
    m[3 * i] *= s0;
    m[3 * i + 1] *= s1;
    m[3 * i + 2] *= s2;
  }
}

void mat3_apply_saturation(float* m, float s, float w0, float w1, float w2) {
  const float w[3] = {w0, w1, w2};
  Mat3 q;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) q[3 * i + j] = (1 - s) * w[i] + (i == j ? s : 0.0f);
  }
  product(m, q, m);
}

void mat3_apply_hue_rotation(float* m, float angle) {
  const float r2 = 1.0f / std::sqrt(2.0f);
  const float r3 = 1.0f / std::sqrt(3.0f);
  const float r23 = std::sqrt(2.0f) / std::sqrt(3.0f);

  // T turns the grey axis onto the third axis.
  Mat3 x, y, t;
  rotation_x(x, r2, r2);
  rotation_y(y, -r3, r23);
  product(x, y, t);

  // Shear the luminance plane flat so that the rotation keeps luminance.
  const float weights[3] = {0.2126f, 0.7152f, 0.0722f};
  float l[3];
  for (int j = 0; j < 3; ++j) {
    l[j] = weights[0] * t[j] + weights[1] * t[3 + j] + weights[2] * t[6 + j];
  }
  const float dx = l[0] / l[2];
  const float dy = l[1] / l[2];

  const double radians = static_cast<double>(angle) * std::numbers::pi / 180.0;
  const auto sine = static_cast<float>(std::sin(radians));
  const auto cosine = static_cast<float>(std::cos(radians));

  Mat3 h, step;
  shear(step, dx, dy);
  product(t, step, h);
  rotation_z(step, sine, cosine);
  product(h, step, h);
  shear(step, -dx, -dy);
  product(h, step, h);
  rotation_y(step, r3, r23);
  product(h, step, h);
  rotation_x(step, -r2, r2);
  product(h, step, h);

  product(m, h, m);
}

int32_t mat3_invert(const float* in, float* out) {
  const float* m = in;
  const float d = m[0] * (m[4] * m[8] - m[5] * m[7]) + m[1] * (m[5] * m[6] - m[3] * m[8]) +
                  m[2] * (m[3] * m[7] - m[4] * m[6]);
  if (d == 0.0f) {
    set_rows(out, 1, 0, 0, 0, 1, 0, 0, 0, 1);
    return 0;
  }
  Mat3 r = {
      (m[4] * m[8] - m[5] * m[7]) / d, (m[2] * m[7] - m[1] * m[8]) / d,
      (m[1] * m[5] - m[2] * m[4]) / d, (m[5] * m[6] - m[3] * m[8]) / d,
      (m[0] * m[8] - m[2] * m[6]) / d, (m[2] * m[3] - m[0] * m[5]) / d,
      (m[3] * m[7] - m[4] * m[6]) / d, (m[1] * m[6] - m[0] * m[7]) / d,
      (m[0] * m[4] - m[1] * m[3]) / d,
  };
  for (int k = 0; k < 9; ++k) out[k] = r[k];
  return 1;
}

void mat3_chromatic_adaptation(int32_t method, float* out, float src_x, float src_y, float src_z,
                               float dst_x, float dst_y, float dst_z) {
  const float* cone = kConeMatrices[method >= 1 && method <= 4 ? method : 0];
  const float src[3] = {src_x, src_y, src_z};
  const float dst[3] = {dst_x, dst_y, dst_z};
  float rho_s[3], rho_d[3];
  multiply_vector(cone, src, rho_s);
  multiply_vector(cone, dst, rho_d);

  Mat3 scaled, inverse;
  for (int i = 0; i < 3; ++i) {
    const float gain = rho_d[i] / rho_s[i];
    for (int j = 0; j < 3; ++j) scaled[3 * i + j] = gain * cone[3 * i + j];
  }
  mat3_invert(cone, inverse);
  product(inverse, scaled, out);
}

void create_colorant_matrix_from_primaries(const double* in, double* out) {
  const double xr = in[0], yr = in[1], xg = in[2], yg = in[3], xb = in[4], yb = in[5];
  const double xw = in[6], yw = in[7];
  for (int k = 0; k < 12; ++k) out[k] = 0.0;
  out[10] = 1.0;

  const double h = yw * (yb * (xr - xg) + yr * (xg - xb) - yg * (xr - xb));
  if (h == 0.0) return;
  const double luminance[3] = {
      yr * (yb * (xw - xg) + yw * (xg - xb) - yg * (xw - xb)) / h,
      -yg * (yb * (xw - xr) + yw * (xr - xb) - yr * (xw - xb)) / h,
      yb * (yw * (xr - xg) - yr * (xw - xg) + yg * (xw - xr)) / h,
  };
  const double x[3] = {xr, xg, xb};
  const double y[3] = {yr, yg, yb};
  for (int p = 0; p < 3; ++p) {
    out[3 * p] = x[p] / y[p] * luminance[p];
    out[3 * p + 1] = luminance[p];
    out[3 * p + 2] = ((1 - x[p]) / y[p] - 1) * luminance[p];
  }
  out[9] = out[0] + out[3] + out[6];
  out[11] = out[2] + out[5] + out[8];
}
