/*
 * Compares the application's own evaluation of matrix/TRC and Lab chains with Little CMS's
 * unoptimised floating-point result for the same profiles. The fixture makes the profiles,
 * realises a two-profile plan into a fast transform, builds the reference beside it in the same
 * context, and reports the worst difference in 16-bit codes. Further tests pin down which chains
 * must stay with Little CMS, the tables behind the fast path, and that thread count and vector
 * width leave the output unchanged. Checking that the fast path was really taken comes before
 * comparing, since otherwise Little CMS would only be compared with itself.
 */
#include "color/matrix_shaper_transform.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "color/application_profiles.h"
#include "color/icc_builders.h"
#include "color/lab_shaper_transform.h"
#include "color/matrix_shaper_parts.h"
#include "color/stage_profiles.h"
#include "color/transform_plan.h"
#include "platform/dispatch/cpu_count.h"
#include "platform/dispatch/parallel_bands.h"
#include "platform/dispatch/vector_isa.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

// A profile with the name used for it in failure messages.
struct NamedProfile {
  std::string name;
  IccProfileHandle profile;
};

// Random pixels, then every corner of the cube and a grey ramp.
std::vector<uint16_t> test_pixels(size_t random_count) {
  // The fixed seed gives the same pixels on every run. The result holds random_count + 24 pixels:
  // 8 corners and 16 greys follow the random ones, which matters to callers that need an exact
  // size.
  std::mt19937 random(25);
  std::uniform_int_distribution<int> code(0, 65535);
  std::vector<uint16_t> pixels;
  for (size_t i = 0; i < random_count * 3; ++i)
    pixels.push_back(static_cast<uint16_t>(code(random)));
  // Bit c of the corner number switches channel c fully on: corner 5, binary 101, gives 65535, 0,
  // 65535.
  for (int corner = 0; corner < 8; ++corner)
    for (int c = 0; c < 3; ++c) pixels.push_back((corner >> c) & 1 ? 65535 : 0);
  // The step 4369 is 65535 / 15, so the ramp ends exactly on white. v is an int because a 16-bit
  // counter would wrap and not end the loop.
  for (int v = 0; v <= 65535; v += 4369) pixels.insert(pixels.end(), 3, static_cast<uint16_t>(v));
  return pixels;
}

// A 1024-entry power curve squeezed into the range from black to 1. With black = 0.04 the first
// entry is 2621 and the last is still 65535.
CurveRecord record(double black, double gamma) {
  CurveRecord curve;
  for (int k = 0; k < 1024; ++k) {
    const double v = black + (1 - black) * std::pow(k / 1023.0, gamma);
    // Adding 0.5 rounds to nearest. The largest value, 65535.5, is cut to 65535 and still fits 16
    // bits.
    curve.entries.push_back(static_cast<uint16_t>(65535 * v + 0.5));
  }
  return curve;
}

constexpr cmsCIEXYZ kRedColorant = {0.4361, 0.2225, 0.0139};
constexpr cmsCIEXYZ kGreenColorant = {0.3851, 0.7169, 0.0971};
constexpr cmsCIEXYZ kBlueColorant = {0.1431, 0.0606, 0.7141};
constexpr cmsCIEXYZ kD50MediaWhite = {0.9642, 1.0, 0.8249};

// An input profile whose curves are tables, lifted off black by `black`.
IccProfileHandle tabulated_profile(double black) {
  // The same record serves all three channels, so a neutral input stays neutral whatever black is.
  const CurveRecord curve = record(black, 2.2);
  IccProfileHandle profile;
  create_generic_input_profile_with_curves(&profile, "Tabulated", nullptr, &curve, &curve, &curve,
                                           kRedColorant, kGreenColorant, kBlueColorant,
                                           kD50MediaWhite, {0, 0, 0});
  return profile;
}

// A display profile whose parametric curve starts at 0.04 instead of black.
IccProfileHandle lifted_parametric_profile() {
  // Y = (aX + b)^g + e above d, cX + f below.
  const double parameters[7] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045, 0.04, 0.04};
  // Type 5 takes its parameters in the order g, a, b, c, d, e, f. With both offsets at 0.04 the
  // curve gives 0.04 at input 0 and 1.04 at input 1, so it also passes above 1.
  LcmsToneCurveHandle curve(cmsBuildParametricToneCurve(nullptr, 5, parameters));
  IccProfileHandle profile;
  createRgbProfile(&profile, "Lifted", {0.3127, 0.3290, 1.0},
                     {{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}}, curve.get(), 0);
  return profile;
}

