/*
 * Does the per-pixel arithmetic that turns three layer planes into a luminance and two opponent
 * planes and back. The sums and foveon_luma_mix work on the 16-bit level scale; encoding moves to
 * gamma-encoded values around 0 to 1, and decoding returns to levels using a luminance supplied
 * separately. Each function hands its loop to in_bands, and a band touches only its own pixels,
 * which allows the in-place updates.
 */
#include "develop/foveon/foveon_band_kernels.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "platform/dispatch/cpu_count.h"
#include "platform/dispatch/parallel_bands.h"

namespace {

constexpr float kFoveonEncodeGamma = 0.42553192f;  // 1 / 2.35
constexpr float kFoveonDecodeGamma = 2.35f;
constexpr float kThird = 0.33333334f;

// Runs body(first, count) over bands of a multiple of 4 pixels, the last taking the rest.
void in_bands(uint64_t n, const std::function<void(uint64_t first, uint64_t count)>& body) {
  const auto cpus = static_cast<uint64_t>(dispatch::active_cpu_count());
  // With 103 values and 4 processors, 25 is rounded down to 24: three bands of 24 and a last one
  // of 31. Runs too short for 4 values per processor, including empty ones, go to the body in one
  // call.
  const uint64_t c = n / std::max<uint64_t>(cpus, 1) & ~uint64_t{3};
  const uint64_t k = c == 0 ? 1 : n / c;
  if (k <= 1) {
    body(0, n);
    return;
  }
  dispatch::parallel_bands(static_cast<int64_t>(k), [&](int64_t j) {
    const auto i = static_cast<uint64_t>(j);
    body(i * c, i + 1 == k ? n - c * (k - 1) : c);
  });
}

float clamp_level(float v) { return std::clamp(v, kFoveonFloor, kFoveonCeiling); }

float encoded(float v) {
  // Clamping comes before the power, since a negative base with a fractional exponent gives NaN.
  return std::pow(std::clamp(v * kFoveonFloor, 0.0f, 1.0f), kFoveonEncodeGamma);
}

}  // namespace

void foveon_sum_planes(const uint16_t* p0, const uint16_t* p1, const uint16_t* p2, float* out,
                       uint64_t n, float offset, float scale) {
  in_bands(n, [&](uint64_t first, uint64_t count) {
    for (uint64_t i = first; i < first + count; ++i) {
      float v = float(uint32_t{p0[i]} + p1[i] + p2[i]);
      // Without an offset the sum is not clamped, so black stays exactly 0 here, unlike in
      // foveon_float_and_sum.
      if (offset != 0) v = clamp_level(v + offset);
      out[i] = v * scale;
    }
  });
}

void foveon_float_and_sum(const uint16_t* const p[3], float* const f[3], float* s, uint64_t n,
                          float offset, float scale) {
  in_bands(n, [&](uint64_t first, uint64_t count) {
    for (uint64_t i = first; i < first + count; ++i) {
      for (int k = 0; k < 3; ++k) f[k][i] = p[k][i];
      float v = f[0][i] + f[1][i];
      v = f[2][i] + v;
      if (offset != 0) v = v + offset;
      // Clamped before scaling, so a scale of 1/3 limits s to 21845. The floats in f keep their
      // values without the offset.
      s[i] = clamp_level(v) * scale;
    }
  });
}

void foveon_luma_mix(const float* a, const float* b, const float* c, const float* r, float* out,
                     uint64_t n, float wa, float wb, float wc, float t, float m) {
  in_bands(n, [&](uint64_t first, uint64_t count) {
    for (uint64_t i = first; i < first + count; ++i) {
      float v = a[i] * wa;
      v = b[i] * wb + v;
      v = c[i] * wc + v;
      v = clamp_level(v);
      if (m == 1.0f) {
        v = r[i];
      } else if (m > 0.0f) {
        v = v * (1.0f - m);
        v = r[i] * m + v;
      }
      if (t > kFoveonFloor) {
        // A mix at or below the floor has no usable signal, so r replaces it whatever r's own
        // level.
        if (v <= kFoveonFloor) {
          v = r[i];
        } else if (r[i] < t) {
          // With t = 256 and r = 64, l is 0.75: a quarter of the mix and three quarters of r. The
          // test on t above keeps the divisor positive.
          const float l = (t - r[i]) / t;
          v = (1.0f - l) * v + l * r[i];
        }
      }
      out[i] = v;
    }
  });
}

void foveon_opponent_encode(float* p0, float* p1, float* p2, uint64_t n, const float* matrix,
                            float desaturation, const float w[3], float k) {
  const float low = 10 * k, high = 100 * k, keep = 1.0f - desaturation;
  in_bands(n, [&](uint64_t first, uint64_t count) {
    for (uint64_t i = first; i < first + count; ++i) {
      // Copied first because the planes are overwritten in place below.
      const float layer[3] = {p0[i], p1[i], p2[i]};
      const float s = (layer[0] + layer[1] + layer[2]) * kThird;
      float xyz[3];
      for (int j = 0; j < 3; ++j) {
        if (s <= low) {
          // At or below the low knee the colour is dropped and the mean takes the white point's
          // hue.
          xyz[j] = s * w[j];
          continue;
        }
        xyz[j] = matrix[3 * j] * layer[0] + matrix[3 * j + 1] * layer[1] +
                 matrix[3 * j + 2] * layer[2];
        if (s < high) {
          // The matrix colour's share grows with brightness: with k = 1, no desaturation and s =
          // 50, it is half, the rest neutral. At s = high the share equals keep, which joins up
          // with the next branch.
          const float l = keep * s / high, g = (1.0f - l) * s;
          xyz[j] = g * w[j] + l * xyz[j];
        } else if (desaturation > 0) {
          xyz[j] = keep * xyz[j] + desaturation * s * w[j];
        }
      }
      const float x = encoded(xyz[0]), y = encoded(xyz[1]), z = encoded(xyz[2]);
      // Equal X' and Y' give 0.5, equal Y' and Z' give 0.2. For X', Y', Z' of 0.6, 0.5, 0.4 the
      // planes hold 0.55, 0.5 and 0.22.
      p0[i] = (x - y) * 0.5f + 0.5f;
      p1[i] = y;
      p2[i] = (y - z) * 0.2f + 0.2f;
    }
  });
}

void foveon_opponent_decode(float* a, const float* l, float* b, uint64_t n) {
  in_bands(n, [&](uint64_t first, uint64_t count) {
    for (uint64_t i = first; i < first + count; ++i) {
      const float y = std::pow(std::max(l[i] * kFoveonFloor, 0.0f), kFoveonEncodeGamma);
      // Inverts the encoding: 0.55 and 0.22 with y = 0.5 return 0.6 and 0.4. The offsets and
      // factors must match foveon_opponent_encode.
      const float x = (a[i] + -0.5f) * 2 + y;
      const float z = y - (b[i] * 5 + -1.0f);
      a[i] = std::pow(std::max(x, 0.0f), kFoveonDecodeGamma) * kFoveonCeiling;
      b[i] = std::pow(std::max(z, 0.0f), kFoveonDecodeGamma) * kFoveonCeiling;
    }
  });
}
