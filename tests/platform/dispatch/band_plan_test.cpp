/*
 * Checks how plan_bands cuts a run of rows into consecutive half-open bands for parallel work,
 * under the demosaic, strip and area-task rules. A table of named cases pins exact bands for
 * chosen sizes, and separate tests cover larger plans where the heights follow a pattern. A last
 * test draws random sizes and checks what must hold for whichever rule is used: bands start at the
 * first row, join without gaps and end at the last row. The planner is called directly with a
 * processor count, so results do not depend on the machine.
 */
#include "platform/dispatch/band_plan.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <vector>

namespace dispatch {
namespace {

using Bands = std::vector<RowBand>;

struct PlanCase {
  // Becomes the end of the test's name through the lambda passed to INSTANTIATE_TEST_SUITE_P.
  // GoogleTest accepts just letters, digits and underscores there, and two cases may not share a
  // name.
  const char* name;
  BandRule rule;
  int64_t first_row;
  int64_t rows;
  int64_t cpus;
  // Begin and end rows are absolute, counted from the same origin as first_row: 100 rows from row
  // 2 end at 102.
  Bands expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// PlanCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const PlanCase& c, std::ostream* out) { *out << c.name; }

class BandPlanTable : public ::testing::TestWithParam<PlanCase> {};

TEST_P(BandPlanTable, GivesTheBands) {
  const PlanCase& c = GetParam();
  EXPECT_EQ(plan_bands(c.first_row, c.rows, c.cpus, c.rule), c.expected);
}

// The last band takes what rounding leaves over. For 100 strip rows on 4 processors, 100 / 4 = 25
// is brought down to 24, three bands cover 72 rows and the last gets 28. Likewise 1000 area rows
// in 3 bands give 332, 332 and 336.
INSTANTIATE_TEST_SUITE_P(
    Rules, BandPlanTable,
    ::testing::Values(
        // Demosaic: 100 rows on 2 threads divide by 3 -> 32-row bands reaching 4 rows on.
        PlanCase{"demosaic_100_rows_2_threads",
                 demosaic_band_rule(),
                 2,
                 100,
                 2,
                 {{2, 38}, {38, 74}, {74, 102}}},
        PlanCase{"demosaic_64_rows_1_thread", demosaic_band_rule(), 2, 64, 1, {{2, 38}, {38, 66}}},
        PlanCase{"demosaic_31_rows_no_band", demosaic_band_rule(), 2, 31, 8, {}},
        // Strip conversions: 31 rows on 8 processors stay on the caller.
        PlanCase{"strip_31_rows_8_cpus", strip_band_rule(), 0, 31, 8, {{0, 31}}},
        PlanCase{"strip_100_rows_4_cpus",
                 strip_band_rule(),
                 0,
                 100,
                 4,
                 {{0, 24}, {24, 48}, {48, 72}, {72, 100}}},
        PlanCase{"strip_10_rows", strip_band_rule(), 0, 10, 4, {{0, 10}}},
        PlanCase{"strip_no_rows", strip_band_rule(), 0, 0, 4, {}},
        // Area tasks with 256-column tiles.
        PlanCase{"area_1000_rows_8_cpus",
                 area_task_band_rule(256),
                 0,
                 1000,
                 8,
                 {{0, 332}, {332, 664}, {664, 1000}}},
        PlanCase{"area_500_rows_8_cpus", area_task_band_rule(256), 0, 500, 8, {{0, 500}}},
        PlanCase{"area_4000_rows_8_cpus",
                 area_task_band_rule(256),
                 0,
                 4000,
                 8,
                 {{0, 500},
                  {500, 1000},
                  {1000, 1500},
                  {1500, 2000},
                  {2000, 2500},
                  {2500, 3000},
                  {3000, 3500},
                  {3500, 4000}}},
        // Thin tiles allow more bands than processors.
        PlanCase{"area_100_rows_9_cpus_4_col_tiles",
                 area_task_band_rule(4),
                 0,
                 100,
                 9,
                 {{0, 8},
                  {8, 16},
                  {16, 24},
                  {24, 32},
                  {32, 40},
                  {40, 48},
                  {48, 56},
                  {56, 64},
                  {64, 72},
                  {72, 80},
                  {80, 88},
                  {88, 100}}},
        // Fewer rows than the rounding multiple would give a height of 0.
        PlanCase{"area_3_rows", area_task_band_rule(256), 10, 3, 4, {{10, 13}}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// 3000 rows over 11 bands would be 272.7 each, brought down to 272. Ten bands cover 2720 rows and
// the last takes the remaining 280.
TEST(BandPlan, AreaTaskOf3000RowsOn12Processors) {
  const Bands bands = plan_bands(0, 3000, 12, area_task_band_rule(256));
  ASSERT_EQ(bands.size(), 11u);
  for (size_t k = 0; k < 10; ++k)
    EXPECT_EQ(bands[k], (RowBand{int64_t(k) * 272, int64_t(k + 1) * 272}));
  EXPECT_EQ(bands[10], (RowBand{2720, 3000}));
}

TEST(BandPlan, DemosaicOf1000RowsOn16Threads) {
  // An even and an odd first row, because band ends are held to even rows whatever the start.
  for (int64_t top : {2, 3}) {
    SCOPED_TRACE(top);
    const Bands bands = plan_bands(top, 1000, 16, demosaic_band_rule());
    ASSERT_EQ(bands.size(), 16u);
    for (size_t k = 0; k + 1 < bands.size(); ++k) {
      // From row 2 a step of 66 keeps landing on even rows. From row 3 it would land on 69, so the
      // first band stops at 68 with 65 rows and those after it are 66 high again. The last band is
      // left out since it takes what remains.
      EXPECT_TRUE(bands[k].rows() == 65 || bands[k].rows() == 66) << k;
      EXPECT_EQ(bands[k].end % 2, 0) << k;
    }
    EXPECT_EQ(bands.back().end, top + 1000);
  }
  EXPECT_EQ(plan_bands(3, 1000, 16, demosaic_band_rule()).front(), (RowBand{3, 68}));
}

TEST(BandPlan, DemosaicBandsPastTheEndComeOutEmpty) {
  // 30 bands of 32 rows reach 4 rows on each, so the rows run out after 26 bands.
  const Bands bands = plan_bands(2, 960, 30, demosaic_band_rule());
  ASSERT_EQ(bands.size(), 30u);
  // 26 bands of 32 + 4 rows cover 936, so band 26 starts at 2 + 936 = 938 and has 24 rows left.
  // Later bands keep their place in the list, with begin and end both at 962.
  EXPECT_EQ(bands[26], (RowBand{938, 962}));
  for (size_t k = 27; k < 30; ++k) EXPECT_EQ(bands[k], (RowBand{962, 962}));
}

// Whatever the sizes, the bands cover the rows once, in order.
TEST(BandPlan, BandsTileTheRowsForEveryRule) {
  // A fixed seed repeats the same sizes on each run, so a failure can be reproduced.
  std::mt19937_64 random(7);
  for (int i = 0; i < 3000; ++i) {
    const int64_t rows = std::uniform_int_distribution<int64_t>(0, 5000)(random);
    // Zero is drawn too, for processors, rows and tile width, so the planner must cope with each
    // of them.
    const int64_t cpus = std::uniform_int_distribution<int64_t>(0, 64)(random);
    const int64_t first = std::uniform_int_distribution<int64_t>(0, 9)(random);
    const int64_t tile = std::uniform_int_distribution<int64_t>(0, 600)(random);
    for (const BandRule& rule :
         {demosaic_band_rule(), strip_band_rule(), area_task_band_rule(tile)}) {
      const Bands bands = plan_bands(first, rows, cpus, rule);
      if (bands.empty()) {
        // An empty plan is right for no rows, or for a run below min_rows under a rule that does
        // not turn short runs into one band, such as 31 demosaic rows.
        EXPECT_TRUE(rows == 0 || (!rule.short_runs_as_one_band && rows < rule.min_rows));
        continue;
      }
      int64_t next = first;
      for (const RowBand& band : bands) {
        ASSERT_EQ(band.begin, next);
        ASSERT_LE(band.begin, band.end);
        next = band.end;
      }
      ASSERT_EQ(next, first + rows) << rows << " rows, " << cpus << " cpus";
      // Rules with an overhang are left out, as their last bands may be short or empty.
      if (bands.size() > 1 && rule.overhang == 0) {
        const int64_t height = bands.front().rows();
        EXPECT_GE(height, rule.min_rows);
        EXPECT_EQ(height % rule.multiple, 0);
        EXPECT_GE(bands.back().rows(), height);
        // A remainder of a whole band's height or more would mean that one more band could have
        // been cut.
        EXPECT_LT(bands.back().rows(), 2 * height);
      }
    }
  }
}

}  // namespace
}  // namespace dispatch
