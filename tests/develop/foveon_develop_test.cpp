// The Foveon develop path: its band kernels and plane filters on small cases, and the colour
// and monochrome paths on kit-like planes (grey output for monochrome, the same bytes on one and
// eight processors, refused zero gains).
#include <gtest/gtest.h>

#include <cmath>
#include <span>
#include <vector>

#include "develop/foveon/foveon_band_kernels.h"
#include "develop/foveon/foveon_develop_rules.h"
#include "develop/foveon/foveon_interpolation.h"
#include "develop/foveon/foveon_plane_filters.h"
#include "platform/dispatch/cpu_count.h"
#include "rawdecoder/record/image_info.h"

namespace {

// The offset is added before the scale. With offset 0 a sum of 0 stays 0; with -3 the sums 0 and 2
// fall below zero and are raised to the floor, which is then doubled, while 6000 gives (6000 - 3)
// * 2 = 11994.
TEST(FoveonBandKernels, SumFloorsOnlyWithAnOffset) {
  const std::vector<uint16_t> p0 = {0, 1, 1000}, p1 = {0, 1, 2000}, p2 = {0, 0, 3000};
  std::vector<float> out(3);
  foveon_sum_planes(p0.data(), p1.data(), p2.data(), out.data(), 3, 0.0f, 0.5f);
  EXPECT_EQ(out, (std::vector<float>{0.0f, 1.0f, 3000.0f}));
  foveon_sum_planes(p0.data(), p1.data(), p2.data(), out.data(), 3, -3.0f, 2.0f);
  EXPECT_EQ(out, (std::vector<float>{kFoveonFloor * 2, kFoveonFloor * 2, 11994.0f}));
}

// The weights are all 1, so the unblended sums are 300 and 3000. Full blend ignores them and
// returns the reference; in the second call the first pixel becomes 150 + 25 = 175 and the
// brighter one keeps its sum.
TEST(FoveonBandKernels, LumaMixTakesTheReferenceAtFullBlendAndInShadows) {
  const std::vector<float> a = {100, 1000}, b = {100, 1000}, c = {100, 1000}, r = {50, 900};
  std::vector<float> out(2);
  foveon_luma_mix(a.data(), b.data(), c.data(), r.data(), out.data(), 2, 1, 1, 1, 0, 1.0f);
  EXPECT_EQ(out, r);
  // No blend; a shadow threshold of 100 pulls the first pixel halfway to its reference.
  foveon_luma_mix(a.data(), b.data(), c.data(), r.data(), out.data(), 2, 1, 1, 1, 100, 0.0f);
  EXPECT_FLOAT_EQ(out[0], 0.5f * 300 + 0.5f * 50);
  EXPECT_FLOAT_EQ(out[1], 3000.0f);
}

// A neutral pixel encodes to A = 0.5, B = 0.2 and decodes back to its luminance.
TEST(FoveonBandKernels, NeutralRoundTrip) {
  const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  const float white[3] = {1, 1, 1};
  std::vector<float> p0 = {30000}, p1 = {30000}, p2 = {30000};
  // Encoding overwrites the first and third planes with A and B. Luminance is not recovered from
  // them, so decoding needs it as a separate input and writes the two colour planes back in place.
  foveon_opponent_encode(p0.data(), p1.data(), p2.data(), 1, identity, 0.0f, white, 1.0f);
  EXPECT_FLOAT_EQ(p0[0], 0.5f);
  EXPECT_FLOAT_EQ(p2[0], 0.2f);
  const std::vector<float> luminance = {30000};
  foveon_opponent_decode(p0.data(), luminance.data(), p2.data(), 1);
  EXPECT_NEAR(p0[0], 30000, 3);
  EXPECT_NEAR(p2[0], 30000, 3);
}

// Decoding a chroma far outside the range gives 0, not NaN, where the power's base is negative.
TEST(FoveonBandKernels, NegativeBeforeThePowerGivesZero) {
  // A negative base with a fractional exponent gives NaN, which compares unequal to everything, so
  // these equality checks would catch it.
  std::vector<float> a = {-5.0f}, b = {5.0f};
  const std::vector<float> luminance = {100};
  foveon_opponent_decode(a.data(), luminance.data(), b.data(), 1);
  EXPECT_EQ(a[0], 0.0f);
  EXPECT_EQ(b[0], 0.0f);
}

// The centre of the first layer stands among neighbours of 2000. With a margin of 1000, 3001 is
// replaced and 3000 is kept, so the comparison is strict; level 7 turns the hot test off and even
// 9000 stays. The output starts at 0, so a kept value also proves that the sample was copied.
TEST(FoveonPlaneFilters, HotDeadReplacesOnlyPastTheMargin) {
  _QVImageInfo info{};
  for (uint16_t& s : info.sigma.foveon_full_sat) s = 10000;  // level 6: margin 1000
  constexpr uint64_t kW = 5, kH = 5;
  struct Case {
    int32_t hot_level;
    uint16_t centre, expected;
  };
  for (const Case c : {Case{6, 3001, 2000}, Case{6, 3000, 3000}, Case{7, 9000, 9000}}) {
    std::vector<uint16_t> src(3 * kW * kH, 2000), dst(3 * kW * kH);
    src[2 * kW + 2] = c.centre;
    const uint16_t* s[3] = {src.data(), src.data() + kW * kH, src.data() + 2 * kW * kH};
    uint16_t* d[3] = {dst.data(), dst.data() + kW * kH, dst.data() + 2 * kW * kH};
    foveon_hot_dead_filter(&info, s, d, kW, kH, c.hot_level, 6);
    EXPECT_EQ(dst[2 * kW + 2], c.expected) << c.centre;
  }
}

TEST(FoveonPlaneFilters, MedianAndBinomialOnAFlatPlane) {
  constexpr uint64_t kW = 4, kH = 3;
  std::vector<uint16_t> median(kW * kH, 80), binomial(kW * kH, 80);
  median3x3_u16_inplace(median.data(), kW, kH);
  EXPECT_EQ(median, std::vector<uint16_t>(kW * kH, 80));
  binomial3x3_u16_inplace(binomial.data(), kW, kH);
  // Neighbours outside the plane add nothing and the divisor stays 16, so borders darken: the
  // corner has weights 4 + 2 + 2 + 1 = 9 and gives 45, the top edge has 12 and gives 60. The 8
  // added before the division rounds to nearest.
  EXPECT_EQ(binomial[0], (9 * 80 + 8) / 16);
  EXPECT_EQ(binomial[1], (12 * 80 + 8) / 16);
  EXPECT_EQ(binomial[kW + 1], 80);
  EXPECT_EQ(binomial[kW + 3], 80);  // the last column keeps its value
}

// Planes of W x H with structure in each layer, held by a record as a load leaves them.
struct FoveonPlanesRecord {
  static constexpr uint64_t kW = 48, kH = 40;
  std::vector<uint16_t> planes = std::vector<uint16_t>(3 * kW * kH);
  std::vector<float> matrix = {0.5f, 0.3f, 0.2f, 0.2f, 0.7f, 0.1f, 0.05f, 0.15f, 0.8f};
  // Holds raw pointers into the two vectors above, so the record has to stay alive and in place
  // for the whole call; a copy would still refer to the original's samples.
  _QVImageInfo info{};
  explicit FoveonPlanesRecord(const char* model = "dp2 Quattro") {
    // The multiplier 7 + k gives each layer its own pattern, and the column term adds a ramp. The
    // largest possible value is 2000 + 8999 + 47 * 40 = 12879, which fits 16 bits and stays below
    // the saturation of 16000 set further down.
    for (uint64_t k = 0; k < 3; ++k)
      for (uint64_t i = 0; i < kW * kH; ++i)
        planes[k * kW * kH + i] = uint16_t(2000 + (i * (7 + k) * 131) % 9000 + (i % kW) * 40);
    copy_text(info.metadata.model, model);
    info.geometry.width = info.geometry.raw_width = int32_t(kW);
    info.geometry.height = info.geometry.raw_height = int32_t(kH);
    info.cfa_pix = planes.data();
    info.cfa_pix_size = planes.size() * 2;
    info.sigma.foveon_cam_to_XYZ = matrix.data();
    info.sigma.sigma_dp_base_gain = 1.0f;
    info.metadata.iso_speed[0] = 400;
    for (uint16_t& s : info.sigma.foveon_full_sat) s = 16000;
  }
};

// Builds a new record for every call, so a path that alters its input planes cannot influence the
// next run. Path 0 is colour, 1 the second monochrome version and any other number the first; the
// white balance gains reach the colour path alone.
std::vector<uint16_t> develop(int path, const FoveonNoiseArguments& args, const char* model) {
  FoveonPlanesRecord r(model);
  std::vector<uint16_t> out(3 * FoveonPlanesRecord::kW * FoveonPlanesRecord::kH);
  const float wb[3] = {2.0f, 1.0f, 1.5f};
  const int status =
      path == 0   ? foveon_interpolate_color(&r.info, out.data(), r.matrix.data(), args, wb)
      : path == 1 ? foveon_interpolate_mono_v2(&r.info, out.data(), r.matrix.data(), args)
                  : foveon_interpolate_mono_v1(&r.info, out.data(), r.matrix.data(), args);
  EXPECT_EQ(status, 0);
  return out;
}

// The path number is the one develop() takes. The name becomes part of the test's name, so it must
// be unique within the suite and made of letters, digits or underscores.
struct PathCase {
  const char* name;
  int path;
  FoveonNoiseArguments args;
  const char* model;
};

class FoveonPaths : public ::testing::TestWithParam<PathCase> {};

TEST_P(FoveonPaths, SameBytesOnOneAndEightProcessors) {
  const PathCase& c = GetParam();
  std::vector<uint16_t> one, eight;
  {
    // The braces end the lifetime of this processor count before the next one is set.
    const dispatch::ScopedCpuCount cpus(1);
    one = develop(c.path, c.args, c.model);
  }
  {
    const dispatch::ScopedCpuCount cpus(8);
    eight = develop(c.path, c.args, c.model);
  }
  EXPECT_EQ(one, eight);
  // Equal channels are promised for monochrome output only, so the colour path stops after the
  // byte comparison.
  if (c.path == 0) return;
  for (size_t i = 0; i < one.size(); i += 3) {
    ASSERT_EQ(one[i], one[i + 1]) << i;
    ASSERT_EQ(one[i], one[i + 2]) << i;
  }
  // An all-black picture would pass both the byte and the grey checks; a pixel well inside the
  // image, at row 20 and column 20, has to be non-zero.
  EXPECT_GT(one[3 * (FoveonPlanesRecord::kW * 20 + 20)], 0);
}

// Switches on early noise reduction, hot and dead sample repair and the pattern filter together,
// so the cases using it also compare these steps between processor counts. Cases with empty braces
// run on the default arguments.
FoveonNoiseArguments cleaning() {
  FoveonNoiseArguments a;
  a.early_strength = 10;
  a.hot_dead_enabled = true;
  a.hot_threshold = 3;
  a.dead_threshold = 9;
  a.pattern_filter = true;
  return a;
}

// Each of the three paths runs once with default arguments and once with the cleaning steps, under
// different camera model names because the model text is part of the record.
INSTANTIATE_TEST_SUITE_P(Paths, FoveonPaths,
                         ::testing::Values(PathCase{"Colour", 0, {}, "dp2 Quattro"},
                                           PathCase{"ColourOlderCleaned", 0, cleaning(), "SD9"},
                                           PathCase{"MonoV2", 1, {}, "dp2 Quattro"},
                                           PathCase{"MonoV2Cleaned", 1, cleaning(), "SD14"},
                                           PathCase{"MonoV1", 2, {}, "SD10"},
                                           PathCase{"MonoV1Cleaned", 2, cleaning(), "SD14"}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// Gains of zero, with none from the camera to fall back on, are refused.
TEST(FoveonPaths, ZeroGainsAreRefused) {
  FoveonPlanesRecord r;
  std::vector<uint16_t> out(3 * FoveonPlanesRecord::kW * FoveonPlanesRecord::kH, 7);
  // One zero gain is enough for refusal. The record is zero-initialised and its constructor sets
  // no camera gains; the 7 left in the output shows that its first sample was not written.
  const float wb[3] = {0, 1, 1};
  EXPECT_EQ(foveon_interpolate_color(&r.info, out.data(), r.matrix.data(), {}, wb), -1);
  EXPECT_EQ(out[0], 7);
}

// A Gaussian side is odd, so the kernel has a centre sample. The luma expectations are written as
// their formulas: the blend is 0.05 squared plus 0.1, or 0.1025, at ISO 250, and the sigmas are
// 0.2 + 0.2 = 0.4 and 0.5 + 0.45 = 0.95.
TEST(FoveonDevelopRules, GaussianSideAndTables) {
  EXPECT_EQ(foveon_gaussian_side(0.1f), 3u);
  EXPECT_EQ(foveon_gaussian_side(1.0f), 5u);  // ceil(3.03) = 4, even, plus one
  EXPECT_EQ(foveon_gaussian_side(1.5f), 7u);  // ceil(4.55) = 5, made 6, plus one
  EXPECT_FLOAT_EQ(foveon_luma_blend(250, 0.05f), 0.05f * 0.05f + 0.1f);
  EXPECT_FLOAT_EQ(foveon_luma_blend(6400, 0.0f), 0.75f);
  EXPECT_FLOAT_EQ(foveon_luma_sigma(7000, 10, false), 10.0f / 50 + 0.2f);
  EXPECT_FLOAT_EQ(foveon_luma_sigma(400, 10, true), 10.0f / 20 + 0.45f);
  // A model name with a suffix still counts as the older generation, while SD15 must not be taken
  // for one merely because it shares the SD1 prefix with the SD10 and SD14 names used above.
  EXPECT_TRUE(foveon_older_generation("SD9X"));
  EXPECT_FALSE(foveon_older_generation("SD15"));
}

}  // namespace