// Holds the context that transforms and references are made in, and the helpers that compare the
// two.
class MatrixShaperTransformTest : public ::testing::Test {
 protected:
  MatrixShaperTransformTest() : context_(cmsCreateContext(nullptr, nullptr)) {}

  // Every profile the application writes (a camera unlike sRGB behind the raw input
  // profiles) and the ones it builds in memory.
  std::vector<NamedProfile> application_profiles() const {
    test_support::ScratchDir dir;
    // Each group of three adds up to 1, for example 1.72 - 0.61 - 0.11, so equal channels stay
    // equal while the colours move a good deal.
    const ColorMatrix3 camera_to_srgb = {1.72, -0.61, -0.11, -0.21, 1.52, -0.31, 0.04, -0.52, 1.48};
    EXPECT_TRUE(writeApplicationProfiles(dir.path()));
    EXPECT_TRUE(writeRawInputProfiles(dir.path(), camera_to_srgb));
    std::vector<NamedProfile> profiles;
    for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
      if (entry.path().extension() != ".icc") continue;
      profiles.push_back(
          {entry.path().stem().string(), icc_profile_create_from_file(entry.path())});
      // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
      // returns a value.
      EXPECT_NE(profiles.back().profile, nullptr) << entry.path();
    }
    // Guards the tests that loop over this list: if nothing had been written, they would have few
    // pairs left and could pass without covering the application's profiles. The number has to
    // follow when the set of written profiles changes.
    EXPECT_EQ(profiles.size(), 20u);
    profiles.push_back({"built-in sRGB", icc_profile_create_srgb()});
    // One handle serves for all the builders. It is moved into the list after each call, so the
    // next builder fills it anew. With the built-in sRGB profile, the five entries added in memory
    // bring the list to 25.
    IccProfileHandle p;
    create_internal_rgb_profile_gamma(&p, 0, 1.0f);
    profiles.push_back({"internal linear", std::move(p)});
    create_prophoto_gamma_profile(&p, 1, 1.8f);
    profiles.push_back({"RIMM gamma 1.8", std::move(p)});
    create_prophoto_gamma_profile(&p, 1, 1.0f);
    profiles.push_back({"RIMM linear", std::move(p)});
    create_identity_linear_profile(&p, 1, 1.0f);
    profiles.push_back({"identity linear", std::move(p)});
    return profiles;
  }

  // Turns two profiles into a plan of two steps with a common intent and compensation, and
  // realises it in the fixture's context. A failure is recorded here and the handle returned as it
  // is, so callers check it before use or let the test fail.
  ColorTransformHandle realise(const IccProfile* from, const IccProfile* to, uint32_t intent,
                               bool compensate, uint32_t input_format = TYPE_RGB_16,
                               uint32_t output_format = TYPE_RGB_16) const {
    TransformPlan plan;
    plan.inputFormat = input_format;
    plan.outputFormat = output_format;
    for (const IccProfile* profile : {from, to}) {
      TransformStep step;
      // The step keeps a reference of its own and the caller's pointer is only borrowed. The same
      // profile may therefore be passed for both ends.
      step.profile = icc_profile_retain(profile);
      step.intent = intent;
      step.blackPointCompensation = compensate;
      plan.steps.push_back(std::move(step));
    }
    ColorTransformHandle transform;
    EXPECT_EQ(realiseTransformPlan(plan, context_.get(), &transform), kColorTransformOK);
    return transform;
  }

  // Little CMS's floating-point evaluation of the chain, without lookup tables.
  LcmsTransformHandle reference(const IccProfile* from, const IccProfile* to, uint32_t intent,
                                bool compensate, uint32_t input_format,
                                uint32_t output_format) const {
    // These two handles close when the function returns. Little CMS allows this once the transform
    // has been created, as the transform no longer needs them.
    LcmsProfileHandle in = icc_profile_open(from, context_.get());
    LcmsProfileHandle out = icc_profile_open(to, context_.get());
    cmsHPROFILE chain[2] = {in.get(), out.get()};
    cmsBool bpc[2] = {compensate, compensate};
    cmsUInt32Number intents[2] = {intent, intent};
    // Full adaptation to the viewing white. Little CMS uses this state for absolute colorimetric
    // only.
    cmsFloat64Number adaptation[2] = {1, 1};
    // NOOPTIMIZE keeps Little CMS from folding the chain into precalculated tables, whose
    // interpolation errors would count against the transform under test. NOCACHE turns off the
    // reuse of the last pixel's result. No gamut profile is given.
    return LcmsTransformHandle(cmsCreateExtendedTransform(
        context_.get(), 2, chain, bpc, intents, adaptation, nullptr, 0, input_format, output_format,
        cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE));
  }

  // The largest difference, in 16-bit codes, from Little CMS's floating-point evaluation.
  int worst_difference(const IccProfile* from, const IccProfile* to, uint32_t intent,
                       bool compensate, const std::vector<uint16_t>& pixels) const {
    const ColorTransformHandle fast = realise(from, to, intent, compensate);
    // Both failure exits return 65535, the largest difference there can be, so a caller's upper
    // limit fails as well and a chain that was not compared cannot look like a match.
    if (!fast || !fast->evaluatedAsMatrixShaper()) {
      ADD_FAILURE() << "not evaluated as matrix/TRC";
      return 65535;
    }
    const LcmsTransformHandle exact =
        reference(from, to, intent, compensate, TYPE_RGB_FLT, TYPE_RGB_FLT);
    if (exact == nullptr) {
      ADD_FAILURE() << "no reference transform";
      return 65535;
    }
    const size_t count = pixels.size() / 3;
    std::vector<float> in_float(pixels.size()), out_float(pixels.size());
    for (size_t i = 0; i < pixels.size(); ++i)
      in_float[i] = static_cast<float>(pixels[i]) / 65535.0f;
    // The size argument counts pixels, not samples, hence count rather than the length of the
    // vector.
    cmsDoTransform(exact.get(), in_float.data(), out_float.data(),
                   static_cast<cmsUInt32Number>(count));
    std::vector<uint16_t> converted(pixels.size());
    // The pixels go through as one row: strides are in bytes, two for each sample, with a height
    // of 1.
    fast->convert(pixels.data(), pixels.size() * 2, converted.data(), pixels.size() * 2,
                  static_cast<uint32_t>(count), 1);
    int worst = 0;
    for (size_t i = 0; i < pixels.size(); ++i) {
      // The floating-point chain may leave the range 0 to 1 for colours outside the output gamut,
      // while 16-bit codes stop at its ends. Clamping first compares like with like.
      const double expected = std::clamp(double{out_float[i]} * 65535.0, 0.0, 65535.0);
      // The difference is rounded before it is compared, so a limit of 2 codes lets through
      // anything below 2.5.
      worst = std::max(worst, static_cast<int>(std::lround(std::abs(converted[i] - expected))));
    }
    return worst;
  }

  // Must outlive what is made in it. Transforms and open profiles are locals of the test bodies or
  // helpers, so they are gone before the fixture is destroyed.
  LcmsContextHandle context_;
};

