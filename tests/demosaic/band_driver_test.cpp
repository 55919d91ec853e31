#include "demosaic/band_driver.h"

#include <gtest/gtest.h>

#include <new>
#include <random>
#include <vector>

namespace {

TEST(BandDriver, TrimsBelowThreeCountAsTwo) {
  for (auto [trim, counted] : {std::pair{-4, 2}, {0, 2}, {1, 2}, {2, 2}, {3, 3}, {40, 40}}) {
    EXPECT_EQ(counted_trim(trim), counted) << trim;
  }
  const demosaic_band_job job = make_band_job(100, 80, 0, 1, 5, 3, 0x94949494);
  EXPECT_EQ(job.left, 2);
  EXPECT_EQ(job.top, 5);
  EXPECT_EQ(job.inner_width, 96);
  EXPECT_EQ(job.rows, 72);
  EXPECT_EQ(job.first_col, 2);
  EXPECT_EQ(job.col_end, 98);
  EXPECT_EQ(job.band_start_row, 5);
  EXPECT_EQ(job.band_end_row, 77);
  EXPECT_EQ(make_band_job(4, 80, 0, 0, 0, 0, 0).inner_width, 0);
  EXPECT_EQ(make_band_job(100, 3, 0, 0, 9, 9, 0).rows, 0);
}

struct BandCase {
  int rows;
  int threads;
  size_t count;
};

TEST(BandDriver, BandsFollowTheThreadCountWithAFloorOfThirtyTwoRows) {
  for (const BandCase& c : {BandCase{1000, 16, 16}, BandCase{100, 2, 3}, BandCase{64, 1, 2},
                            BandCase{31, 8, 1}, BandCase{5, 1, 1}, BandCase{32, 1, 1}}) {
    const int top = 3;
    const demosaic_band_job area = make_band_job(50, c.rows + top + 2, 2, 2, top, 2, 0);
    const auto bands = demosaic_bands(area, c.threads);
    ASSERT_EQ(bands.size(), c.count) << c.rows << " rows, " << c.threads << " threads";
    EXPECT_EQ(bands.front().begin, top);
    EXPECT_EQ(bands.back().end, top + c.rows);
    for (size_t b = 0; b + 1 < bands.size(); ++b) {
      EXPECT_EQ(bands[b].end, bands[b + 1].begin);
      EXPECT_EQ(bands[b].end % 2, 0) << "band " << b << " of " << c.rows;
    }
  }
  // The worked example: bands 0 to 14 of 1000 rows on 16 threads are 65 or 66 rows long.
  const auto bands = demosaic_bands(make_band_job(50, 1004, 2, 2, 2, 2, 0), 16);
  for (size_t b = 0; b + 1 < bands.size(); ++b) {
    EXPECT_GE(bands[b].rows(), 65);
    EXPECT_LE(bands[b].rows(), 66);
  }
}

// Each working-area pixel's red channel counts the visits of a band pass.
void count_visits(const demosaic_band_job* job) {
  for (int64_t row = job->band_start_row; row < job->band_end_row; ++row) {
    for (int64_t col = job->first_col; col < job->col_end; ++col) {
      ++band_output_pixel(*job, row, col)[0];
    }
  }
}

// A top-down pass whose every value depends on the row above as this pass left it, on the
// row below as it stood before, and on nothing else of its own row.
void chain_rows(const demosaic_band_job* job) {
  const int64_t stride = int64_t{job->inner_width} * 3;
  const int64_t last_row = int64_t{job->top} + job->rows - 1;
  const int64_t first_col = std::max(job->first_col, job->left + 1);
  const int64_t col_end =
      std::min<int64_t>(job->col_end, int64_t{job->left} + job->inner_width - 1);
  for (int64_t row = std::max(job->band_start_row, job->top + 1);
       row < std::min<int64_t>(job->band_end_row, last_row); ++row) {
    for (int64_t col = first_col; col < col_end; ++col) {
      uint16_t* p = band_output_pixel(*job, row, col);
      const uint32_t mixed = 3u * p[-stride - 3] + 5u * p[-stride] + 7u * p[-stride + 3] +
                             11u * p[stride - 3] + 13u * p[stride] + 17u * p[stride + 3] + p[0];
      p[0] = static_cast<uint16_t>(mixed % 65521u);
    }
  }
}

std::vector<uint16_t> random_output(const demosaic_band_job& area, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint16_t> out(static_cast<size_t>(int64_t{area.rows} * area.inner_width * 3));
  for (uint16_t& v : out) v = static_cast<uint16_t>(random());
  return out;
}

TEST(BandDriver, BandPassesVisitEverySiteOnce) {
  for (auto [width, height] : {std::pair{9, 10}, {60, 300}, {301, 1004}}) {
    for (int threads : {1, 3, 8, 16}) {
      demosaic_band_job area = make_band_job(width, height, 2, 3, 2, 5, 0x94949494);
      std::vector<uint16_t> out(static_cast<size_t>(int64_t{area.rows} * area.inner_width * 3));
      area.out = out.data();
      const BandPass pass{count_visits, BandPassOrder::kBands};
      ASSERT_EQ(run_band_passes(area, threads, {&pass, 1}), 0);
      for (size_t i = 0; i < out.size(); i += 3) {
        ASSERT_EQ(out[i], 1) << width << "x" << height << ", pixel " << i / 3;
      }
    }
  }
}

TEST(BandDriver, TopDownPassGivesTheResultOfOneSweepOnAnyThreadCount) {
  for (auto [width, height] : {std::pair{7, 7}, {5, 400}, {1200, 40}, {180, 700}}) {
    demosaic_band_job area = make_band_job(width, height, 2, 2, 2, 2, 0x94949494);
    const std::vector<uint16_t> start = random_output(area, 7);
    std::vector<uint16_t> swept = start;
    area.out = swept.data();
    chain_rows(&area);  // one job over the whole area: the plain top-down sweep
    for (int threads : {1, 2, 3, 8, 16}) {
      std::vector<uint16_t> out = start;
      area.out = out.data();
      const BandPass pass{chain_rows, BandPassOrder::kTopDown};
      ASSERT_EQ(run_band_passes(area, threads, {&pass, 1}), 0);
      EXPECT_EQ(out, swept) << width << "x" << height << ", " << threads << " threads";
    }
  }
}

void throw_out_of_memory(const demosaic_band_job*) { throw std::bad_alloc(); }

TEST(BandDriver, ReportsFailureForAnEmptyAreaOrAFailingPass) {
  const BandPass pass{count_visits, BandPassOrder::kBands};
  std::vector<uint16_t> out(64, 7);
  demosaic_band_job empty = make_band_job(4, 40, 0, 0, 0, 0, 0);
  empty.out = out.data();
  EXPECT_EQ(run_band_passes(empty, 4, {&pass, 1}), -1);
  EXPECT_EQ(out, std::vector<uint16_t>(64, 7));

  demosaic_band_job area = make_band_job(40, 200, 2, 2, 2, 2, 0);
  std::vector<uint16_t> big(static_cast<size_t>(int64_t{area.rows} * area.inner_width * 3));
  area.out = big.data();
  for (BandPassOrder order : {BandPassOrder::kBands, BandPassOrder::kTopDown}) {
    const BandPass failing{throw_out_of_memory, order};
    EXPECT_EQ(run_band_passes(area, 8, {&failing, 1}), -1);
  }
}

TEST(BandDriver, BayerPhaseTogglesFromTheAreaOrigin) {
  // RGGB read from an odd origin: (3, 3) is blue, so row 3 is a blue row starting on blue.
  demosaic_band_job job = make_band_job(20, 20, 3, 3, 3, 3, 0x94949494);
  const BayerPhase phase(job);
  for (int64_t row = 3; row < 17; ++row) {
    for (int64_t col = 3; col < 17; ++col) {
      const int colour = filter_colour(job.filters, row, col);
      EXPECT_EQ(phase.is_green(row, col), colour == 1) << row << "," << col;
      if (colour != 1) {
        EXPECT_EQ(phase.chroma(row), colour) << row << "," << col;
      }
    }
  }
}

}  // namespace
