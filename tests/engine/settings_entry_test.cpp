/*
 * Develops a small synthetic raw file with real processors and compares pixels and profile objects
 * after settings changes. The expectation has two halves: changed settings must give the pixels a
 * new processor would give, and unchanged ones must not cause work to be repeated. batch() sets up
 * a processor with its own document, develop() runs preparation and rendering, and the tests call
 * the change methods in between. SetUp() writes the raw file once per test, and that test's
 * documents all read it.
 */
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/icc/icc_profile.h"
#include "settings/qv_settings.h"
#include "settings/settings_codes.h"
#include "tests/engine/processor_fixture.h"
#include "tests/support/synthetic_dng.h"
#include "tests/support/temp_file.h"

namespace {

using engine_test::FileDocument;
using Peer = ImageProcessorTestPeer;

struct EntryCase {
  std::string name;
  std::function<void(QVSettings&)> change;
};

// Mixes settings of several stages so that their combination is tested too; demosaic, lens and
// colour matrix stay at their defaults.
void change_everything(QVSettings& s) {
  SettingsScalars& f = s.scalars();
  f.exposureCompensation = 0.7f;
  f.whiteBalanceType = kWhiteBalanceCustom;
  f.wbRedMultiplier = 1.4f;
  f.wbBlueMultiplier = 0.8f;
  f.contrast = 20;
  f.shadows = 30;
  f.vibrance = 40;
  f.sharpenType = kSharpenUnsharpMask;
  f.sharpenUSMAmount = 150.0f;
  f.bwType = kBwChannelMixer;
  // Curves are flat lists of x, y pairs: here 128 is lifted to 150 between fixed ends.
  s.rgbCurve() = {0, 0, 128, 150, 255, 255};
}

// Each change must alter the pixels of the chart, because the test also expects a difference; a
// new entry with no visible effect would fail.
const std::vector<EntryCase>& entry_cases() {
  static const std::vector<EntryCase> cases = {
      {"exposure", [](QVSettings& s) { s.scalars().exposureCompensation = 0.7f; }},
      {"whiteBalance",
       [](QVSettings& s) {
         s.scalars().whiteBalanceType = kWhiteBalanceCustom;
         s.scalars().wbRedMultiplier = 1.4f;
       }},
      {"tone",
       [](QVSettings& s) {
         s.scalars().contrast = 20;
         s.scalars().shadows = 30;
       }},
      {"vibrance", [](QVSettings& s) { s.scalars().vibrance = 40; }},
      {"sharpening",
       [](QVSettings& s) {
         s.scalars().sharpenType = kSharpenUnsharpMask;
         s.scalars().sharpenUSMAmount = 150.0f;
       }},
      {"blackAndWhite", [](QVSettings& s) { s.scalars().bwType = kBwChannelMixer; }},
      {"demosaic", [](QVSettings& s) { s.scalars().demosaicType = 352; }},
      {"lensCorrection",
       [](QVSettings& s) {
         s.scalars().distortionEnabled = true;
         s.scalars().distortionAmount = 40;
       }},
      {"colorMatrix",
       [](QVSettings& s) {
         s.scalars().colorMatrixSaturation = 4;
         s.scalars().colorMatrixFlare = 30;
       }},
      {"hueSaturation",
       [](QVSettings& s) {
         s.scalars().hue = 12;
         s.scalars().saturation = 25;
       }},
      {"splitTone",
       [](QVSettings& s) {
         s.scalars().toningType = kToningSplitTone;
         s.scalars().splitToneHue1 = 40;
         s.scalars().splitToneSaturation1 = 30;
         s.scalars().splitToneHue2 = 220;
         s.scalars().splitToneSaturation2 = 20;
       }},
      {"noiseReduction",
       [](QVSettings& s) {
         s.scalars().noiseReductionType = 30;
         s.scalars().noiseReductionLuminance = 30;
         s.scalars().noiseReductionHotThreshold = 3;
       }},
      {"toneCurve",
       [](QVSettings& s) {
         s.scalars().useEmbeddedToneCurve = false;
         s.toneCurveRGBCurve() = {0, 0, 100, 140, 255, 255};
       }},
      {"rgbCurve", [](QVSettings& s) { s.rgbCurve() = {0, 0, 128, 150, 255, 255}; }},
      {"customPrimaries", [](QVSettings& s) { s.scalars().srcProfileRed_x = 0.68f; }},
      {"chromaVariant",
       [](QVSettings& s) {
         // Both profiles are given because one alone counts as none. The handles are temporaries,
         // so the settings must hold on to the profiles themselves.
         s.setChromaVariantProfile(engine_test::make_test_profile(1.0f).get(),
                                   engine_test::make_test_profile(2.2f).get());
       }},
      {"everything", change_everything},
  };
  return cases;
}

class SettingsEntry : public engine_test::ProcessorTest {
 protected:
  void SetUp() override {
    services_->output = icc_profile_create_srgb();
    test_support::SyntheticDngOptions options;
    options.black = 256;
    options.white = 4095;
    // The neutral is the inverse of the white balance gains: 1/2, 1 and 1/1.5 correspond to gains
    // of 2, 1 and 1.5.
    options.neutral = {1.0 / 2.0, 1.0, 1.0 / 1.5};
    const auto chart = engine_test::patch_chart(
        {{40, 40, 40}, {200, 60, 40}, {50, 80, 210}, {230, 230, 230}, {30, 160, 50}});
    file_ = std::make_unique<test_support::TempFile>(
        test_support::write_synthetic_dng(chart, options), ".dng");
  }