// Every pair of the application's profiles, with the intent they carry (perceptual, which
// Little CMS compensates by force for v4 profiles) and relative colorimetric uncompensated;
// their blacks are all zero, so the other intents and compensation choices give the same.
TEST_F(MatrixShaperTransformTest, AgreesWithLittleCmsOnEveryPairOfTheApplicationsProfiles) {
  // 25 profiles paired with one another, themselves included, under two settings make 1250
  // comparisons. This is why the pixel count is kept lower here than in the next test.
  const std::vector<NamedProfile> profiles = application_profiles();
  const std::vector<uint16_t> pixels = test_pixels(1500);
  struct Intent {
    uint32_t intent;
    bool compensate;
  };
  const Intent intents[] = {{INTENT_PERCEPTUAL, true}, {INTENT_RELATIVE_COLORIMETRIC, false}};
  for (const NamedProfile& from : profiles) {
    for (const NamedProfile& to : profiles) {
      for (const Intent& intent : intents) {
        EXPECT_LE(worst_difference(from.profile.get(), to.profile.get(), intent.intent,
                                   intent.compensate, pixels),
                  2)
            << from.name << " to " << to.name << ", intent " << intent.intent
            << (intent.compensate ? " with" : " without") << " compensation";
      }
    }
  }
}

// Blacks above zero on either side (so compensation moves colours), input curves that are
// tables, and the saturation intent.
TEST_F(MatrixShaperTransformTest, AgreesWithLittleCmsOnLiftedBlacksAndTabulatedInputs) {
  const std::vector<uint16_t> pixels = test_pixels(20000);
  const IccProfileHandle lifted_table = tabulated_profile(0.04);
  const IccProfileHandle table = tabulated_profile(0.0);
  const IccProfileHandle lifted = lifted_parametric_profile();
  IccProfileHandle wide;
  create_prophoto_gamma_profile(&wide, 1, 1.0f);
  const IccProfileHandle srgb = icc_profile_create_srgb();
  // The pairs put the lifted black at the output, at the input and at both ends, and one pair uses
  // a table that starts at zero.
  const IccProfile* pairs[][2] = {{wide.get(), lifted.get()},         {srgb.get(), lifted.get()},
                                  {lifted_table.get(), srgb.get()},   {table.get(), wide.get()},
                                  {lifted_table.get(), lifted.get()}, {lifted.get(), wide.get()}};
  for (const auto& pair : pairs) {
    // All six combinations of intent and compensation run for each pair, because with these blacks
    // the results need not agree between them.
    for (uint32_t intent : {INTENT_PERCEPTUAL, INTENT_RELATIVE_COLORIMETRIC, INTENT_SATURATION}) {
      for (bool compensate : {false, true}) {
        EXPECT_LE(worst_difference(pair[0], pair[1], intent, compensate, pixels), 2)
            << "pair " << (&pair - pairs) << ", intent " << intent << ", compensation "
            << compensate;
      }
    }
  }
}

