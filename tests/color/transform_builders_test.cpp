/*
 * Checks how a colour world and a conversion kind become an ordered list of profile steps, and how
 * that list becomes a working transform. Control runs from planColorTransform(), which settles
 * profiles, intents, compensation and quality, to buildColorTransform(), which yields the
 * converter used on pixels; realiseTransformPlan() starts from a ready plan. The fixture fills a
 * fresh world for each test, and a test empties or replaces slots before it plans. Plans are
 * compared as short strings with one name, digit or arrow per step, and the pixel tests compare
 * converted 16-bit samples.
 */
#include "color/transform_builders.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "color/icc_builders.h"
#include "color/stage_profiles.h"
#include "platform/dispatch/parallel_bands.h"

namespace {

using Kind = ColorTransformKind;

// Serialises Little CMS's built-in sRGB with the wanted intent in its header and the class changed
// to input. Each call makes a separate object, which matters because names() tells profiles apart
// by address.
IccProfileHandle profile_with_intent(uint32_t intent) {
  LcmsProfileHandle srgb(cmsCreate_sRGBProfile());
  cmsSetHeaderRenderingIntent(srgb.get(), intent);
  cmsSetDeviceClass(srgb.get(), cmsSigInputClass);
  cmsUInt32Number size = 0;
  cmsSaveProfileToMem(srgb.get(), nullptr, &size);
  std::vector<uint8_t> bytes(size);
  cmsSaveProfileToMem(srgb.get(), bytes.data(), &size);
  return icc_profile_create(bytes);
}

// Entry k is (k / 1023) ^ gamma in 16 bits, with 0.5 added so that the cast rounds to nearest. A
// gamma below 1 lightens: 0.8 lifts the middle from 0.5 to about 0.574.
CurveRecord ramp(double gamma) {
  CurveRecord curve;
  for (int k = 0; k < 1024; ++k) {
    curve.entries.push_back(static_cast<uint16_t>(65535 * std::pow(k / 1023.0, gamma) + 0.5));
  }
  return curve;
}

// A processor's colour world with every slot filled, and names for the plans' profiles.
class TransformBuilders : public ::testing::Test {
 protected:
  // chromaVariantProfile is left empty here, because a variant would take the place of srcProfile,
  // as SourcesOfTheInputSide shows.
  TransformBuilders() {
    IccProfileHandle p;
    world_.srcProfile = profile_with_intent(INTENT_RELATIVE_COLORIMETRIC);
    create_prophoto_gamma_profile(&p, 0, 1.8f);
    world_.workingProfile = std::move(p);
    create_custom_input_profile(&p, "Display", nullptr, 0.68, 0.32, 0.265, 0.69, 0.15, 0.06, 0.3127,
                                0.329, 2.2);
    world_.destProfile = std::move(p);
    create_lab_v4_profile(&p);
    world_.labProfile = std::move(p);
    create_xyz_v4_profile(&p);
    world_.xyzProfile = std::move(p);
    create_identity_linear_profile(&p, 1, 1.0f);
    world_.monochromeMixerSrcRawProfile = std::move(p);
    create_identity_linear_profile(&p, 0, 1.0f);
    world_.monochromeMixerWorkingRawProfile = std::move(p);
    create_lab_grayscale_abstract_profile(&p, 40, 10);
    world_.bwProfile = std::move(p);
    LabClutParameters adjustments;
    adjustments.gridPoints = 9;
    adjustments.contrastType = 1;
    adjustments.contrast = 20;
    create_lab_clut_abstract_profile(&p, adjustments);
    world_.fxProfile = std::move(p);
    const CurveRecord lighten = ramp(0.8), identity = ramp(1.0), darken = ramp(1.3);
    create_lab_curves_profile(&p, &lighten, &identity, &identity);
    world_.labCurvesProfile = std::move(p);
    create_lab_chroma_curve_profile(&p, &identity);
    world_.chromaCurveProfile = std::move(p);
    create_devlink_curves_profile(&p, &darken, &identity, &lighten);
    world_.rgbCurvesProfile = std::move(p);
    create_internal_rgb_profile_gamma(&internal_, 0, 1.0f);
    const IccProfile* internal = internal_.get();
    // The callback hands out a borrowed pointer captured by value; internal_ owns the profile and
    // must keep it while plans are made and used.
    world_.internalUltraGamutRGB_Profile = [internal] { return internal; };
    // A separate context lets a test check that a transform was made in the one passed in.
    // Transforms local to a test body are destroyed before the fixture, so the context outlives
    // them.
    context_.reset(cmsCreateContext(nullptr, nullptr));
  }

