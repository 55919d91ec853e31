/*
 * Exercises three filters that work on the sensor's colour mosaic before it is interpolated. The
 * hot and dead sample filter reads the loaded plane and writes a separate filtered one, while the
 * pattern and soft look filters change the loaded plane itself. Most planes are a flat 1000 with a
 * few altered samples, so expected values follow from the neighbours of the same colour.
 */
#include "develop/noise/cfa_filters.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/dispatch/cpu_count.h"
#include "rawdecoder/loaders/loader_frame.h"

namespace {

constexpr uint32_t kRggb = 0x94949494;

// The record holds raw pointers into the two vectors, so they must not be reallocated while it is
// in use, and a copy of this struct would still point at the original's samples. The plane size is
// given in bytes, two per sample.
struct CfaPlane {
  std::vector<uint16_t> in, out;
  _QVImageInfo info{};
  CfaPlane(int width, int height, uint16_t level) : in(size_t(width) * height, level), out(in) {
    info.geometry.width = width;
    info.geometry.height = height;
    info.filters = kRggb;
    info.levels.final_maximum = 4095;
    info.levels.final_black = 64;
    info.cfa_pix = in.data();
    info.cfa_pix_size = in.size() * 2;
    info.filtered_cfa_pix = out.data();
  }
  // Writes go to the loaded plane and got() reads the filtered one; the tests of the in-place
  // filters read their results through at().
  uint16_t& at(int r, int c) { return in[size_t(r) * info.geometry.width + c]; }
  uint16_t got(int r, int c) const { return out[size_t(r) * info.geometry.width + c]; }
};

TEST(CfaHotDeadFilter, ReplacesHotAndDeadSamplesByTheirNeighbourhood) {
  CfaPlane p(16, 16, 1000);
  p.at(6, 6) = 4000;   // red site
  p.at(7, 6) = 3000;   // green site
  p.at(9, 9) = 30;     // blue site at black
  p.at(10, 10) = 900;  // a slightly darker red is left alone
  // Refreshed after the edits, so a sample the filter leaves alone reads back as its input value.
  p.out = p.in;
  cfa_hot_dead_filter(&p.info, 3, 3);
  EXPECT_EQ(p.got(6, 6), 1000);
  EXPECT_EQ(p.got(7, 6), 1000);
  EXPECT_EQ(p.got(9, 9), 1000);
  EXPECT_EQ(p.got(10, 10), 900);
  EXPECT_EQ(p.in[6 * 16 + 6], 4000);  // the loaded plane is kept
}

TEST(CfaHotDeadFilter, LevelsOutsideTheTableSwitchTheirTestOff) {
  CfaPlane p(16, 16, 1000);
  p.at(6, 6) = 4000;
  p.at(9, 9) = 30;
  p.out = p.in;
  // The first level governs hot samples and the second dead ones: 7 and -1 are both out of range,
  // while 0 in the next call is a valid level and repairs the dead sample only.
  cfa_hot_dead_filter(&p.info, 7, -1);
  EXPECT_EQ(p.out, p.in);
  cfa_hot_dead_filter(&p.info, 7, 0);
  EXPECT_EQ(p.got(6, 6), 4000);
  EXPECT_EQ(p.got(9, 9), 1000);
}

TEST(CfaHotDeadFilter, PlaneSmallerThanItsGeometryIsAnError) {
  CfaPlane p(16, 16, 1000);
  // The geometry needs 16 * 16 * 2 = 512 bytes. The fill of 7 shows that nothing is written when
  // the error is reported.
  p.info.cfa_pix_size = 100;
  p.at(6, 6) = 4000;
  p.out.assign(p.out.size(), 7);
  cfa_hot_dead_filter(&p.info, 0, 0);
  EXPECT_EQ(p.info.error_code, kLoaderOutputTooSmall);
  EXPECT_EQ(p.out, std::vector<uint16_t>(p.out.size(), 7));
}

TEST(CfaHotDeadFilter, SameResultOnOneAndEightThreads) {
  std::vector<uint16_t> results[2];
  int i = 0;
  for (int cpus : {1, 8}) {
    dispatch::ScopedCpuCount count(cpus);
    CfaPlane p(61, 203, 0);
    // Values spread over 800 to 1199, with 3000 added at every 97th sample and 790 taken off at
    // every 89th. The lowest possible is 10, so the cast never wraps.
    for (size_t k = 0; k < p.in.size(); ++k)
      p.in[k] = static_cast<uint16_t>(800 + (k * 2654435761u) % 400 + (k % 97 == 0 ? 3000 : 0) -
                                      (k % 89 == 0 ? 790 : 0));
    p.out = p.in;
    cfa_hot_dead_filter(&p.info, 2, 2);
    // Without this check a filter that did nothing would pass the comparison of the two runs.
    EXPECT_NE(p.out, p.in);
    results[i++] = p.out;
  }
  EXPECT_EQ(results[0], results[1]);
}

}  // namespace

namespace {

TEST(CfaPatternFilter, RaisesTheGreenOfWeakerRowPhasesOnly) {
  CfaPlane p(16, 16, 1000);
  for (int c = 0; c < 16; ++c) {
    for (int r = 1; r < 16; r += 4) p.at(r, c) = 900;  // rows of phase 1, all colours
  }
  cfa_pattern_filter(&p.info, 4095);
  for (int c = 0; c < 16; ++c) {
    const bool green = (1 + c) % 2 == 1;  // RGGB: row 1 starts with green
    EXPECT_NEAR(p.at(5, c), green ? 1000 : 900, 1) << c;
    EXPECT_EQ(p.at(4, c), 1000);
  }
}

TEST(CfaSoftLookFilter, BlursWithinOneColourPhase) {
  CfaPlane p(16, 16, 1000);
  p.at(8, 8) = 2000;  // a red site
  cfa_soft_look_filter(&p.info);
  // The centre weight plus four times each of the other two comes to about 1, so flat areas keep
  // their level. The expected values are about 1731, 1062 and 1005.
  EXPECT_NEAR(p.at(8, 8), 1000 + 1000 * 0.73136842, 1);
  EXPECT_NEAR(p.at(8, 10), 1000 + 1000 * 0.061916169, 1);
  EXPECT_NEAR(p.at(10, 10), 1000 + 1000 * 0.0052416977, 1);
  EXPECT_EQ(p.at(8, 9), 1000);  // a green neighbour of another phase
  EXPECT_EQ(p.at(0, 0), 1000);
}

}  // namespace
