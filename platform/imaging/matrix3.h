#pragma once

#include <cstdint>

// 3x3 colour matrices: nine floats, row-major (element (r, c) at 3r + c). Two conventions meet
// here: the processor's colour matrix acts on a pixel as a row vector (out_c = sum_k in_k
// M[k][c]); chromatic-adaptation matrices are in the column-vector form of ICC
// (XYZ_dst = A XYZ_src). All functions are pure and allocate nothing.

// out = b times a (out[i][j] = sum_k b[i][k] a[k][j]); out may be a or b. As row-vector
// transforms this applies b first and a second; as column-vector transforms, a first.
void mat3_multiply(const float* a, const float* b, float* out);

// m = m diag(s0, s1, s2): column j is multiplied by s_j.
void mat3_scale_columns(float* m, float s0, float s1, float s2);

// m = m Q with Q[i][j] = (1 - s) w_i, plus s on the diagonal: keeps the weighted luminance,
// s = 1 changes nothing, s = 0 makes every colour grey.
void mat3_apply_saturation(float* m, float s, float w0, float w1, float w2);

// m = m H(angle): a rotation about the grey axis by `angle` degrees that keeps the luminance
// of the weights (0.2126, 0.7152, 0.0722).
void mat3_apply_hue_rotation(float* m, float angle);

// out = inverse of in; 1 on success. Only an exact zero determinant counts as singular: then
// out is the identity and the result 0.
int32_t mat3_invert(const float* in, float* out);

// Cone-response matrices of the chromatic adaptation.
enum ChromaticAdaptationMethod : int32_t {
  kAdaptationBradford = 0,  // and every number not listed
  kAdaptationSharp = 1,
  kAdaptationCmccat2000 = 2,
  kAdaptationXyzScaling = 3,
  kAdaptationCat02 = 4,
};

// out = C^-1 diag(C dst / C src) C, the column-vector adaptation from the source white to the
// destination white. A zero cone response of the source white gives infinities or NaNs.
void mat3_chromatic_adaptation(int32_t method, float* out, float src_x, float src_y, float src_z,
                               float dst_x, float dst_y, float dst_z);

// Colorants of an RGB space from its primaries, unadapted. in: red x, y, green x, y, blue
// x, y, white x, y. out: red X, Y, Z, green X, Y, Z, blue X, Y, Z, white X, Y, Z, scaled
// to a white of luminance 1. Degenerate primaries give zeros with white Y = 1.
void create_colorant_matrix_from_primaries(const double* in, double* out);