  // "S bw W" style names of a plan's profiles.
  std::string names(const TransformPlan& plan) const {
    // The keys are the current addresses in the slots, so the map is built anew in each call.
    // Empty slots share the null key, and the first one listed keeps it.
    const std::map<const IccProfile*, std::string> known = {
        {world_.srcProfile.get(), "S"},
        {world_.chromaVariantProfile.get(), "CV"},
        {world_.workingProfile.get(), "W"},
        {world_.destProfile.get(), "O"},
        {world_.labProfile.get(), "L"},
        {world_.xyzProfile.get(), "X"},
        {world_.monochromeMixerSrcRawProfile.get(), "MS"},
        {world_.monochromeMixerWorkingRawProfile.get(), "MW"},
        {world_.bwProfile.get(), "bw"},
        {world_.fxProfile.get(), "fx"},
        {world_.labCurvesProfile.get(), "lc"},
        {world_.chromaCurveProfile.get(), "cc"},
        {world_.rgbCurvesProfile.get(), "D"},
        {internal_.get(), "I"},
    };
    std::string out;
    for (const TransformStep& step : plan.steps) {
      if (!out.empty()) out += ' ';
      const auto found = known.find(step.profile.get());
      // The built-in flag comes before the map result, since a null profile could match the name
      // of an empty slot. A profile from no listed slot shows as a question mark and makes the
      // comparison fail.
      out += step.builtinSRGB ? "sRGB" : (found != known.end() ? found->second : "?");
    }
    return out;
  }

  static std::string compensation(const TransformPlan& plan) {
    std::string out;
    for (const TransformStep& step : plan.steps) out += step.blackPointCompensation ? '1' : '0';
    return out;
  }

  static std::string directions(const TransformPlan& plan) {
    std::string out;
    for (const TransformStep& step : plan.steps) {
      // The direction's number picks the character, so the enum must keep the order device to PCS,
      // PCS to PCS, PCS to device, link, with values 0 to 3.
      out += ">=<~"[static_cast<int>(step.direction)];
    }
    return out;
  }

  TransformPlan plan(ColorEngine engine, Kind kind, const IccProfile* link = nullptr) const {
    return planColorTransform(world_, engine, kind, link);
  }

