/*
 * Checks how lists of curve knots become 16-bit lookup records and then float tone tables. Knots
 * are a flat list of alternating abscissas and levels on a 0 to 255 grid; a record spreads them
 * over 4096 entries, where one level is 257 steps. Optional shadow smoothing and a gamma act while
 * the record is built, and two records can be composed into one. A camera's own tone points take
 * the opposite way: they are resampled into knots that must be valid input for a record.
 */
#include "engine/curve_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <utility>
#include <vector>

namespace {

using Knots = std::vector<double>;

// A refused list is reported as a failure and yields an empty vector, so the empty optional is
// never dereferenced.
std::vector<uint16_t> entries_of(const Knots& knots, bool smooth = false) {
  const auto record = createTRCFromKnots(knots, smooth);
  EXPECT_TRUE(record);
  return record ? record->entries : std::vector<uint16_t>{};
}

TEST(CurveRecords, TheDiagonalIsTheIdentityRecord) {
  const auto e = entries_of({0, 0, 255, 255});
  ASSERT_EQ(e.size(), kTRCEntryCount);
  EXPECT_EQ(e[0], 0);
  EXPECT_EQ(e[4095], 65535);
  for (uint32_t i = 1; i < 4095; ++i) {
    ASSERT_EQ(e[i], static_cast<uint16_t>(i * 65535.0 / 4095.0 + 0.5)) << i;
  }
}

TEST(CurveRecords, TwoKnotsMakeAStraightLineFromTheFirstLevel) {
  const auto e = entries_of({0, 20, 255, 235});
  EXPECT_EQ(e[0], 5140);
  // 215 levels * 257 / 4095 is about 13.49 per entry, starting from 20 * 257 = 5140.
  const double slope = (235.0 - 20.0) * 257.0 / 4095.0;
  for (uint32_t j = 1; j < 4095; ++j) {
    ASSERT_NEAR(e[j], 5140.0 + j * slope, 0.5 + 1e-6) << j;
  }
  EXPECT_EQ(e[4095], 235 * 257);
}

TEST(CurveRecords, TheFirstKnotsLevelHoldsUpToItsAbscissa) {
  const auto e = entries_of({64, 0, 128, 100, 255, 255});
  for (uint32_t j = 0; j <= 1027; ++j) ASSERT_EQ(e[j], 0) << j;  // x[0] = 1027.76
  // Entry 1028 lies only 0.24 past the knot and may still round to 0, so the check starts one
  // later.
  EXPECT_GT(e[1029], 0);
  EXPECT_EQ(e[4095], 65535);
}

TEST(CurveRecords, TheLastKnotsLevelHoldsAfterIt) {
  const auto e = entries_of({0, 0, 100, 200, 128, 220});
  // Level 220 is 56540, held through the last entry rather than extrapolated.
  for (uint32_t j = 2056; j < 4096; ++j) ASSERT_EQ(e[j], 220 * 257) << j;  // x[2] = 2055.5
}

TEST(CurveRecords, ListsThatLeaveTheGridMakeNoRecord) {
  // NaN compares false with everything, so a range test that only looks for values too small or
  // too large would let it through.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // In order: no knots, one knot, an odd count, an abscissa and a level above 255, a negative
  // abscissa, a repeated one, a decreasing one, and NaN.
  for (const Knots& knots : std::vector<Knots>{{},
                                               {0, 0},
                                               {0, 0, 255},
                                               {0, 0, 300, 255},
                                               {0, 0, 255, 256},
                                               {-1, 0, 255, 255},
                                               {0, 0, 128, 10, 128, 20, 255, 255},
                                               {0, 0, 200, 10, 100, 20},
                                               {0, nan, 255, 255}}) {
    EXPECT_FALSE(createTRCFromKnots(knots, true)) << knots.size();
    EXPECT_FALSE(createTRCFromKnots(knots, false, 2.2f)) << knots.size();
  }
}

TEST(CurveRecords, ShadowSmoothingEasesASagAndLeavesTheRest) {
  const Knots knots = {0, 0, 40, 1, 80, 100, 255, 255};
  const auto plain = entries_of(knots, false);
  const auto smooth = entries_of(knots, true);
  // Finds the first entry after 0 whose value exceeds 128, about half a level. Smoothing may only
  // raise entries before it and must leave those from it on untouched.
  size_t first_high = 1;
  while (plain[first_high] <= 128) ++first_high;
  bool eased = false;
  for (size_t j = 0; j < 4096; ++j) {
    if (j >= first_high) {
      ASSERT_EQ(smooth[j], plain[j]) << j;
    } else {
      ASSERT_GE(smooth[j], plain[j]) << j;
      eased = eased || smooth[j] > plain[j];
    }
  }
  EXPECT_TRUE(eased);
}

TEST(CurveRecords, ShadowSmoothingLeavesAnImmediateRiseAlone) {
  // The curve reaches level 100 by about entry 16, so there is no sag to ease.
  const Knots knots = {0, 0, 1, 100, 255, 255};
  EXPECT_EQ(entries_of(knots, true), entries_of(knots, false));
}

TEST(CurveRecords, AGammaBendsTheCurveBetweenItsEnds) {
  const auto record = createTRCFromKnots({0, 0, 255, 255}, false, 2.0f);
  ASSERT_TRUE(record);
  for (const uint32_t i : {1u, 100u, 1024u, 2048u, 4000u}) {
    // The exponent is 1 / gamma: entry 1024 is about a quarter of the way along and gives about
    // 32771, half of full scale.
    EXPECT_NEAR(record->entries[i], 65535.0 * std::sqrt(i / 4095.0), 1.0) << i;
  }
  // A flat curve has nothing to bend; a gamma of 0 is no gamma.
  const auto flat = createTRCFromKnots({0, 100, 255, 100}, false, 2.0f);
  ASSERT_TRUE(flat);
  EXPECT_EQ(flat->entries, std::vector<uint16_t>(4096, 25700));
  const auto zero = createTRCFromKnots({0, 0, 90, 140, 255, 255}, false, 0.0f);
  ASSERT_TRUE(zero);
  EXPECT_EQ(zero->entries, entries_of({0, 0, 90, 140, 255, 255}));
}

TEST(CurveRecords, CompositionAppliesTheChannelFirst) {
  CurveRecord master;
  for (uint32_t i = 0; i < 4096; ++i) master.entries.push_back(static_cast<uint16_t>(i * 16));
  CurveRecord channel;
  channel.entries = {0, 32768, 65535};
  const CurveRecord composed = composeCurveRecords(channel, master);
  // The channel's 32768 selects master entry 2048 and 65535 the last one, 4095. The result keeps
  // the channel's length of three, not the master's 4096.
  EXPECT_EQ(composed.entries, (std::vector<uint16_t>{0, 2048 * 16, 4095 * 16}));
}

TEST(CurveRecords, ToneTablesRepeatTheirLastEntry) {
  CurveRecord record;
  record.entries = {0, 65535, 32768};
  // Three entries make four floats, and the last is repeated.
  EXPECT_EQ(toneTableFromRecord(record),
            (std::vector<float>{0.0f, 1.0f, 32768 / 65535.0f, 32768 / 65535.0f}));
}

TEST(CurveRecords, ACameraCurveIsResampledIntoSparseKnots) {
  // One point at the top: the spline with flat ends is 3 f^2 - 2 f^3 over f = cbrt(t).
  const uint16_t in[] = {16383}, out[] = {65535};
  const auto knots = knotsFromCameraToneCurve(1, in, out);
  ASSERT_TRUE(knots);
  std::set<std::pair<double, double>> samples;
  for (int j = 0; j <= 64; ++j) {
    const double f = std::cbrt(j / 64.0);
    const double v = 3 * f * f - 2 * f * f * f;
    // Adding 0.5 and truncating rounds to the grid. For j = 1, f is 0.25 and v is 0.15625, giving
    // the pair (4, 40).
    samples.insert({std::trunc(j / 64.0 * 255 + 0.5), std::trunc(v * 255 + 0.5)});
  }
  ASSERT_GE(knots->size(), 4u);
  EXPECT_EQ((*knots)[0], 0.0);
  EXPECT_EQ((*knots)[1], 0.0);
  EXPECT_EQ(knots->back(), 255.0);
  EXPECT_EQ((*knots)[knots->size() - 2], 255.0);
  // The end pairs are checked above, so only inner knots are visited.
  for (size_t i = 2; i + 2 < knots->size(); i += 2) {
    EXPECT_TRUE(samples.count({(*knots)[i], (*knots)[i + 1]})) << i;
    // An inner knot earns its place by rising more than 23 levels or by lying at least 32
    // abscissas after the previous one. The pair (4, 40) would qualify by its rise from the
    // origin.
    const bool rises = (*knots)[i + 1] - (*knots)[i - 1] > 23;
    const bool far = (*knots)[i] - (*knots)[i - 2] >= 32;
    EXPECT_TRUE(rises || far) << i;
  }
  EXPECT_TRUE(createTRCFromKnots(*knots, true));
}

TEST(CurveRecords, CameraCurvesThatMakeNoSplineAreRefused) {
  // Repeated inputs give a spline segment of no width. The later calls cover a count of zero and a
  // null input array.
  const uint16_t flat_in[] = {100, 100}, out[] = {1000, 2000}, zero_in[] = {0, 5000};
  EXPECT_FALSE(knotsFromCameraToneCurve(2, flat_in, out));
  EXPECT_FALSE(knotsFromCameraToneCurve(2, zero_in, out));  // repeats the origin
  EXPECT_FALSE(knotsFromCameraToneCurve(0, flat_in, out));
  EXPECT_FALSE(knotsFromCameraToneCurve(2, nullptr, out));
}

}  // namespace
