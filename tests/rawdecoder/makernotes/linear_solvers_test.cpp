/*
 * Holds solve_linear_system and solve_linear_system_2 to one contract by running the same
 * parameterised tests over both, then comparing their results on generated systems. Matrices are
 * stored row by row; a solver takes the order, the matrix, the right-hand side and the output, and
 * returns whether it succeeded. Many answers are compared as bit patterns, so a change in pivot
 * choice or in the order of arithmetic fails even when the values stay close. Failure has two
 * forms: a degenerate system fills the output with zeros, while an unsupported order or a null
 * pointer leaves it untouched.
 */
#include "rawdecoder/makernotes/linear_solvers.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace {

using Solver = bool (*)(int32_t, const double*, const double*, double*);

struct SolverEntry {
  const char* name;
  Solver solve;
};

// GoogleTest finds this by argument-dependent lookup and shows the solver's name in place of the
// struct's raw bytes.
void PrintTo(const SolverEntry& entry, std::ostream* os) { *os << entry.name; }

const SolverEntry kSolvers[] = {{"solve_linear_system", solve_linear_system},
                                {"solve_linear_system_2", solve_linear_system_2}};

// Comparing bits is stricter than comparing doubles: 0.0 and -0.0 differ, while a NaN equals an
// identical NaN.
std::vector<uint64_t> bits_of(const std::vector<double>& values) {
  std::vector<uint64_t> bits;
  for (double v : values) bits.push_back(std::bit_cast<uint64_t>(v));
  return bits;
}

// 5 x 5 system without pivot ties; the answer was worked out by hand-written elimination in
// the same order of operations, so any reordering of the arithmetic shows up in the last bits.
const std::vector<double> kA5 = {4.5,  -1.25, 0.3, 2.0,  -0.7, 1.1,  3.3, -2.2, 0.4,
                                 0.9,  -0.6,  0.8, 5.5,  -1.9, 1.3,  2.2, 0.1,  -0.4,
                                 -6.1, 0.05,  0.9, -2.7, 1.6,  0.35, 3.8};
const std::vector<double> kB5 = {1.0, -2.5, 0.75, 3.1, -0.2};
// Hexadecimal literals name each double exactly, with no decimal rounding; the first is about
// 0.197.
const std::vector<double> kX5 = {0x1.93d4ea7d53093p-3, -0x1.030e5e338d1d5p-1, 0x1.835ef3b16b7f6p-3,
                                 -0x1.d8eda5098910ap-2, -0x1.fbd785bc92444p-2};

class LinearSolvers : public ::testing::TestWithParam<SolverEntry> {};

TEST_P(LinearSolvers, IdentityReturnsRightHandSideExactly) {
  const std::vector<double> a = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // 1e-300 must come back unchanged: a tiny right-hand side does not make a system degenerate.
  const std::vector<double> b = {0.1, -2.5, 1e-300, 7.0 / 3.0};
  std::vector<double> x(4, -1.0);
  ASSERT_TRUE(GetParam().solve(4, a.data(), b.data(), x.data()));
  EXPECT_EQ(bits_of(x), bits_of(b));
}

TEST_P(LinearSolvers, FourByFourIntegerSystem) {
  // x = (1, -2, 3, 0.5)
  const std::vector<double> a = {2, 1, -1, 4, -3, -1, 2, 1, -2, 1, 2, -6, 1, 5, 0, 2};
  // Row 0 checks as 2 * 1 + 1 * (-2) - 1 * 3 + 4 * 0.5 = -1. Dividing by a pivot of 3 in magnitude
  // is not exact in binary, so the answer is compared within 1e-14 and not bit for bit.
  const std::vector<double> b = {-1, 5.5, -1, -8};
  std::vector<double> x(4);
  ASSERT_TRUE(GetParam().solve(4, a.data(), b.data(), x.data()));
  const double expected[] = {1, -2, 3, 0.5};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(x[i], expected[i], 1e-14) << i;
}

TEST_P(LinearSolvers, FiveByFiveKnownAnswerBitForBit) {
  std::vector<double> x(5);
  ASSERT_TRUE(GetParam().solve(5, kA5.data(), kB5.data(), x.data()));
  EXPECT_EQ(bits_of(x), bits_of(kX5));
}