  ColorWorld world_;
  IccProfileHandle internal_;
  LcmsContextHandle context_;
};

TEST_F(TransformBuilders, StepPlansOfEveryKind) {
  struct Case {
    Kind kind;
    const char* profiles;
    const char* lcms_compensation;
    const char* colorsync_directions;  // > device to PCS, = PCS to PCS, < PCS to device, ~ link
    uint32_t input_format;
    uint32_t output_format;
    bool colorsync_best;  // with colorMatchQuality 0
  };
  const IccProfile* link = world_.rgbCurvesProfile.get();
  // Each row reads from input to output. In L W D W O, Lab first becomes working RGB, the link D
  // changes that RGB, and the second W and the O carry it to the output; the link alone has no
  // compensation.
  const Case cases[] = {
      {Kind::InputToWorking, "S bw W", "101", ">=<", TYPE_RGB_16, TYPE_RGB_16, false},
      {Kind::InputToInternal, "S bw I", "101", ">=<", TYPE_RGB_16, TYPE_RGB_16, false},
      {Kind::LabToWorking, "L bw W", "101", ">=<", TYPE_Lab_16, TYPE_RGB_16, false},
      {Kind::XYZToWorking, "X bw W", "101", ">=<", TYPE_XYZ_16, TYPE_RGB_16, false},
      {Kind::LabToInternal, "L I", "11", "><", TYPE_Lab_16, TYPE_RGB_16, false},
      {Kind::InputToLab, "S bw fx lc cc L", "111111", ">====<", TYPE_RGB_16, TYPE_Lab_16, false},
      {Kind::InternalToLab, "I bw fx lc cc L", "111111", ">====<", TYPE_RGB_16, TYPE_Lab_16, false},
      {Kind::WorkingToLab, "W bw fx lc cc L", "111111", ">====<", TYPE_RGB_16, TYPE_Lab_16, false},
      {Kind::LabToOutput, "L W D W O", "11011", "><~><", TYPE_Lab_16, TYPE_RGB_16, true},
      {Kind::MinimalInternalToOutput, "I O", "11", "><", TYPE_RGB_16, TYPE_RGB_16, false},
      {Kind::RGBCurves, "I W D W O", "11011", "><~><", TYPE_RGB_16, TYPE_RGB_16, true},
      {Kind::DeviceLink, "D", "0", "~", TYPE_RGB_16, TYPE_RGB_16, true},
      {Kind::InternalToWorking, "I W", "11", "><", TYPE_RGB_16, TYPE_RGB_16, false},
      {Kind::WholeChain, "S bw fx lc cc W D W O", "111111011", ">====<~><", TYPE_RGB_16,
       TYPE_RGB_16, false},
  };
  // The last column holds for quality 0, where LabToOutput, RGBCurves and DeviceLink are still
  // planned at best quality but WholeChain is not, though it also contains the link.
  world_.engine.colorMatchQuality = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    const TransformPlan lcms = plan(ColorEngine::LittleCMS, c.kind, link);
    ASSERT_EQ(lcms.status, kColorTransformOK);
    EXPECT_EQ(names(lcms), c.profiles);
    EXPECT_EQ(compensation(lcms), c.lcms_compensation);
    EXPECT_EQ(lcms.inputFormat, c.input_format);
    EXPECT_EQ(lcms.outputFormat, c.output_format);
    EXPECT_EQ(lcms.flags, static_cast<uint32_t>(cmsFLAGS_BLACKPOINTCOMPENSATION));

    const TransformPlan colorsync = plan(ColorEngine::ColorSync, c.kind, link);
    ASSERT_EQ(colorsync.status, kColorTransformOK);
    EXPECT_EQ(names(colorsync), c.profiles);
    EXPECT_EQ(directions(colorsync), c.colorsync_directions);
    std::string by_direction;
    // In the ColorSync style only steps between device and PCS are compensated, so the digits
    // follow from the arrows: >====< gives 100001, where the Little CMS plan has 111111.
    for (char d : std::string(c.colorsync_directions))
      by_direction += (d == '>' || d == '<') ? '1' : '0';
    EXPECT_EQ(compensation(colorsync), by_direction);
    EXPECT_EQ(colorsync.bestQuality, c.colorsync_best);
    EXPECT_EQ(colorsync.flags, 0u);

    // Every plan is one Little CMS can build, in either engine.
    ColorTransformHandle transform;
    EXPECT_EQ(buildColorTransform(world_, ColorEngine::LittleCMS, c.kind, link, context_.get(),
                                    &transform),
              kColorTransformOK);
    ASSERT_NE(transform, nullptr);
    EXPECT_EQ(cmsGetTransformContextID(transform->handle()), context_.get());
    EXPECT_EQ(buildColorTransform(world_, ColorEngine::ColorSync, c.kind, link, context_.get(),
                                    &transform),
              kColorTransformOK);
    EXPECT_NE(transform, nullptr);
  }
}

