/*
 * Checks X-Trans demosaicing first in its parts, then as a whole. The camera grouping, colour
 * matrix, strip plan, filter widths and kernels are compared with worked values. Whole runs then
 * take an XTransRecord, which carries the plane, pattern, balance and model, through
 * demosaic_xtrans or the dispatcher and examine its output buffer. Many of these tests compare two
 * runs that must agree byte for byte, so each run gets its own record, and ScopedCpuCount sets the
 * processor count only for the block that holds it.
 */
#include "demosaic/xtrans_demosaic.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "demosaic/demosaic_dispatch.h"
#include "platform/dispatch/cpu_count.h"
#include "tests/support/demosaic_record.h"
#include "tests/support/mosaic.h"

namespace {

using test_support::kXTransLayout;
using test_support::RgbImage;
using test_support::XTransLayout;

constexpr uint16_t kWhite = 65535;

// The flat field and processor count tests loop over this list, so a method left out of it gets
// neither check.
constexpr XTransMethod kMethods[] = {XTransMethod::kV3DetailPlus, XTransMethod::kV2,
                                     XTransMethod::kV2Soft,       XTransMethod::kV3Standard,
                                     XTransMethod::kV3Smooth,     XTransMethod::kMonoDetailPlus,
                                     XTransMethod::kMono,         XTransMethod::kMonoSmooth};

// Tells the processor count test which outputs must have three equal channels.
bool is_mono(XTransMethod method) {
  return method == XTransMethod::kMonoDetailPlus || method == XTransMethod::kMono ||
         method == XTransMethod::kMonoSmooth;
}

// An X-Trans record as the image processor hands it over, with its buffers.
struct XTransRecord : test_support::DemosaicRecord {
  XTransRecord(std::vector<uint16_t> plane, int width, int height,
               std::array<int, 4> trims /* left, right, top, bottom */, const char* model = "X-T3")
      : DemosaicRecord(std::move(plane), width, height, trims) {
    info.filters = kFiltersXTrans;
    info.fuji.is_fuji_xtrans = true;
    info.levels.final_maximum = kWhite;
    info.colour.camera_red = 1.8f;
    info.colour.camera_green = 1.0f;
    info.colour.camera_blue = 1.4f;
    set_layout(kXTransLayout);
    // strncpy fills the rest of the field with zeros after a short name but adds no terminator to
    // one that fills it, which is why the grouping takes a length.
    std::strncpy(info.metadata.model, model, sizeof info.metadata.model);
  }