// Channels of an output profile with curves of their own each get their own inverse; channels
// sharing a curve share one.
TEST_F(MatrixShaperTransformTest, OutputChannelsWithCurvesOfTheirOwnKeepThem) {
  const std::vector<uint16_t> pixels = test_pixels(5000);
  const cmsCIExyY white = {0.3127, 0.3290, 1.0};
  const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}};
  IccProfileHandle wide;
  create_prophoto_gamma_profile(&wide, 1, 1.0f);
  // Steeper than 2.2, an inverse near black is left to Little CMS.
  const std::array<double, 3> gamma_sets[] = {{1.8, 2.2, 1.0}, {2.2, 1.0, 2.2}, {2.0, 2.0, 2.0}};
  // The sets have three different curves, equal curves on the outer channels only, and one curve
  // throughout. The middle set catches sharing that is judged by comparing neighbouring channels
  // alone.
  for (const std::array<double, 3>& gammas : gamma_sets) {
    LcmsToneCurveHandle curves[3];
    for (int c = 0; c < 3; ++c) curves[c].reset(cmsBuildGamma(context_.get(), gammas[c]));
    cmsToneCurve* trc[3] = {curves[0].get(), curves[1].get(), curves[2].get()};
    LcmsProfileHandle built(cmsCreateRGBProfileTHR(context_.get(), &white, &primaries, trc));
    ASSERT_NE(built, nullptr);
    // Goes through the application's own profile type, so the transform sees the curves as stored
    // and read back.
    const IccProfileHandle output = icc_profile_create_from_lcms(built.get());
    ASSERT_NE(output, nullptr);
    EXPECT_LE(
        worst_difference(wide.get(), output.get(), INTENT_RELATIVE_COLORIMETRIC, false, pixels), 2)
        << gammas[0] << " " << gammas[1] << " " << gammas[2];
  }
}