TEST_F(TransformBuilders, IntentsFollowTheChoiceOrEachProfileHeader) {
  // -1 leaves the intent to the profiles. The ColorSync style then keeps a marker in each step,
  // while the Little CMS plan already holds the number read from each header.
  world_.engine.colorMatchRenderingIntent = -1;
  const TransformPlan colorsync = plan(ColorEngine::ColorSync, Kind::InputToLab);
  for (const TransformStep& step : colorsync.steps)
    EXPECT_EQ(step.intent, kIntentFromProfileHeader);
  const TransformPlan lcms = plan(ColorEngine::LittleCMS, Kind::InputToLab);
  for (const TransformStep& step : lcms.steps) {
    EXPECT_EQ(step.intent, icc_profile_header(step.profile.get()).rendering_intent);
  }
  // The fixture gave the source intent 1; perceptual is 0, so a field merely left at zero would
  // not pass.
  EXPECT_EQ(lcms.steps.front().intent, static_cast<uint32_t>(INTENT_RELATIVE_COLORIMETRIC));

  // The curves link's header intent rules all five profiles of the RGB-curves pair.
  const CurveRecord identity = ramp(1.0);
  IccProfileHandle link;
  ASSERT_EQ(create_devlink_curves_profile(&link, &identity, &identity, &identity), 0);
  const uint32_t link_intent = icc_profile_header(link.get()).rendering_intent;
  // The range is bound to a member of the returned plan, which keeps the whole temporary alive for
  // the loop.
  for (const TransformStep& step :
       plan(ColorEngine::LittleCMS, Kind::RGBCurves, link.get()).steps) {
    EXPECT_EQ(step.intent, link_intent);
  }

  // A fixed choice overrides the headers in both engines and at each step, the link and the
  // abstract profiles included.
  world_.engine.colorMatchRenderingIntent = 2;
  for (ColorEngine engine : {ColorEngine::ColorSync, ColorEngine::LittleCMS}) {
    for (const TransformStep& step : plan(engine, Kind::WholeChain).steps)
      EXPECT_EQ(step.intent, 2u);
  }
}

TEST_F(TransformBuilders, QualityOfTheColorSyncStyleEngine) {
  struct Case {
    int32_t quality;
    Kind kind;
    bool best;
  };
  // -1 and 2 give best quality for a plain chain, 0 and 1 do not. The rows with quality 0 show
  // which kinds are raised to best regardless.
  const Case cases[] = {
      {-1, Kind::InputToWorking, true}, {0, Kind::InputToWorking, false},
      {1, Kind::InputToWorking, false}, {2, Kind::InputToWorking, true},
      {0, Kind::DeviceLink, true},      {0, Kind::RGBCurves, true},
      {0, Kind::LabToOutput, true},     {0, Kind::WholeChain, false},
  };
  for (const Case& c : cases) {
    world_.engine.colorMatchQuality = c.quality;
    EXPECT_EQ(plan(ColorEngine::ColorSync, c.kind, world_.rgbCurvesProfile.get()).bestQuality,
              c.best)
        << c.quality << " " << static_cast<int>(c.kind);
  }
  world_.engine.colorMatchQuality = 0;
  world_.rgbCurvesProfile.reset();
  // With neither a link argument nor curves in the world, the detour through the working space
  // goes away: L W D W O shrinks to L O, and the raised quality goes with it.
  EXPECT_FALSE(plan(ColorEngine::ColorSync, Kind::LabToOutput).bestQuality);
  EXPECT_EQ(names(plan(ColorEngine::ColorSync, Kind::LabToOutput)), "L O");
}