  // Replaces only the recorded pattern; the samples in the plane stay as they were mosaicked. The
  // margins test relies on this.
  void set_layout(const XTransLayout& layout) {
    for (size_t r = 0; r < 6; ++r) {
      for (size_t c = 0; c < 6; ++c) info.xtrans[r][c] = layout[r][c];
    }
  }
};

RgbImage flat(int width, int height, uint16_t level) {
  return RgbImage{width, height, kWhite,
                  std::vector<uint16_t>(size_t(width) * size_t(height) * 3, level)};
}

XTransRecord chart_record(int width, int height, std::array<int, 4> trims) {
  const RgbImage chart =
      test_support::make_chart(test_support::Chart::kColourWaves, width, height, 60000);
  return XTransRecord(test_support::mosaic_xtrans(chart, kXTransLayout), width, height, trims);
}

TEST(XTransModelGroup, FirstMatchingPrefixIgnoringCaseDecides) {
  using G = XTransModelGroup;
  // The order of the prefixes matters: X-H2S also begins with X-H2, and X100VI with X100V, yet
  // they belong to different groups, so the longer prefix has to be tried first. The plain X100
  // matches neither of its longer relatives and falls to kOther.
  const std::pair<const char*, G> cases[] = {
      {"X-H2S", G::kXH2S}, {"x-h2s", G::kXH2S},   {"X-H2", G::kXH2},     {"X100VI", G::kXH2},
      {"X100V", G::kXT3},  {"x-t3", G::kXT3},     {"X-T30 II", G::kXT3}, {"X-T20", G::kXT2},
      {"X-E3", G::kXT2},   {"X-T1", G::kXT1},     {"XQ2", G::kCompact},  {"X100", G::kOther},
      {"X-A5", G::kOther}, {"X-Pro1", G::kOther}, {"", G::kOther},
  };
  for (const auto& [model, group] : cases) {
    EXPECT_EQ(xtrans_model_group(model, std::strlen(model)), group) << model;
  }
  // A name that fills its field has no terminator; only the field is read.
  const char full[6] = {'X', '-', 'T', '3', '0', '0'};
  // Three characters give "X-T", which is too short for any group; all six give "X-T300", which
  // begins with X-T3.
  EXPECT_EQ(xtrans_model_group(full, 3), G::kOther);
  EXPECT_EQ(xtrans_model_group(full, sizeof full), G::kXT3);
}

TEST(XTransCamToXyz, BalanceScalesTheRowsByTheLargestMultiplier) {
  const XTransCamToXyz plain = xtrans_cam_to_xyz(XTransModelGroup::kXT3, 1.0f, 1.0f, 1.0f);
  const XTransCamToXyz balanced = xtrans_cam_to_xyz(XTransModelGroup::kXT3, 2.0f, 1.0f, 1.5f);
  // Each multiplier over the largest, 2.0: 2 / 2, 1 / 2 and 1.5 / 2. With three equal multipliers
  // the factors are 1, so the plain matrix serves as the unscaled base.
  const float scale[3] = {1.0f, 0.5f, 0.75f};
  for (size_t i = 0; i < 3; ++i) {
    for (size_t j = 0; j < 3; ++j) EXPECT_FLOAT_EQ(balanced[i][j], plain[i][j] * scale[i]);
  }
  // Multipliers that cannot scale leave the matrix as it is.
  const XTransCamToXyz zero = xtrans_cam_to_xyz(XTransModelGroup::kXT3, 0.0f, 0.0f, 0.0f);
  // The largest multiplier is 0 here, so dividing by it would fill the matrix with NaN.
  EXPECT_EQ(zero, plain);
}

TEST(XTransStripPlan, StripsAreWholeTileStepsAtMostOnePerProcessorPlusARemainder) {
  struct Case {
    int64_t height, cpus;
    XTransStripPlan plan;
  };
  // The numbers fit strips that start at row 3 and must begin before height - 19, in steps of 240
  // rows. For 4000 rows on eight processors, 3981 / 8 = 497 rounds down to 480, and 8 x 480 + 3 =
  // 3843 still leaves rows for a ninth strip. For 520 rows the step cannot go below 240, so starts
  // at 3, 243 and 483 give three strips. With 22 rows the first start already meets the limit of
  // 3, so there is none.
  const Case cases[] = {
      {6032, 8, {720, 9}},  // 8 x 720 + 3 < 6013: a ninth strip takes the rest
      {6032, 1, {6000, 2}}, {4000, 8, {480, 9}},
      {520, 8, {240, 3}},   {100, 8, {240, 1}},  // lower than a tile step
      {22, 8, {240, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(xtrans_strip_plan(c.height, c.cpus), c.plan) << c.height << " rows, " << c.cpus;
  }
}

TEST(XTransFilterWidths, FollowTheMethodAndTheCameraGroup) {
  using G = XTransModelGroup;
  using M = XTransMethod;
  struct Case {
    M method;
    G group;
    XTransFilterWidths widths;
    std::array<int, 3> sizes;  // colour blur, luma blur, deconvolution kernels (0: fixed 3 x 3)
  };
  // In the v3 rows the colour blur is 1.2 times the luma blur, as in 0.528 = 1.2 x 0.44, so a
  // change to a luma width moves both. The sizes place the step from 3 to 5 taps between widths
  // 0.528 and 0.55.
  const Case cases[] = {
      {M::kV3DetailPlus, G::kXT3, {0.528f, 0.44f, 0.66f}, {3, 3, 5}},
      {M::kV3DetailPlus, G::kXT1, {0.624f, 0.52f, 0.78f}, {5, 3, 5}},
      {M::kV3DetailPlus, G::kCompact, {0.48f, 0.4f, 0.6f}, {3, 3, 5}},
      {M::kV3Standard, G::kXH2, {0.5808f, 0.484f, 0.605f}, {5, 3, 5}},
      {M::kV3Standard, G::kOther, {0.6864f, 0.572f, 0.715f}, {5, 5, 5}},
      {M::kV3Smooth, G::kXT3, {0.66f, 0.55f, 0.509259f}, {5, 5, 3}},
      {M::kV3Smooth, G::kCompact, {0.6f, 0.5f, 0.462963f}, {5, 3, 3}},
      {M::kMonoDetailPlus, G::kXT2, {0, 0.44f, 0.5852f}, {0, 0, 0}},
      {M::kMono, G::kOther, {0, 0.504f, 0.5796f}, {0, 0, 0}},
      {M::kMonoSmooth, G::kCompact, {0, 0.44f, 0.407407f}, {0, 0, 0}},
      {M::kV2, G::kXT3, {0, 0, 0.792f}, {0, 0, 5}},
      {M::kV2Soft, G::kCompact, {0, 0, 0.66f}, {0, 0, 5}},
  };
  for (const Case& c : cases) {
    const XTransFilterWidths w = xtrans_filter_widths(c.method, c.group);
    const std::string what = std::to_string(int(c.method)) + "/" + std::to_string(int(c.group));
    EXPECT_NEAR(w.colour_blur, c.widths.colour_blur, 1e-5) << what;
    EXPECT_NEAR(w.luma_blur, c.widths.luma_blur, 1e-5) << what;
    EXPECT_NEAR(w.deconvolution, c.widths.deconvolution, 1e-5) << what;
    const float widths[3] = {w.colour_blur, w.luma_blur, w.deconvolution};
    for (size_t i = 0; i < 3; ++i) {
      // The mono rows check no size at all, and the V2 rows only the deconvolution kernel, since
      // their two blur widths are 0.
      if (c.sizes[i] == 0) continue;
      EXPECT_EQ(xtrans_kernel_size(widths[i]), c.sizes[i]) << what << " " << i;
    }
  }
}

TEST(XTransGaussianKernel, IsNormalisedAndMatchesTheThreeByThreeWeights) {
  const std::vector<float> k = xtrans_gaussian_kernel(0.44, 3);
  // Entries 0, 1 and 4 are a corner, an edge and the centre. Four corners, four edges and the
  // centre add up to 1: 0.01724 + 0.22812 + 0.75464.
  EXPECT_NEAR(k[0], 0.004310f, 1e-6);
  EXPECT_NEAR(k[1], 0.057031f, 1e-6);
  EXPECT_NEAR(k[4], 0.754637f, 1e-6);
  const std::vector<float> wide = xtrans_gaussian_kernel(0.792, 5);
  double sum = 0;
  for (float w : wide) sum += w;
  EXPECT_NEAR(sum, 1.0, 1e-6);
  // Opposite corners, and then the middle of the top row against the middle of the left column,
  // must be the same float, not merely close: the kernel is symmetric both ways.
  EXPECT_EQ(wide[0], wide[24]);
  EXPECT_EQ(wide[2], wide[10]);
}

// Every method keeps a flat field flat, up to the edges of the output, at any image height
// from one strip to several and at any trims.
TEST(XTransDemosaic, FlatFieldStaysFlatEverywhere) {
  constexpr uint16_t kLevel = 23000;
  struct Size {
    int width, height;
    std::array<int, 4> trims;
  };
  // 30 rows fit in one strip, while 520 rows need three on eight processors. The trims of the
  // second size are not multiples of 6, so its output starts in the middle of the pattern.
  const Size sizes[] = {{40, 30, {0, 0, 0, 0}}, {270, 520, {5, 2, 9, 3}}};
  for (const Size& size : sizes) {
    for (XTransMethod method : kMethods) {
      XTransRecord record(
          test_support::mosaic_xtrans(flat(size.width, size.height, kLevel), kXTransLayout),
          size.width, size.height, size.trims);
      ASSERT_EQ(demosaic_xtrans(&record.info, method), kStatusSuccess);
      int worst = 0;
      // The largest deviation over the whole output, borders included, so one bad edge pixel is
      // enough to fail.
      for (uint16_t v : record.out) worst = std::max(worst, std::abs(int(v) - kLevel));
      EXPECT_LE(worst, 2) << int(method) << " at " << size.width << "x" << size.height;
    }
  }
}

// The strips, bands and filters cut the work by processor count; the bytes must not show it.
TEST(XTransDemosaic, SameBytesOnOneAndEightProcessors) {
  for (XTransMethod method : kMethods) {
    // Two records with the same content, so the second run cannot start from anything the first
    // one left behind.
    XTransRecord one = chart_record(300, 520, {3, 4, 2, 5});
    XTransRecord eight = chart_record(300, 520, {3, 4, 2, 5});
    {
      dispatch::ScopedCpuCount cpus(1);
      ASSERT_EQ(demosaic_xtrans(&one.info, method), kStatusSuccess);
    }
    {
      dispatch::ScopedCpuCount cpus(8);
      ASSERT_EQ(demosaic_xtrans(&eight.info, method), kStatusSuccess);
    }
    EXPECT_TRUE(one.out == eight.out) << int(method);
    // Checking one of the outputs is enough, because the comparison above ties the other to it.
    if (is_mono(method)) {
      for (size_t i = 0; i < one.out.size(); i += 3) {
        ASSERT_TRUE(one.out[i] == one.out[i + 1] && one.out[i + 1] == one.out[i + 2]) << i;
      }
    }
  }
}

// The interpolation recovers a smooth colour chart far better than neighbour averages could.
TEST(XTransDemosaic, RecoversASmoothChart) {
  constexpr int kChartSide = 300;
  const RgbImage chart =
      test_support::make_chart(test_support::Chart::kColourWaves, kChartSide, kChartSide, 60000);
  for (XTransMethod method : {XTransMethod::kV3DetailPlus, XTransMethod::kV2}) {
    XTransRecord record(test_support::mosaic_xtrans(chart, kXTransLayout), kChartSide, kChartSide,
                        {0, 0, 0, 0});
    ASSERT_EQ(demosaic_xtrans(&record.info, method), kStatusSuccess);
    const RgbImage out{kChartSide, kChartSide, kWhite, record.out};
    RgbImage truth = chart;
    // The chart was drawn to 60000 but the record's white is 65535. Only the stated maximum
    // changes, not the samples, so both images are measured against the same full scale.
    truth.max_value = kWhite;
    // 40 dB means a root mean square error of 1% of full scale, about 655 of 65535.
    EXPECT_GT(test_support::colour_psnr(truth, out, 8), 40.0) << int(method);
  }
}

// The margins place the pattern: the same sensor read with its pattern shifted by the margins
// develops to the same image.
TEST(XTransDemosaic, MarginsAlignThePattern) {
  XTransRecord plain = chart_record(60, 48, {0, 0, 0, 0});
  XTransRecord shifted = chart_record(60, 48, {0, 0, 0, 0});
  XTransLayout moved{};
  for (size_t r = 0; r < 6; ++r) {
    // Entry (0, 0) moves to (1, 2), so reading the moved pattern at row + 1 and column + 2 gives
    // back the original colours.
    for (size_t c = 0; c < 6; ++c) moved[(r + 1) % 6][(c + 2) % 6] = kXTransLayout[r][c];
  }
  shifted.set_layout(moved);
  shifted.info.geometry.top_margin = 7;  // 1 modulo 6
  // This is 2 modulo 6. The % operator leaves -4 negative in C++, so the margin has to be wrapped
  // into 0 to 5 before it can index the pattern.
  shifted.info.geometry.left_margin = -4;
  ASSERT_EQ(demosaic_xtrans(&plain.info, XTransMethod::kV3DetailPlus), kStatusSuccess);
  ASSERT_EQ(demosaic_xtrans(&shifted.info, XTransMethod::kV3DetailPlus), kStatusSuccess);
  EXPECT_TRUE(plain.out == shifted.out);
}

TEST(XTransDemosaic, UnusablePatternsAndSizesAreRefusedWithoutWriting) {
  struct Case {
    const char* what;
    int width, height;
    // Spoils one property of an otherwise usable record. The size cases leave the record alone, as
    // their width or height is the fault.
    void (*prepare)(XTransRecord&);
  };
  const Case cases[] = {
      {"colour beyond blue", 40, 40, [](XTransRecord& r) { r.info.xtrans[2][3] = 3; }},
      {"negative colour", 40, 40, [](XTransRecord& r) { r.info.xtrans[0][0] = -1; }},
      {"greens off the lattice", 40, 40,
       [](XTransRecord& r) { std::swap(r.info.xtrans[0][0], r.info.xtrans[0][1]); }},
      {"all green", 40, 40,
       [](XTransRecord& r) { std::memset(r.info.xtrans, 1, sizeof r.info.xtrans); }},
      {"no isolated green", 40, 40,
       [](XTransRecord& r) {
         for (auto& row : r.info.xtrans) {
           // Each row becomes 0 1 1 0 1 1, so the greens form columns two wide and each has green
           // neighbours; blue is missing as well.
           for (int c = 0; c < 6; ++c) row[c] = c % 3 == 0 ? 0 : 1;
         }
       }},
      {"lower than a tile reaches", 40, 22, [](XTransRecord&) {}},
      {"narrower than a tile reaches", 22, 40, [](XTransRecord&) {}},
      {"plane short", 40, 40, [](XTransRecord& r) { r.info.cfa_pix_size -= 2; }},
  };
  for (const Case& c : cases) {
    XTransRecord record(std::vector<uint16_t>(size_t(c.width) * size_t(c.height), 1000), c.width,
                        c.height, {1, 1, 1, 1});
    c.prepare(record);
    EXPECT_EQ(demosaic_xtrans(&record.info, XTransMethod::kV3DetailPlus), kStatusUnusableInput)
        << c.what;
    // A refusal has to come before the first write, so the checks cannot be left to the strips as
    // they run.
    EXPECT_TRUE(record.untouched()) << c.what;
  }
}

// The dispatcher runs the driver of the code; codes without an X-Trans case run Detail+.
TEST(XTransDemosaic, DispatcherRunsTheMethodOfTheCode) {
  XTransRecord direct = chart_record(60, 48, {2, 2, 2, 2});
  ASSERT_EQ(demosaic_xtrans(&direct.info, XTransMethod::kV3DetailPlus), kStatusSuccess);
  // The code asked for is still what demosaicType reports, even when Detail+ runs in its place.
  for (int code : {0, 300, 330, 520}) {
    XTransRecord record = chart_record(60, 48, {2, 2, 2, 2});
    ASSERT_EQ(demosaic_dispatch(&record.info, code), kStatusSuccess) << code;
    EXPECT_EQ(record.info.demosaicType, code);
    EXPECT_TRUE(record.out == direct.out) << code;
  }
  XTransRecord soft = chart_record(60, 48, {2, 2, 2, 2});
  XTransRecord soft_direct = chart_record(60, 48, {2, 2, 2, 2});
  ASSERT_EQ(demosaic_dispatch(&soft.info, 210), kStatusSuccess);
  ASSERT_EQ(demosaic_xtrans(&soft_direct.info, XTransMethod::kV2Soft), kStatusSuccess);
  EXPECT_TRUE(soft.out == soft_direct.out);
  // Without this the match above would prove little: it shows that 210 did not fall back to
  // Detail+ and that the chart tells the two methods apart.
  EXPECT_FALSE(soft.out == direct.out);
}

}  // namespace