// The evaluator's chain builds its Little CMS transform when the handle is first asked for:
// one transform for every thread that asks, in the context and formats given.
TEST_F(MatrixShaperTransformTest, TheDeferredLittleCmsTransformIsBuiltOnceOnDemand) {
  const IccProfileHandle srgb = icc_profile_create_srgb();
  IccProfileHandle wide;
  create_prophoto_gamma_profile(&wide, 1, 1.8f);
  const ColorTransformHandle transform =
      realise(srgb.get(), wide.get(), INTENT_RELATIVE_COLORIMETRIC, true);
  ASSERT_TRUE(transform->evaluatedAsMatrixShaper());
  // One slot for each band, so the threads write to separate elements and need no lock.
  std::vector<cmsHTRANSFORM> handles(8);
  {
    // Eight processors are set so that the bands can ask for the handle at the same time, whatever
    // the machine has. The setting ends with this block.
    const dispatch::ScopedCpuCount processors(8);
    dispatch::parallel_bands(8, [&](int64_t band) { handles[band] = transform->handle(); });
  }
  ASSERT_NE(handles[0], nullptr);
  // Equal pointers show that the concurrent first calls ended up with one shared transform rather
  // than one each.
  for (cmsHTRANSFORM handle : handles) EXPECT_EQ(handle, handles[0]);
  EXPECT_EQ(cmsGetTransformContextID(handles[0]), context_.get());

  EXPECT_EQ(cmsGetTransformInputFormat(handles[0]), uint32_t{TYPE_RGB_16});
  EXPECT_EQ(cmsGetTransformOutputFormat(handles[0]), uint32_t{TYPE_RGB_16});
}

// Names the chains that must not take the fast path. The same sRGB pair is accepted as relative
// colorimetric and refused as absolute, so there the intent alone decides.
TEST_F(MatrixShaperTransformTest, OtherChainsStayWithLittleCms) {
  const IccProfileHandle srgb = icc_profile_create_srgb();
  IccProfileHandle lab;
  create_lab_v4_profile(&lab);
  EXPECT_FALSE(realise(srgb.get(), srgb.get(), INTENT_ABSOLUTE_COLORIMETRIC, false)
                   ->evaluatedAsMatrixShaper());
  EXPECT_TRUE(realise(srgb.get(), srgb.get(), INTENT_RELATIVE_COLORIMETRIC, false)
                  ->evaluatedAsMatrixShaper());
  // Little CMS reads tabulated output curves at 16-bit codes only; its answer is its own.
  const IccProfileHandle table = tabulated_profile(0.0);
  EXPECT_FALSE(realise(srgb.get(), table.get(), INTENT_RELATIVE_COLORIMETRIC, false)
                   ->evaluatedAsMatrixShaper());

  // Built by hand because realise gives both steps a compensation setting, while here the steps
  // keep the default. A chain that ends in Lab does not count as matrix/TRC.
  TransformPlan to_lab;
  to_lab.inputFormat = TYPE_RGB_16;
  to_lab.outputFormat = TYPE_Lab_16;
  for (const IccProfile* profile : {srgb.get(), lab.get()}) {
    TransformStep step;
    step.profile = icc_profile_retain(profile);
    step.intent = INTENT_PERCEPTUAL;
    to_lab.steps.push_back(std::move(step));
  }
  ColorTransformHandle transform;
  ASSERT_EQ(realiseTransformPlan(to_lab, context_.get(), &transform), kColorTransformOK);
  EXPECT_FALSE(transform->evaluatedAsMatrixShaper());

  // From Lab, tabulated output curves and a stage between stay with Little CMS as well.
  IccProfileHandle grey;
  // An abstract Lab stage to place between the two ends, which makes the second chain below three
  // steps long.
  ASSERT_EQ(create_lab_grayscale_abstract_profile(&grey, 0.0f, 0.0f), 0);
  for (const std::vector<const IccProfile*>& chain :
       {std::vector<const IccProfile*>{lab.get(), table.get()},
        std::vector<const IccProfile*>{lab.get(), grey.get(), srgb.get()}}) {
    TransformPlan from_lab;
    from_lab.inputFormat = TYPE_Lab_16;
    from_lab.outputFormat = TYPE_RGB_16;
    for (const IccProfile* profile : chain) {
      TransformStep step;
      step.profile = icc_profile_retain(profile);
      step.intent = INTENT_PERCEPTUAL;
      from_lab.steps.push_back(std::move(step));
    }
    ASSERT_EQ(realiseTransformPlan(from_lab, context_.get(), &transform), kColorTransformOK);
    // LabShaperTransform::of gives null for a handle that is not one of its own, so null here
    // means that Little CMS evaluates the chain.
    EXPECT_EQ(LabShaperTransform::of(transform->handle()), nullptr) << chain.size() << " profiles";
  }
}