TEST_F(TransformBuilders, SourcesOfTheInputSide) {
  // No input profile: the engine's own sRGB.
  world_.srcProfile.reset();
  EXPECT_EQ(names(plan(ColorEngine::LittleCMS, Kind::InputToWorking)), "sRGB bw W");
  EXPECT_EQ(names(plan(ColorEngine::ColorSync, Kind::WholeChain)), "sRGB bw fx lc cc W D W O");

  // A chroma variant replaces the input profile; its master plays no part.
  world_.srcProfile = profile_with_intent(0);
  world_.chromaVariantProfile = profile_with_intent(1);
  world_.chromaVariantMasterProfile = profile_with_intent(2);
  for (ColorEngine engine : {ColorEngine::ColorSync, ColorEngine::LittleCMS}) {
    EXPECT_EQ(names(plan(engine, Kind::InputToLab)), "CV bw fx lc cc L");
    EXPECT_EQ(names(plan(engine, Kind::WholeChain)), "CV bw fx lc cc W D W O");
  }

  // An input device link with RGB output: the ColorSync-style chain enters through the output
  // profile; Little CMS follows the link itself.
  world_.chromaVariantProfile.reset();
  const CurveRecord identity = ramp(1.0);
  IccProfileHandle link;
  ASSERT_EQ(create_devlink_curves_profile(&link, &identity, &identity, &identity), 0);
  world_.srcProfile = std::move(link);
  const TransformPlan colorsync = plan(ColorEngine::ColorSync, Kind::InputToWorking);
  // The link delivers RGB of the output device, so O is read from device to PCS to give bw the Lab
  // or XYZ data it works on. The link itself gets no compensation, hence 0101.
  EXPECT_EQ(names(colorsync), "S O bw W");
  EXPECT_EQ(directions(colorsync), "~>=<");
  EXPECT_EQ(compensation(colorsync), "0101");
  EXPECT_EQ(names(plan(ColorEngine::LittleCMS, Kind::InputToWorking)), "S bw W");
  EXPECT_EQ(names(plan(ColorEngine::ColorSync, Kind::WholeChain)), "S O bw fx lc cc W D W O");
  world_.bwProfile.reset();
  world_.fxProfile.reset();
  world_.labCurvesProfile.reset();
  world_.chromaCurveProfile.reset();
  world_.rgbCurvesProfile.reset();
  // With the optional stages gone, O stands twice in a row: once to enter the PCS after the link
  // and once to leave it.
  EXPECT_EQ(names(plan(ColorEngine::ColorSync, Kind::WholeChain)), "S O O");
  ColorTransformHandle transform;
  EXPECT_EQ(buildColorTransform(world_, ColorEngine::ColorSync, Kind::WholeChain, nullptr,
                                  context_.get(), &transform),
            kColorTransformOK);
}

TEST_F(TransformBuilders, WorkingAndOutputFallBacks) {
  world_.workingProfile.reset();
  // The output profile stands in for the missing working profile, so in the whole chain O also
  // takes both W places around D.
  EXPECT_EQ(names(plan(ColorEngine::LittleCMS, Kind::InputToWorking)), "S bw O");
  EXPECT_EQ(names(plan(ColorEngine::LittleCMS, Kind::WholeChain)), "S bw fx lc cc O D O O");
  // InternalToWorking falls back differently: the ColorSync-style plan goes to built-in sRGB
  // although an output profile is there.
  EXPECT_EQ(names(plan(ColorEngine::ColorSync, Kind::InternalToWorking)), "I sRGB");

  // With no output profile either, the last step becomes built-in sRGB. Once the curves link is
  // gone too, the whole chain needs just one such step at its end.
  world_.destProfile.reset();
  EXPECT_EQ(names(plan(ColorEngine::LittleCMS, Kind::MinimalInternalToOutput)), "I sRGB");
  world_.rgbCurvesProfile.reset();
  EXPECT_EQ(names(plan(ColorEngine::LittleCMS, Kind::WholeChain)), "S bw fx lc cc sRGB");
  // Without working and output profile there is no working space: an error, not a guess.
  for (ColorEngine engine : {ColorEngine::ColorSync, ColorEngine::LittleCMS}) {
    const TransformPlan none = plan(engine, Kind::InputToWorking);
    EXPECT_EQ(none.status, kColorTransformProfileMissing);
    EXPECT_TRUE(none.steps.empty());
  }
}

TEST_F(TransformBuilders, RawChannelMonochromePath) {
  // For bwType 7, 9 and 10 the mixer pair replaces both ends, MS for the source and MW for the
  // internal profile, and MW is also where the way to Lab starts. bwType 2 keeps the usual S and
  // I.
  for (int32_t bw_type : {7, 9, 10}) {
    world_.bwType = bw_type;
    EXPECT_EQ(names(plan(ColorEngine::LittleCMS, Kind::InputToInternal)), "MS bw MW");
    EXPECT_EQ(names(plan(ColorEngine::ColorSync, Kind::InternalToLab)), "MW bw fx lc cc L");
  }
  world_.bwType = 2;
  EXPECT_EQ(names(plan(ColorEngine::LittleCMS, Kind::InputToInternal)), "S bw I");
}

