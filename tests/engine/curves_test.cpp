/*
 * Checks how the image processor turns user settings into the data its later stages use. Tone
 * curves become float tables, where one shared curve fills only the red table and any channel
 * difference fills all three. RGB, Lab and chroma curves and toning become colour profiles, which
 * stay unset while their settings are neutral. The tests call the setters on a processor from the
 * shared fixture and read back its tables, parameters and profiles, often repeating a setter after
 * one change to see that the earlier result is replaced.
 */
#include <gtest/gtest.h>

#include "engine/curve_records.h"
#include "rawdecoder/record/record_heap.h"
#include "tests/engine/processor_fixture.h"

namespace {

using engine_test::FakeWindow;
using Peer = ImageProcessorTestPeer;

const SettingsCurve kBent = {0, 0, 100, 140, 255, 255};

using ProcessorCurves = engine_test::ProcessorTest;

// The record is dereferenced unchecked, so pass only knots that make one. Tone curves use
// smoothing, hence `true` in the calls below.
std::vector<float> table_of(const SettingsCurve& knots, bool smooth, float gamma = 1.0f) {
  const auto record =
      gamma != 1.0f ? createTRCFromKnots(knots, smooth, gamma) : createTRCFromKnots(knots, smooth);
  return toneTableFromRecord(*record);
}

TEST_F(ProcessorCurves, AMasterToneCurveAloneMakesOnlyTheRedTable) {
  auto p = processor();
  QVSettings s;
  s.scalars().useEmbeddedToneCurve = false;
  p->setToneCurves(s);
  EXPECT_TRUE(p->toneCurveTables().red.empty());  // no tone curves at all
  EXPECT_TRUE(p->parameters().toneCurvesChanged);

  s.toneCurveRGBCurve() = kBent;
  p->setToneCurves(s);
  EXPECT_TRUE(p->parameters().cameraCurveRGBOnly);
  EXPECT_EQ(p->toneCurveTables().red, table_of(kBent, true));
  EXPECT_EQ(p->toneCurveTables().red.size(), 4097u);
  EXPECT_TRUE(p->toneCurveTables().green.empty());
  EXPECT_TRUE(p->toneCurveTables().blue.empty());

  // One level off the diagonal is enough to count as a channel curve, so separate tables are
  // needed from here on.
  s.toneCurveGreenCurve() = {0, 0, 255, 254};
  p->setToneCurves(s);
  EXPECT_FALSE(p->parameters().cameraCurveRGBOnly);
  EXPECT_EQ(p->toneCurveTables().red, table_of(kBent, true));  // flat channel, then master
  EXPECT_FALSE(p->toneCurveTables().green.empty());
  EXPECT_NE(p->toneCurveTables().green, p->toneCurveTables().red);
  EXPECT_FALSE(p->toneCurveTables().blue.empty());
}

TEST_F(ProcessorCurves, RawChannelMixersIgnoreToneCurveGammas) {
  auto p = processor();
  QVSettings s;
  s.scalars().useEmbeddedToneCurve = false;
  s.toneCurveRGBCurve() = kBent;
  s.scalars().toneCurveRGBCurveGamma = 2.0f;
  // Blue has no knots of its own; its gamma alone forces separate tables. Red is then the diagonal
  // composed with the master at gamma 2.
  s.scalars().toneCurveBlueCurveGamma = 1.5f;
  p->setToneCurves(s);
  EXPECT_EQ(p->toneCurveTables().red, toneTableFromRecord(composeCurveRecords(
                                          *createTRCFromKnots({0, 0, 255, 255}, true),
                                          *createTRCFromKnots(kBent, true, 2.0f))));
  EXPECT_FALSE(p->parameters().cameraCurveRGBOnly);

  // With this type the same settings give a single red table without gamma: both the master's 2.0
  // and blue's 1.5 are dropped.
  s.scalars().bwType = 9;
  p->setBW(s);
  p->setToneCurves(s);
  EXPECT_TRUE(p->parameters().cameraCurveRGBOnly);
  EXPECT_EQ(p->toneCurveTables().red, table_of(kBent, true));
}

TEST_F(ProcessorCurves, ToneCurveSources) {
  const uint16_t in[] = {8000, 16383}, out[] = {40000, 65535};
  _QVImageInfo& info = document_->record;
  auto inputs = heap_array_zeroed<uint16_t>(2);
  auto outputs = heap_array_zeroed<uint16_t>(2);
  std::copy(std::begin(in), std::end(in), inputs.get());
  std::copy(std::begin(out), std::end(out), outputs.get());
  // The record takes over both arrays, and the point count set below must match their length.
  replace_block(info.leaf.leaf_tone_curve_in_pts, std::move(inputs));
  replace_block(info.leaf.leaf_tone_curve_out_pts, std::move(outputs));
  info.leaf.leaf_tone_curve_npts = 2;

  auto p = processor();
  // The embedded curve stays enabled here, unlike in the tests above, so the camera's points can
  // compete with the settings.
  QVSettings s;
  s.toneCurveRGBCurve() = kBent;
  p->setToneCurves(s);  // the camera's curve wins over the settings'
  const auto knots = knotsFromCameraToneCurve(2, in, out);
  ASSERT_TRUE(knots);
  EXPECT_EQ(p->toneCurveTables().red, table_of(*knots, true));
  EXPECT_TRUE(p->parameters().cameraCurveRGBOnly);

  // The first input now equals the second, so the points repeat an abscissa and make no knots.
  info.leaf.leaf_tone_curve_in_pts[0] = 16383;  // no longer a spline: the settings' curve
  // The record was changed behind the processor, which must take the document again before the
  // curves are set.
  retake_document(*p);
  p->setToneCurves(s);
  EXPECT_EQ(p->toneCurveTables().red, table_of(kBent, true));

  s.scalars().srcProfileType = 19;  // a DNG camera profile brings its own curve
  p->setToneCurves(s);
  EXPECT_TRUE(p->parameters().toneCurves.useDNGCameraProfileToneCurve());
  // The table stays empty because the profile's curve takes the place of both other sources;
  // switching the embedded curve off brings the settings' curve back.
  EXPECT_TRUE(p->toneCurveTables().red.empty());
  s.scalars().useEmbeddedToneCurve = false;
  p->setToneCurves(s);
  EXPECT_FALSE(p->parameters().toneCurves.useDNGCameraProfileToneCurve());
  EXPECT_EQ(p->toneCurveTables().red, table_of(kBent, true));
}

TEST_F(ProcessorCurves, StageProfilesFromCurves) {
  auto p = processor();
  QVSettings s;
  p->setRGBCurves(s);
  p->setLabCurves(s);
  p->setChromaCurve(s);
  EXPECT_FALSE(p->colorWorld().rgbCurvesProfile);
  EXPECT_FALSE(p->colorWorld().labCurvesProfile);
  EXPECT_FALSE(p->colorWorld().chromaCurveProfile);

  // One bent channel is enough to create each profile, and for chroma a gamma without knots is
  // enough.
  s.blueCurve() = kBent;
  s.aCurve() = kBent;
  s.scalars().CCurveGamma = 1.2f;
  p->setRGBCurves(s);
  p->setLabCurves(s);
  p->setChromaCurve(s);
  EXPECT_TRUE(p->colorWorld().rgbCurvesProfile);
  EXPECT_TRUE(p->colorWorld().labCurvesProfile);
  EXPECT_TRUE(p->colorWorld().chromaCurveProfile);
}

TEST_F(ProcessorCurves, KnotsOffTheGridAreReportedAndLeaveTheStageOut) {
  auto p = processor();
  auto window = std::make_shared<FakeWindow>();
  // The window must be attached before the setters run, since it collects their alerts.
  p->setImageWindowController(window);
  QVSettings s;
  s.redCurve() = {0, 0, 300, 255};  // would index past the record
  s.LCurve() = {0, 0};
  p->setRGBCurves(s);
  p->setLabCurves(s);
  EXPECT_FALSE(p->colorWorld().rgbCurvesProfile);
  EXPECT_FALSE(p->colorWorld().labCurvesProfile);
  // A refused curve leaves the stage unset and does not ask for colour matching to be redone.
  EXPECT_FALSE(p->parameters().colorMatchingChanged);
  // One alert per failed setter, in the order of the calls.
  ASSERT_EQ(window->alerts.size(), 2u);
  EXPECT_EQ(window->alerts[0].first, "Image Processor Error");
  EXPECT_EQ(window->alerts[0].second, "RGB curves creation failed (Error -1).");
  EXPECT_EQ(window->alerts[1].second, "Lab curves creation failed (Error -1).");

  s.toneCurveRGBCurve() = {0, 0, 128, 128, 128, 200};  // abscissas not increasing
  s.scalars().useEmbeddedToneCurve = false;
  p->setToneCurves(s);
  EXPECT_TRUE(p->toneCurveTables().red.empty());
}

TEST_F(ProcessorCurves, AdjustmentsAndTheirProfile) {
  auto p = processor();
  QVSettings s;
  // A reference into `s`, so the edits below reach the next setAdjustments call. Values persist
  // between calls, which is why the shadow fields are reset by hand later.
  SettingsScalars& f = s.scalars();
  p->setAdjustments(s);
  EXPECT_FALSE(p->colorWorld().fxProfile);
  EXPECT_TRUE(p->parameters().colorMatchingChanged);

  f.shadows = 50;
  f.brightnessType = 1;
  f.brightnessShadows = 4;
  p->setAdjustments(s);
  EXPECT_EQ(p->parameters().tone.brightnessType, 3);
  // Brightness 4 contributes 1 and the shadows setting of 50 contributes 2.
  EXPECT_FLOAT_EQ(p->parameters().tone.brightnessShadows, 1.0f + 2.0f);
  EXPECT_FALSE(p->colorWorld().fxProfile);  // brightness goes to the kernel, not the profile

  f.shadows = 0;
  f.brightnessShadows = 0;
  // A hue without saturation adds no colour, so there is still no profile; the monotone case below
  // has saturation 20 and makes one.
  f.toningType = 2;  // split tone without saturation
  f.splitToneHue1 = 30;
  p->setAdjustments(s);
  EXPECT_FALSE(p->colorWorld().fxProfile);

  f.toningType = 1;
  f.monotoneHue = 200;
  f.monotoneSaturation = 20;
  p->setAdjustments(s);
  EXPECT_TRUE(p->colorWorld().fxProfile);

  // Settings from a file beyond the panel's range stay inside it.
  f.brightnessShadows = -400;
  f.highlights = 1000;
  p->setAdjustments(s);
  // -25 is a quarter of -100, in line with 4 giving 1 above. Highlights are held to 100, which
  // turns into a highlight brightness of -8.
  EXPECT_FLOAT_EQ(p->parameters().tone.brightnessShadows, -25.0f);
  EXPECT_FLOAT_EQ(p->parameters().tone.brightnessHighlights, -8.0f);
  EXPECT_EQ(p->parameters().tone.highlights, 100.0f);
}

}  // namespace