// 16-bit Lab codes of L, a and b.
double lab_code(double value, int channel) {
  return channel == 0 ? value * 655.35 : (value + 128.0) * 257.0;
}

// Every application profile to and from the Lab colour-space profile, both intents the render
// uses, against Little CMS's floating-point evaluation of the exact maths.
TEST_F(MatrixShaperTransformTest, LabChainsAgreeWithLittleCmsFloatingPoint) {
  const std::vector<NamedProfile> profiles = application_profiles();
  // The same codes serve as RGB in one direction and as Lab in the other. Random Lab codes include
  // many colours outside the RGB gamuts, so clipping is tested along with the maths.
  const std::vector<uint16_t> pixels = test_pixels(3000);
  const size_t count = pixels.size() / 3;
  IccProfileHandle lab;
  ASSERT_EQ(create_lab_v4_profile(&lab), 0);
  for (const NamedProfile& rgb : profiles) {
    for (const bool to_lab : {true, false}) {
      for (const uint32_t intent : {INTENT_PERCEPTUAL, INTENT_RELATIVE_COLORIMETRIC}) {
        SCOPED_TRACE(rgb.name + (to_lab ? " to Lab" : " from Lab") + ", intent " +
                     std::to_string(intent));
        const IccProfile* from = to_lab ? rgb.profile.get() : lab.get();
        const IccProfile* to = to_lab ? lab.get() : rgb.profile.get();
        const ColorTransformHandle fast =
            realise(from, to, intent, true, to_lab ? TYPE_RGB_16 : TYPE_Lab_16,
                    to_lab ? TYPE_Lab_16 : TYPE_RGB_16);
        // Makes sure the Lab evaluator took the chain; without this the comparison could pass on
        // Little CMS's own integer path.
        ASSERT_NE(LabShaperTransform::of(fast->handle()), nullptr);

        const LcmsTransformHandle exact =
            reference(from, to, intent, true, to_lab ? TYPE_RGB_DBL : TYPE_Lab_DBL,
                      to_lab ? TYPE_Lab_DBL : TYPE_RGB_DBL);
        ASSERT_NE(exact, nullptr);
        std::vector<double> in(pixels.size()), out(pixels.size());
        for (size_t i = 0; i < pixels.size(); ++i) {
          const int c = static_cast<int>(i % 3);
          // Undoes the encoding of lab_code: L is the code over 655.35, and code 32896 on a or b
          // gives 32896 / 257 - 128 = 0. The reference takes real Lab values, not codes.
          in[i] = to_lab   ? pixels[i] / 65535.0
                  : c == 0 ? pixels[i] / 655.35
                           : pixels[i] / 257.0 - 128.0;
        }
        cmsDoTransform(exact.get(), in.data(), out.data(), static_cast<cmsUInt32Number>(count));
        std::vector<uint16_t> converted(pixels.size());
        fast->convert(pixels.data(), pixels.size() * 2, converted.data(), pixels.size() * 2,
                      static_cast<uint32_t>(count), 1);
        double worst = 0;
        for (size_t i = 0; i < pixels.size(); ++i) {
          const double code = to_lab ? lab_code(out[i], static_cast<int>(i % 3)) : out[i] * 65535.0;
          // Lab and RGB results are both turned into codes and limited to the 16-bit range first.
          // The difference is not rounded here, so the limit of 2 is stricter than in
          // worst_difference.
          worst = std::max(worst, std::abs(converted[i] - std::clamp(code, 0.0, 65535.0)));
        }
        EXPECT_LE(worst, 2.0);
      }
    }
  }
}