TEST_F(TransformBuilders, CompensationSwitchOff) {
  world_.engine.useBlackPointCompensation = false;
  // A quality flag is set as well, to show that it passes through alone: the compensation bit must
  // not be added to it.
  world_.engine.lcmsQualityFlags = cmsFLAGS_HIGHRESPRECALC;
  for (Kind kind : {Kind::WholeChain, Kind::InputToLab, Kind::DeviceLink}) {
    const TransformPlan lcms = plan(ColorEngine::LittleCMS, kind, world_.rgbCurvesProfile.get());
    EXPECT_EQ(lcms.flags, static_cast<uint32_t>(cmsFLAGS_HIGHRESPRECALC));
    EXPECT_EQ(compensation(lcms).find('1'), std::string::npos);
    EXPECT_EQ(
        compensation(plan(ColorEngine::ColorSync, kind, world_.rgbCurvesProfile.get())).find('1'),
        std::string::npos);
  }
}

TEST_F(TransformBuilders, MissingLabOrXyzOrInternalProfileIsAnError) {
  world_.labProfile.reset();
  world_.xyzProfile.reset();
  world_.internalUltraGamutRGB_Profile = [] { return static_cast<const IccProfile*>(nullptr); };
  for (ColorEngine engine : {ColorEngine::ColorSync, ColorEngine::LittleCMS}) {
    // Each kind needs one of the three missing profiles: Lab for LabToWorking, InputToLab and
    // LabToOutput, XYZ for XYZToWorking, and the internal one for the last two.
    for (Kind kind : {Kind::LabToWorking, Kind::XYZToWorking, Kind::InputToLab, Kind::LabToOutput,
                      Kind::InputToInternal, Kind::MinimalInternalToOutput}) {
      ColorTransformHandle transform;
      EXPECT_EQ(buildColorTransform(world_, engine, kind, nullptr, context_.get(), &transform),
                kColorTransformProfileMissing)
          << static_cast<int>(kind);
      EXPECT_EQ(transform, nullptr);
    }
  }
  EXPECT_EQ(colorMatchingFailedMessage(kColorTransformProfileMissing),
            "Color matching failed (Error -1).");
}

TEST_F(TransformBuilders, ChainsThatCannotBeBuiltAreErrors) {
  // An RGB profile in the Lab slot does not fit the Lab input format.
  world_.labProfile = profile_with_intent(0);
  ColorTransformHandle transform;
  // Here the slot is filled, so the status is not the missing-profile one. The failure comes when
  // the transform is made, because Little CMS refuses a Lab pixel format for an RGB input profile.
  EXPECT_EQ(buildColorTransform(world_, ColorEngine::LittleCMS, Kind::LabToWorking, nullptr,
                                  context_.get(), &transform),
            kColorTransformNotBuilt);
  EXPECT_EQ(transform, nullptr);

  // A ColorSync-style step in a direction Little CMS would not take it.
  TransformPlan reversed = plan(ColorEngine::ColorSync, Kind::InternalToWorking);
  // Little CMS takes the first profile as input and works out the direction of later ones from the
  // colour space reached so far. It cannot follow a first step from PCS to device, so the plan
  // must be refused rather than run another way.
  std::swap(reversed.steps[0].direction, reversed.steps[1].direction);
  EXPECT_EQ(realiseTransformPlan(reversed, nullptr, &transform), kColorTransformPlanUnsupported);
  EXPECT_EQ(transform, nullptr);
}