  // The document goes in before the settings, since the input profile and the levels depend on its
  // record. A new FileDocument each time keeps two compared processors from sharing a document.
  std::shared_ptr<QVImageProcessor> batch(const QVSettings& settings) {
    auto document = std::make_shared<FileDocument>(file_->path());
    EXPECT_EQ(document->status, 0);
    auto p = QVImageProcessor::initWithMode(ProcessorMode::Batch, services_);
    p->setImageDocument(document);
    p->setSettings(&settings);
    return p;
  }

  // A settings change leaves the processor cancelled, so the flag is cleared before preparation.
  // Failures are reported with EXPECT because the fatal ASSERT macros cannot be used in a function
  // that returns a value.
  static std::vector<uint16_t> develop(QVImageProcessor& p) {
    p.clearCancelProcessing();
    EXPECT_EQ(p.processImagePrep(true), 0);
    std::vector<uint16_t> out;
    EXPECT_EQ(engine_test::render_source(p, out), 0);
    return out;
  }

  std::unique_ptr<test_support::TempFile> file_;
};

// A processor that developed one set of settings and is then handed another through the
// settings entry develops the same pixels as a new processor given the second set, both ways.
TEST_F(SettingsEntry, AChangeDevelopsLikeAFreshProcessor) {
  const QVSettings plain;
  for (const EntryCase& c : entry_cases()) {
    QVSettings changed;
    c.change(changed);
    // The way back catches leftovers: a stage switched off again must not leave its profile or
    // table behind.
    for (const bool forward : {true, false}) {
      const QVSettings& first = forward ? plain : changed;
      const QVSettings& second = forward ? changed : plain;
      auto p = batch(first);
      const std::vector<uint16_t> before = develop(*p);
      // p still holds the results of its first run, which is what could go stale; fresh has
      // nothing to reuse.
      p->settingsChanged(&second);
      const std::vector<uint16_t> after = develop(*p);
      auto fresh = batch(second);
      EXPECT_EQ(after, develop(*fresh)) << c.name << (forward ? " forward" : " back");
      // Without this, a change that both processors ignored would pass as equal.
      EXPECT_NE(after, before) << c.name << (forward ? " forward" : " back");
    }
  }
}

// Handing the white balance, the RGB curves, black and white and the adjustments the settings
// they have recomputes none of them; a change of another stage's setting neither, and a change
// of theirs does.
TEST_F(SettingsEntry, UnchangedRowsAreNotRecomputed) {
  // The toned grey type and the saturation are chosen so that a black and white profile and an
  // adjustment profile exist; with the curve, all three pointers asserted below are non-null.
  QVSettings settings;
  settings.rgbCurve() = {0, 0, 128, 150, 255, 255};
  settings.scalars().bwType = kBwTonedGreyProfile;
  settings.scalars().saturation = 20;
  auto p = batch(settings);
  // Developing once uses up the pending white balance update, so the checks below start from a
  // lowered flag.
  develop(*p);
  ProcessingParameters& params = Peer::params(*p);
  // Held, so that a rebuilt profile cannot take its place in memory.
  const ColorWorld& world = p->colorWorld();
  const IccProfileHandle held[] = {icc_profile_retain(world.rgbCurvesProfile.get()),
                                   icc_profile_retain(world.bwProfile.get()),
                                   icc_profile_retain(world.fxProfile.get())};
  const IccProfile* curves = held[0].get();
  const IccProfile* grey = held[1].get();
  const IccProfile* adjustments = held[2].get();
  ASSERT_TRUE(curves && grey && adjustments);
  ASSERT_FALSE(params.whiteBalanceUpdateNeeded);
  p->whiteBalanceChanged(&settings);
  p->rgbCurvesChanged(&settings);
  p->bwChanged(&settings);
  p->adjustmentsChanged(&settings);
  EXPECT_EQ(world.fxProfile.get(), adjustments);
  // Vibrance passes through the same method but is not part of the profile, so it must leave the
  // profile object alone.
  settings.scalars().vibrance = 25;
  p->adjustmentsChanged(&settings);
  EXPECT_FALSE(params.whiteBalanceUpdateNeeded);
  EXPECT_EQ(world.rgbCurvesProfile.get(), curves);
  EXPECT_EQ(world.bwProfile.get(), grey);
  EXPECT_EQ(world.fxProfile.get(), adjustments);

  // From here each change belongs to the method it is given to, and has to replace that method's
  // profile or raise its flag again.
  settings.scalars().dngTint = 3.0f;
  p->whiteBalanceChanged(&settings);
  EXPECT_TRUE(params.whiteBalanceUpdateNeeded);
  settings.rgbCurve() = {0, 0, 128, 160, 255, 255};
  p->rgbCurvesChanged(&settings);
  EXPECT_NE(world.rgbCurvesProfile.get(), curves);
  settings.scalars().bwHue = 200;
  p->bwChanged(&settings);
  EXPECT_NE(world.bwProfile.get(), grey);
  settings.scalars().saturation = 30;
  p->adjustmentsChanged(&settings);
  EXPECT_NE(world.fxProfile.get(), adjustments);
}

// The profiles the settings chose are resolved again only when their rows or the document
// change: the same choices keep them in place, even as new objects of the settings, while
// another document has the input profile resolved for it.
TEST_F(SettingsEntry, ProfilesFollowTheirRowsAndTheDocument) {
  QVSettings settings;
  settings.scalars().srcProfileType = kInputDocumentColorSpec;
  settings.rgbCurve() = {0, 0, 128, 150, 255, 255};  // a curve, so that the working space shows
  const IccProfileHandle working = engine_test::make_test_profile(1.8f);
  settings.setWorkingProfile(working.get());
  auto p = batch(settings);
  const std::vector<uint16_t> first = develop(*p);
  const ColorWorld& world = p->colorWorld();
  // Held, so that a rebuilt profile cannot take its place in memory.
  const IccProfileHandle source = icc_profile_retain(world.srcProfile.get());
  const IccProfileHandle space = icc_profile_retain(world.workingProfile.get());
  ASSERT_TRUE(source && space);
  p->settingsChanged(&settings);
  // The same profile is set once more, to show that choosing it again does not count as a change.
  settings.setWorkingProfile(working.get());
  p->workingProfileChanged(&settings);
  p->inputProfileChanged(&settings);
  EXPECT_EQ(world.srcProfile.get(), source.get());
  EXPECT_EQ(world.workingProfile.get(), space.get());

  settings.setWorkingProfile(engine_test::make_test_profile(1.0f).get());
  p->workingProfileChanged(&settings);
  EXPECT_NE(world.workingProfile.get(), space.get());
  const std::vector<uint16_t> second = develop(*p);
  EXPECT_NE(second, first);
  EXPECT_EQ(second, develop(*batch(settings)));

  // The same file through a new document object: the document's identity counts, not its contents,
  // so the input profile has to be a new object once the settings are applied.
  p->setImageDocument(std::make_shared<FileDocument>(file_->path()));
  p->settingsChanged(&settings);
  EXPECT_NE(world.srcProfile.get(), source.get());
  EXPECT_EQ(develop(*p), develop(*batch(settings)));
}

}  // namespace
