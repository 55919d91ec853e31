#pragma once

#include <cstdint>

// Solvers for the normal equations of the lens-correction fits: A x = b with A an n x n
// row-major matrix, n 4 or 5. Gauss-Jordan elimination with partial pivoting through a row-order
// vector; A and b are only read. The two entries give bit-for-bit the same results.
//
// Returns true with the solution in x[0..n-1]. Returns false for a singular system (a pivot that
// is zero, or nothing but rounding noise of the values it was computed from), for non-finite
// input or results: x is then all zeros, so a fit that stores it anyway never stores infinities
// or NaN. A caller's fit that fails stores nothing. An order other than 4 or 5, or a null
// pointer, also gives false, with nothing written.
[[nodiscard]] bool solve_linear_system(int32_t n, const double* a, const double* b, double* x);
[[nodiscard]] bool solve_linear_system_2(int32_t n, const double* a, const double* b, double* x);