// Repeatable, scattered samples. 7919 is odd, so the first 65536 samples all differ; sample 9 is
// 71271 - 65536 = 5735.
std::vector<uint16_t> test_image(uint32_t width, uint32_t height) {
  std::vector<uint16_t> pixels(size_t{width} * height * 3);
  for (size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = static_cast<uint16_t>((i * 7919u) % 65536u);
  return pixels;
}

TEST_F(TransformBuilders, WholeChainEqualsADirectTransformOfTheSameProfiles) {
  world_.engine.colorMatchRenderingIntent = -1;
  ColorTransformHandle chain;
  ASSERT_EQ(buildColorTransform(world_, ColorEngine::LittleCMS, Kind::WholeChain, nullptr,
                                  context_.get(), &chain),
            kColorTransformOK);

  const IccProfile* order[] = {
      world_.srcProfile.get(),       world_.bwProfile.get(),          world_.fxProfile.get(),
      world_.labCurvesProfile.get(), world_.chromaCurveProfile.get(), world_.workingProfile.get(),
      world_.rgbCurvesProfile.get(), world_.workingProfile.get(),     world_.destProfile.get()};
  std::vector<LcmsProfileHandle> opened;
  std::vector<cmsHPROFILE> profiles;
  cmsBool bpc[9];
  cmsUInt32Number intents[9];
  cmsFloat64Number adaptation[9];
  for (int i = 0; i < 9; ++i) {
    opened.push_back(icc_profile_open(order[i], context_.get()));
    profiles.push_back(opened.back().get());
    // Index 6 is the link D, the one step without compensation, as in the 111111011 of the plan
    // table.
    bpc[i] = i == 6 ? FALSE : TRUE;
    intents[i] = cmsGetHeaderRenderingIntent(profiles.back());
    adaptation[i] = 1.0;
  }
  LcmsTransformHandle direct(cmsCreateExtendedTransform(
      context_.get(), 9, profiles.data(), bpc, intents, adaptation, nullptr, 0, TYPE_RGB_16,
      TYPE_RGB_16, cmsFLAGS_BLACKPOINTCOMPENSATION));
  ASSERT_NE(direct, nullptr);

  const uint32_t width = 61, height = 23;
  const std::vector<uint16_t> image = test_image(width, height);
  std::vector<uint16_t> expected(image.size()), actual(image.size());
  cmsDoTransform(direct.get(), image.data(), expected.data(), width * height);
  // Strides are in bytes: three 16-bit samples a pixel make width * 6 for packed rows. Both sides
  // run the same profiles with the same settings, so the samples must be equal and not just close.
  chain->convert(image.data(), width * 6, actual.data(), width * 6, width, height);
  EXPECT_EQ(actual, expected);

  // In place, as the renderer runs it.
  std::vector<uint16_t> in_place = image;
  chain->convert(in_place.data(), width * 6, in_place.data(), width * 6, width, height);
  EXPECT_EQ(in_place, expected);
}

// Split at 16-bit Lab, the chain lands where the one transform does, saturated colours too.
TEST_F(TransformBuilders, RoundTripThroughLabMatchesTheDirectTransform) {
  IccProfileHandle linear;
  create_custom_input_profile(&linear, "Linear", nullptr, 0.64, 0.33, 0.30, 0.60, 0.15, 0.06,
                              0.3127, 0.329, 1.0);
  world_.srcProfile = std::move(linear);
  // The optional stages are emptied so that the difference left comes from the split at Lab and
  // not from their tables or curves.
  for (IccProfileHandle* stage : {&world_.bwProfile, &world_.fxProfile, &world_.labCurvesProfile,
                                  &world_.chromaCurveProfile, &world_.rgbCurvesProfile})
    stage->reset();
  std::vector<uint16_t> image = test_image(64, 16);
  const uint16_t saturated[][3] = {{2000, 1000, 60000}, {0, 62628, 58979}, {65535, 0, 0},
                                   {0, 65535, 0},       {300, 200, 65535}, {65535, 65535, 0}};
  for (const auto& colour : saturated) image.insert(image.end(), colour, colour + 3);
  const auto pixels = static_cast<uint32_t>(image.size() / 3);

  for (ColorEngine engine : {ColorEngine::ColorSync, ColorEngine::LittleCMS}) {
    ColorTransformHandle direct, to_lab, from_lab;
    ASSERT_EQ(
        buildColorTransform(world_, engine, Kind::WholeChain, nullptr, context_.get(), &direct),
        kColorTransformOK);
    ASSERT_EQ(
        buildColorTransform(world_, engine, Kind::InputToLab, nullptr, context_.get(), &to_lab),
        kColorTransformOK);
    ASSERT_EQ(buildColorTransform(world_, engine, Kind::LabToOutput, nullptr, context_.get(),
                                    &from_lab),
              kColorTransformOK);
    std::vector<uint16_t> expected(image.size()), split = image;
    direct->convert(image.data(), pixels * 6, expected.data(), pixels * 6, pixels, 1);
    // Both halves work in place on split: to_lab writes 16-bit Lab over the RGB, then from_lab
    // reads that Lab and writes output RGB, so the two calls cannot change places.
    to_lab->convert(split.data(), pixels * 6, split.data(), pixels * 6, pixels, 1);
    from_lab->convert(split.data(), pixels * 6, split.data(), pixels * 6, pixels, 1);
    int worst = 0;
    for (size_t i = 0; i < image.size(); ++i)
      worst = std::max(worst, std::abs(int{split[i]} - int{expected[i]}));
    // What is left is the rounding to 16-bit Lab (tables sampled over Lab were 700 to 3000
    // codes out on these colours).
    EXPECT_LE(worst, 3) << static_cast<int>(engine);
  }
}

TEST_F(TransformBuilders, OneTransformOnEightThreadsMatchesOneThread) {
  ColorTransformHandle transform;
  ASSERT_EQ(buildColorTransform(world_, ColorEngine::ColorSync, Kind::InputToLab, nullptr,
                                  nullptr, &transform),
            kColorTransformOK);
  const uint32_t width = 97, height = 128;
  const std::vector<uint16_t> image = test_image(width, height);
  std::vector<uint16_t> whole(image.size());
  transform->convert(image.data(), width * 6, whole.data(), width * 6, width, height);

  std::vector<uint16_t> strips(image.size());
  // 128 rows give 8 bands of 16 with none left over; a height that 8 does not divide would leave
  // the last rows of strips at zero.
  const uint32_t rows = height / 8;
  dispatch::parallel_bands(8, [&](int64_t band) {
    // Offsets count samples, not bytes: band 3 starts at 16 * 3 * 97 * 3 = 13968. The bands do not
    // overlap, so the threads share only the transform and the image they read.
    const size_t offset = size_t{rows} * static_cast<size_t>(band) * width * 3;
    transform->convert(image.data() + offset, width * 6, strips.data() + offset, width * 6, width,
                       rows);
  });
  EXPECT_EQ(strips, whole);
}

TEST_F(TransformBuilders, ConvertHonoursRowPadding) {
  ColorTransformHandle transform;
  ASSERT_EQ(buildColorTransform(world_, ColorEngine::LittleCMS, Kind::InputToWorking, nullptr,
                                  context_.get(), &transform),
            kColorTransformOK);
  const uint32_t width = 5, height = 4;
  const std::vector<uint16_t> packed = test_image(width, height);
  std::vector<uint16_t> expected(packed.size());
  transform->convert(packed.data(), width * 6, expected.data(), width * 6, width, height);

  const size_t stride = width * 3 + 2;  // two padding samples a row
  std::vector<uint16_t> padded(stride * height, 0xABCD);
  for (uint32_t y = 0; y < height; ++y) {
    std::copy_n(packed.begin() + y * width * 3, width * 3, padded.begin() + y * stride);
  }
  // The sample stride is doubled to get bytes: 34 a row, of which pixels take 30.
  transform->convert(padded.data(), stride * 2, padded.data(), stride * 2, width, height);
  for (uint32_t y = 0; y < height; ++y) {
    EXPECT_TRUE(std::equal(expected.begin() + y * width * 3, expected.begin() + (y + 1) * width * 3,
                           padded.begin() + y * stride));
    // A run that ignored the stride and treated the buffer as packed would convert these two
    // samples as pixel data.
    EXPECT_EQ(padded[y * stride + width * 3], 0xABCD);
    EXPECT_EQ(padded[y * stride + width * 3 + 1], 0xABCD);
  }
}

}  // namespace