TEST_P(LinearSolvers, EquationOrderDoesNotChangeBits) {
  // Row i of the new system is row permutation[i] of the old one, so the row starting with 4.5
  // moves from first to second. It still has the largest value in column 0, and without ties the
  // same equations become pivots in the same order. The unknowns keep their places, so kX5 applies
  // as it is.
  const int permutation[5] = {3, 0, 4, 2, 1};
  std::vector<double> a(25), b(5), x(5);
  for (int i = 0; i < 5; ++i) {
    for (int c = 0; c < 5; ++c) a[i * 5 + c] = kA5[permutation[i] * 5 + c];
    b[i] = kB5[permutation[i]];
  }
  ASSERT_TRUE(GetParam().solve(5, a.data(), b.data(), x.data()));
  EXPECT_EQ(bits_of(x), bits_of(kX5));
}

// A downward search that replaces its choice on greater-or-equal, instead of strictly greater,
// would pick the later of the tied rows and fail here.
TEST_P(LinearSolvers, TiedPivotTakesTheRowNearestInOrder) {
  // Column 0 holds -3 and 3; taking the second row as the first pivot changes the last bits of
  // x0 and x1.
  const std::vector<double> a = {-3, 3, -7, 1, 3, 0.3, 2, -3, 0.7, 1, 0.3, 5, 1, 2, -7, -7};
  const std::vector<double> b = {1, 2, 1, 0.3};
  std::vector<double> x(4);
  ASSERT_TRUE(GetParam().solve(4, a.data(), b.data(), x.data()));
  EXPECT_EQ(bits_of(x), bits_of({-0x1.58fb536a079a4p-4, 0x1.bafa31ef784e9p+0, 0x1.388847b6b2b4ap-1,
                                 -0x1.5e05d396c7021p-3}));
}

TEST_P(LinearSolvers, InputsAreOnlyRead) {
  // The solver gets copies, so the shared constants stay intact for the comparison. Elimination
  // has to work on storage of its own.
  const std::vector<double> a = kA5, b = kB5;
  std::vector<double> x(5);
  ASSERT_TRUE(GetParam().solve(5, a.data(), b.data(), x.data()));
  EXPECT_EQ(bits_of(a), bits_of(kA5));
  EXPECT_EQ(bits_of(b), bits_of(kB5));
}

// Normal equations of a least-squares fit: sums over the knots of basis products.
struct NormalEquations {
  std::vector<double> a, b;
};

NormalEquations even_fit(const std::vector<double>& knots, const std::vector<double>& targets) {
  const int m = 5;
  NormalEquations eq{std::vector<double>(m * m, 0.0), std::vector<double>(m, 0.0)};
  for (size_t i = 0; i < knots.size(); ++i) {
    double basis[m];
    for (int j = 0; j < m; ++j) basis[j] = std::pow(knots[i], 2 * j + 2);
    for (int j = 0; j < m; ++j) {
      for (int k = 0; k < m; ++k) eq.a[j * m + k] += basis[j] * basis[k];
      eq.b[j] += basis[j] * targets[i];
    }
  }
  return eq;
}

TEST_P(LinearSolvers, VignetteFitRecoversItsPolynomial) {
  const double c[5] = {0.3, -0.2, 0.1, 0.05, -0.01};
  std::vector<double> knots, targets;
  for (int i = 0; i < 25; ++i) {
    const double r = i / 24.0;
    knots.push_back(r);
    double y = 0;
    for (int j = 0; j < 5; ++j) y += c[j] * std::pow(r, 2 * j + 2);
    targets.push_back(y);
  }
  const NormalEquations eq = even_fit(knots, targets);
  std::vector<double> x(5);
  ASSERT_TRUE(GetParam().solve(5, eq.a.data(), eq.b.data(), x.data()));
  // Forming normal equations squares the condition number of the fit, so the tolerance is far
  // wider than the 1e-14 used for the integer system.
  for (int j = 0; j < 5; ++j) EXPECT_NEAR(x[j], c[j], 1e-9) << j;
}

struct SingularCase {
  const char* name;
  int32_t n;
  std::vector<double> a, b;
};