// The input tables are filled on as many processors as there are: each entry must be Little
// CMS's own value of its code, on one processor and on eight.
TEST_F(MatrixShaperTransformTest, InputTablesHoldLittleCmsValuesOnOneAndEightProcessors) {
  const IccProfileHandle lifted = lifted_parametric_profile();
  const IccProfileHandle tabulated = tabulated_profile(0.02);
  // One parametric curve and one table, so both kinds of evaluation are covered.
  for (const IccProfile* profile : {lifted.get(), tabulated.get()}) {
    const LcmsProfileHandle open = icc_profile_open(profile, context_.get());
    ASSERT_NE(open, nullptr);
    const auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(open.get(), cmsSigRedTRCTag));
    ASSERT_NE(curve, nullptr);
    for (int64_t processors : {1, 8}) {
      dispatch::ScopedCpuCount cpus(processors);
      std::array<shaper::InputTable, 3> tables;
      std::array<float, 3> low{}, high{};
      ASSERT_TRUE(shaper::inputTables(open.get(), &tables, &low, &high));
      const std::vector<float>& red = *tables[0];
      ASSERT_EQ(red.size(), size_t{65536});
      for (uint32_t code = 0; code < 65536; ++code) {
        // Exact equality, not a tolerance: filling the table in parts must not change a single
        // value. The fatal form stops at the first wrong code instead of reporting up to 65536 of
        // them.
        ASSERT_EQ(red[code], cmsEvalToneCurveFloat(curve, static_cast<float>(code) / 65535.0f))
            << code << " on " << processors;
      }
      // The reported range must be the true minimum and maximum of the table, not its end entries,
      // since a curve need not have its extremes there.
      EXPECT_EQ(low[0], *std::min_element(red.begin(), red.end()));
      EXPECT_EQ(high[0], *std::max_element(red.begin(), red.end()));
    }
  }
}

// Channels sharing a curve share its grid however far each reaches: each channel's table is
// what a chain reaching only as far on every channel gives, on one processor and on eight.
TEST_F(MatrixShaperTransformTest, SharedOutputCurvesGiveEachChannelItsOwnReach) {
  const IccProfileHandle srgb = icc_profile_create_srgb();
  const LcmsProfileHandle open = icc_profile_open(srgb.get(), context_.get());
  ASSERT_NE(open, nullptr);
  // Slightly negative lower ends stand for values that fall below zero after the matrix.
  const std::array<double, 3> low = {-0.01, 0.0, -0.002};
  // How far above 1 each channel's input goes. The second set puts the widest reach on the first
  // channel instead of the last, so the result cannot depend on which channel is handled first.
  const std::array<double, 3> reach_sets[] = {{1.0, 9.0, 700.0}, {700.0, 1.0, 9.0}};
  for (const std::array<double, 3>& high : reach_sets) {
    for (int64_t processors : {1, 8}) {
      dispatch::ScopedCpuCount cpus(processors);
      std::array<std::vector<float>, 3> tables;
      ASSERT_TRUE(shaper::outputCurves(open.get(), low, high, &tables));
      for (int c = 0; c < 3; ++c) {
        std::array<std::vector<float>, 3> alone;
        // The channel's own range given to all three channels, so the shared grid is no longer
        // than this channel needs. Any of the three tables would do for the comparison.
        ASSERT_TRUE(shaper::outputCurves(open.get(), {low[c], low[c], low[c]},
                                          {high[c], high[c], high[c]}, &alone));
        // Compares length as well as values, so a channel that was handed the longest reach in
        // full would fail.
        EXPECT_EQ(tables[c], alone[0]) << "channel " << c << " reaching " << high[c];
      }
      // The reaches are far enough apart to need grids of different lengths.
      EXPECT_NE(tables[0].size(), tables[1].size());
      EXPECT_NE(tables[1].size(), tables[2].size());
    }
  }
}

