#pragma once

#include <cstdint>

// The per-pixel arithmetic of the Foveon develop paths over flat runs of n values, in bands on
// the shared pool. Every output depends only on the same pixel's inputs, so the result is the
// same on any number of threads.

inline constexpr float kFoveonFloor = 1.5259022e-05f;  // nearest float to 1 / 65535
inline constexpr float kFoveonCeiling = 65535.0f;

// out = (p0 + p1 + p2, plus `offset` and clamped to [floor, ceiling] when offset is not 0)
// times `scale`. The 16-bit planes must not share storage with out.
void foveon_sum_planes(const uint16_t* p0, const uint16_t* p1, const uint16_t* p2, float* out,
                       uint64_t n, float offset, float scale);

// f_k = p_k as floats and s = their sum plus `offset` (when not 0), clamped to [floor,
// ceiling], times `scale`.
void foveon_float_and_sum(const uint16_t* const p[3], float* const f[3], float* s, uint64_t n,
                          float offset, float scale);

// out = wa a + wb b + wc c clamped to [floor, ceiling], blended towards r by m (m = 1: r),
// then, where r is below the shadow threshold t (when t is above the floor), blended towards
// r the more the darker r is. out may be a.
void foveon_luma_mix(const float* a, const float* b, const float* c, const float* r, float* out,
                     uint64_t n, float wa, float wb, float wc, float t, float m);

// In place: the layers to XYZ by `matrix` (rows X, Y, Z), shadows desaturated towards the
// white point w by the knee k and `desaturation`, gamma-encoded, then opponent planes:
// p0 = A = (X' - Y') / 2 + 1/2, p1 = Y', p2 = B = (Y' - Z') / 5 + 1/5.
void foveon_opponent_encode(float* p0, float* p1, float* p2, uint64_t n, const float* matrix,
                            float desaturation, const float w[3], float k);

// In place: X and Z (0 to 65535 scale, not clamped) back from the opponent planes A and B and
// the luminance l. Negative values are taken as 0 before the decoding power.
void foveon_opponent_decode(float* a, const float* l, float* b, uint64_t n);