std::vector<SingularCase> singular_cases() {
  std::vector<SingularCase> cases;
  cases.push_back(
      {"zero column", 4, {1, 0, 2, 3, 4, 0, 5, 6, 7, 0, 8, 9, 1, 0, 1, 2}, {1, 2, 3, 4}});
  cases.push_back(
      {"equal rows", 4, {1, 2, 3, 4, 1, 2, 3, 4, 0, 1, 0, 2, 5, 0, 1, 1}, {1, 1, 2, 3}});
  cases.push_back({"all zero", 5, std::vector<double>(25, 0.0), {1, 2, 3, 4, 5}});
  // Rank-deficient fits: rounding leaves tiny non-zero pivots instead of zeros.
  const NormalEquations one_knot =
      even_fit(std::vector<double>(8, 0.7), std::vector<double>(8, 0.2));
  // All eight knots give the same basis vector, so each row is a multiple of it and the rank is 1.
  cases.push_back({"fit at one radius", 5, one_knot.a, one_knot.b});
  const NormalEquations four_knots = even_fit({0.0, 1 / 3.0, 2 / 3.0, 1.0}, {0.1, 0.2, 0.3, 0.4});
  // The knot at 0 contributes nothing, which leaves three useful knots for five unknowns.
  cases.push_back({"fit with fewer knots than terms", 5, four_knots.a, four_knots.b});
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  cases.push_back(
      {"NaN in matrix", 4, {1, 0, 0, 0, 0, nan, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, {1, 1, 1, 1}});
  cases.push_back(
      {"infinity in matrix", 4, {inf, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, {1, 1, 1, 1}});
  cases.push_back(
      {"NaN on the right", 4, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, {1, nan, 1, 1}});
  // The first pivot is not zero, but 1e300 / 1e-300 would be 1e600, beyond a double's limit of
  // about 1.8e308.
  cases.push_back({"overflowing result",
                   4,
                   {1e-300, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
                   {1e300, 1, 1, 1}});
  return cases;
}

TEST_P(LinearSolvers, DegenerateSystemsFailWithZeros) {
  for (const SingularCase& c : singular_cases()) {
    std::vector<double> x(c.n, 42.0);
    EXPECT_FALSE(GetParam().solve(c.n, c.a.data(), c.b.data(), x.data())) << c.name;
    // The check is on bits, so -0.0 fails just as a leftover 42 does. The zeros must also cover
    // elements that could have been solved on their own.
    for (double v : x) EXPECT_EQ(std::bit_cast<uint64_t>(v), 0u) << c.name;
  }
}

TEST_P(LinearSolvers, UnsupportedOrderOrNullWritesNothing) {
  // The buffers are large enough for order 6. A matrix of ones is singular, so a solver that
  // accepted such an order would write zeros; the untouched 42 shows that the order itself was
  // refused.
  const std::vector<double> a(36, 1.0), b(6, 1.0);
  for (int32_t n : {0, 3, 6, -4}) {
    std::vector<double> x(6, 42.0);
    EXPECT_FALSE(GetParam().solve(n, a.data(), b.data(), x.data())) << n;
    EXPECT_EQ(x, std::vector<double>(6, 42.0)) << n;
  }
  std::vector<double> x(4, 42.0);
  EXPECT_FALSE(GetParam().solve(4, nullptr, b.data(), x.data()));
  EXPECT_FALSE(GetParam().solve(4, a.data(), nullptr, x.data()));
  EXPECT_FALSE(GetParam().solve(4, a.data(), b.data(), nullptr));
  EXPECT_EQ(x, std::vector<double>(4, 42.0));
}

INSTANTIATE_TEST_SUITE_P(BothEntries, LinearSolvers, ::testing::ValuesIn(kSolvers),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(LinearSolverEntries, GiveIdenticalBits) {
  // Systems with varied conditioning, including ill-conditioned but solvable fits.
  uint64_t state = 0x9E3779B97F4A7C15ull;
  // The fixed seed gives the same systems in each run, and the unsigned product wraps modulo 2^64.
  // The shift keeps 53 bits, which a double holds exactly; dividing by 2^53 gives 0 up to but not
  // including 1, which is then stretched to run from -1 up to 1.
  auto next = [&state] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>(state >> 11) / static_cast<double>(1ull << 53) * 2.0 - 1.0;
  };
  for (int trial = 0; trial < 200; ++trial) {
    const int32_t n = 4 + trial % 2;
    std::vector<double> a(n * n), b(n), x1(n), x2(n);
    // The matrix scale runs from 10^-3 to 10^3: trial 0 uses 0.001 and trial 6 uses 1000, while
    // the right-hand side stays between -1 and 1.
    for (double& v : a) v = next() * std::pow(10.0, trial % 7 - 3);
    for (double& v : b) v = next();
    const bool ok1 = solve_linear_system(n, a.data(), b.data(), x1.data());
    const bool ok2 = solve_linear_system_2(n, a.data(), b.data(), x2.data());
    // Success is not demanded here, only agreement: if both solvers refuse a system, their outputs
    // still have to match.
    EXPECT_EQ(ok1, ok2) << trial;
    EXPECT_EQ(bits_of(x1), bits_of(x2)) << trial;
  }
}

}  // namespace