// The table look-ups, matrix and output encoding run in the processor's widest vectors; they
// must give the codes of the baseline, for matrix/TRC chains and for chains to and from Lab.
TEST_F(MatrixShaperTransformTest, WideVectorsGiveTheCodesOfTheBaseline) {
  IccProfileHandle wide, lab;
  create_prophoto_gamma_profile(&wide, 1, 1.0f);
  ASSERT_EQ(create_lab_v4_profile(&lab), 0);
  const IccProfileHandle srgb = icc_profile_create_srgb();
  const IccProfileHandle lifted = lifted_parametric_profile();
  const IccProfileHandle lifted_table = tabulated_profile(0.04);
  struct Chain {
    const IccProfile* from;
    const IccProfile* to;
    uint32_t input_format, output_format;
  };
  // Covers RGB to RGB with lifted blacks and tabulated input, RGB to Lab, and Lab to RGB. The
  // formats must suit the profile at each end.
  const Chain chains[] = {{wide.get(), srgb.get(), TYPE_RGB_16, TYPE_RGB_16},
                          {lifted_table.get(), lifted.get(), TYPE_RGB_16, TYPE_RGB_16},
                          {srgb.get(), wide.get(), TYPE_RGB_16, TYPE_RGB_16},
                          {wide.get(), lab.get(), TYPE_RGB_16, TYPE_Lab_16},
                          {lab.get(), srgb.get(), TYPE_Lab_16, TYPE_RGB_16}};
  // Gives 30024 pixels, a multiple of 8. Taking off 5 leaves 30019, which is odd and so ends in a
  // partly filled vector.
  const std::vector<uint16_t> pixels = test_pixels(30000);
  const auto count = static_cast<uint32_t>(pixels.size() / 3);
  for (const Chain& chain : chains) {
    const ColorTransformHandle transform = realise(chain.from, chain.to, INTENT_PERCEPTUAL, true,
                                                   chain.input_format, chain.output_format);
    ASSERT_NE(transform, nullptr);
    // A row whose last chunk is a whole number of vectors, and one whose last chunk is not.
    for (const uint32_t width : {count, count - 5}) {
      // Both buffers start at zero, so with the shorter width the five pixels that are not
      // converted compare equal, unless one of the versions writes past the end of its row.
      std::vector<uint16_t> widest(pixels.size()), baseline(pixels.size());
      transform->convert(pixels.data(), pixels.size() * 2, widest.data(), pixels.size() * 2,
                         width, 1);
      {
        // Holds only inside this block. If it reached further, the next widest run would use the
        // baseline too and the test would compare it with itself.
        const dispatch::ScopedVectorIsa narrow(dispatch::VectorIsa::kBaseline);
        transform->convert(pixels.data(), pixels.size() * 2, baseline.data(), pixels.size() * 2,
                           width, 1);
      }
      EXPECT_EQ(widest, baseline) << "chain " << (&chain - chains) << ", width " << width;
    }
  }
}

// Splitting an image into bands must not change a byte, nor may writing the output over the input.
TEST_F(MatrixShaperTransformTest, BandsOnEightThreadsGiveTheBytesOfOneThread) {
  IccProfileHandle raw;
  create_prophoto_gamma_profile(&raw, 1, 1.0f);
  const IccProfileHandle srgb = icc_profile_create_srgb();
  const ColorTransformHandle transform = realise(raw.get(), srgb.get(), INTENT_PERCEPTUAL, true);
  ASSERT_TRUE(transform->evaluatedAsMatrixShaper());
  const uint32_t width = 613, height = 64;
  // test_pixels adds 8 corners and 16 greys, so they are taken off to get exactly 613 * 64 = 39232
  // pixels.
  const std::vector<uint16_t> image = test_pixels(width * height - 8 - 16);
  ASSERT_EQ(image.size(), size_t{width} * height * 3);
  std::vector<uint16_t> whole(image.size());
  transform->convert(image.data(), width * 6, whole.data(), width * 6, width, height);

  // Each band reads and writes the same memory, so this copy is converted in place while the whole
  // image above used a separate output.
  std::vector<uint16_t> bands = image;
  // 64 rows give 8 to each band. The height must stay a multiple of 8, or the last rows would be
  // left unconverted.
  const uint32_t rows = height / 8;
  dispatch::parallel_bands(8, [&](int64_t band) {
    // Counted in samples, not bytes, because it is added to a 16-bit pointer: band 1 starts at 8 *
    // 613 * 3 = 14712. The strides beside it are in bytes, 613 * 6 = 3678.
    const size_t offset = size_t{rows} * static_cast<size_t>(band) * width * 3;
    transform->convert(bands.data() + offset, width * 6, bands.data() + offset, width * 6, width,
                       rows);
  });
  EXPECT_EQ(bands, whole);
}

}  // namespace
