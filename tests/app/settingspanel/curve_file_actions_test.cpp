/*
 * Loads and saves curve files through the panel and checks the effect on settings, undo, alerts
 * and the remembered folder. Each test writes its bytes into the fixture's folder with write(),
 * then hands the path to load_curves_file or names a target for save_curves_file. The last
 * argument chooses the family: true for the tone curves, false for the RGB and Lab curves. Most
 * tests start from the camera default settings, so a successful load also has to switch to custom,
 * which is an undo step of its own.
 */
#include "app/settingspanel/curve_file_actions.h"

#include <gtest/gtest.h>

#include <fstream>

#include "app/document/image_document.h"
#include "app/settingspanel/curve_files.h"
#include "export/xmp_exporter.h"
#include "platform/foundation/whole_file.h"
#include "tests/app/settingspanel/curve_panel_fixture.h"
#include "tests/app/settingspanel/identity_curve.h"
#include "tests/support/curve_file_writer.h"
#include "tests/support/synthetic_dng.h"

namespace {

using curve_test::CurvePanelTest;
using test_support::big_endian_words;

class CurveFileActionsTest : public CurvePanelTest {
 protected:
  std::filesystem::path write(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::filesystem::path path = dir / name;
    // This must be an EXPECT: the ASSERT macros return without a value and do not compile in a
    // function that returns one.
    EXPECT_TRUE(foundation::write_file_atomically(path, bytes));
    return path;
  }
};

TEST_F(CurveFileActionsTest, ACurvesFileFillsTheFamilyAsOneUndoStep) {
  controller->switchToCustom();
  undo().removeAllActions();
  // L starts away from the identity so that its reset by the load is visible. Writing straight
  // into the settings leaves no undo step, which the canUndo() check below relies on.
  settings().LCurve() = {0, 30, 255, 255};
  // Two records of two (output, input) points: (10, 0), (250, 255) for the master and (5 becomes
  // an input) 0, 5 then 255, 255 for red. The upper-case extension must be recognised too.
  const auto path =
      write("two.ACV", big_endian_words({4, 2, 2, 10, 0, 250, 255, 2, 0, 5, 255, 255}));
  load_curves_file(*curves, path, false);
  EXPECT_EQ(settings().rgbCurve(), (SettingsCurve{0, 10, 255, 250}));
  EXPECT_EQ(settings().redCurve(), (SettingsCurve{5, 0, 255, 255}));
  EXPECT_EQ(settings().LCurve(), kIdentity);
  // The folder is remembered, not the file, and under the key of the RGB and Lab family.
  EXPECT_EQ(defaults.string_for_key(kLastCurvesDirKey), dir.path().string());
  EXPECT_EQ(processor->groups.back(), SettingsGroup::RGBAndLabCurves);
  ASSERT_TRUE(undo().undo());
  // One undo empties the stack, so the master, red and L changes were a single step. The settings
  // were already custom, so the load had no switch to record.
  EXPECT_FALSE(undo().canUndo());
  EXPECT_EQ(settings().LCurve(), (SettingsCurve{0, 30, 255, 255}));
  EXPECT_EQ(settings().rgbCurve(), kIdentity);
}

TEST_F(CurveFileActionsTest, DamagedFilesChangeNothingAndSaySoForTheirFormat) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool tone;
    const char* alert;  // null: no message
  };
  // Files that their reader rejects as malformed raise an alert for the .acv, .crv and .atf names.
  // A two-byte .acv and the damaged tone formats are passed over in silence. The last case holds a
  // well-formed curve, yet without an extension it is not loaded either.
  const Case cases[] = {
      {"empty.acv", big_endian_words({1, 0}), false, "Load Curves File Failed"},
      {"cut.crv", big_endian_words({1, 1, 3, 0, 0}), true, "Load Curves File Failed"},
      {"old.atf",
       test_support::transfer_function_file({0, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 1000},
                                            3),
       false, "Load Transfer Function File Failed"},
      {"tiny.acv", {0, 1}, false, nullptr},
      {"bad.kwcrv", {'K', 'C', 'R', 'X', 0, 0}, true, nullptr},
      {"bad.fcrv", {'I', 'I', 0, 0, 0, 0, 9, 0, 0, 0}, true, nullptr},
      {"bad.leafCurve", std::vector<uint8_t>(60, 0), true, nullptr},
      {"no_extension", big_endian_words({1, 1, 2, 0, 0, 255, 255}), true, nullptr},
  };
  for (const Case& c : cases) {
    // Cleared for each case, so the count of one below belongs to this file alone.
    prompt.alerts.clear();
    load_curves_file(*curves, write(c.name, c.bytes), c.tone);
    if (c.alert) {
      ASSERT_EQ(prompt.alerts.size(), 1u) << c.name;
      EXPECT_EQ(prompt.alerts[0].title, c.alert);
      EXPECT_EQ(prompt.alerts[0].buttons, std::vector<std::string>{"OK"});
    } else {
      EXPECT_TRUE(prompt.alerts.empty()) << c.name;
    }
  }
  // Nothing is reset between the cases, so this one check covers them together: no load recorded a
  // step or even switched the settings to custom.
  EXPECT_FALSE(undo().canUndo());
  EXPECT_EQ(controller->currentSettingsType(), kSettingsCameraDefault);
}

TEST_F(CurveFileActionsTest, ToneFilesGoToTheirReadersByType) {
  // An fcrv master, and a Leaf file chosen under another name.
  load_curves_file(
      *curves,
      write("c.fcrv", test_support::fcrv_file(true, {{0, 0}, {0xFFFFFFFF, 0xFFFFFFFF}}, 2)), true);
  // The two points in the file come back as 19 knots, two numbers each.
  EXPECT_EQ(settings().toneCurveRGBCurve().size(), 38u);
  // Moved off the identity first, to show that loading a Leaf file resets the red curve although
  // the file only brings a master.
  settings().toneCurveRedCurve() = {0, 40, 255, 255};
  load_curves_file(*curves,
                   write("tones.txt", test_support::leaf_tone_curve_file(
                                          false, {{"ToneObj_npts", "2"},
                                                  {"ToneObj_tones", "4000 30000 16383 65535"}})),
                   true);
  EXPECT_EQ(settings().toneCurveRedCurve(), kIdentity);
  EXPECT_TRUE(is_valid_knot_list(settings().toneCurveRGBCurve()));
  // Index 3 is the output of the second knot.
  EXPECT_GT(settings().toneCurveRGBCurve()[3], 0.0);
}

TEST_F(CurveFileActionsTest, AnOwnToneFileReplacesOnlyTheCurvesItNames) {
  // A curve the file does not name. A curves file would reset it to the identity; this format must
  // leave it as it is.
  settings().toneCurveRGBCurve() = {0, 10, 255, 255};
  // The record's number 1 selects the red curve; 0, used further down, is the master.
  load_curves_file(*curves,
                   write("red.kwcrv", test_support::own_tone_curve_file(
                                          "", {{1, {{0, 0}, {40000, 20000}, {65535, 65535}}}})),
                   true);
  EXPECT_NE(settings().toneCurveRedCurve(), kIdentity);
  EXPECT_EQ(settings().toneCurveRGBCurve(), (SettingsCurve{0, 10, 255, 255}));
  ASSERT_TRUE(undo().undo());  // the red curve's step (the switch to custom is its own)
  EXPECT_EQ(settings().toneCurveRedCurve(), kIdentity);
  // No records: nothing changes, not even the kind, but the preview is told.
  while (undo().canUndo()) undo().undo();
  // The loads and undos above notified the processor as well, and the comparison below expects
  // exactly one entry.
  processor->groups.clear();
  load_curves_file(*curves, write("none.kwcrv", test_support::own_tone_curve_file("", {})), true);
  EXPECT_EQ(controller->currentSettingsType(), kSettingsCameraDefault);
  EXPECT_EQ(processor->groups, std::vector<SettingsGroup>{SettingsGroup::ToneCurves});
}

TEST_F(CurveFileActionsTest, AnOwnToneFileFollowsTheCurrentImagesCamera) {
  // The XMP toolkit has to be initialised before anything uses it, so this comes before the first
  // document is opened.
  QVXMPExporter::initializeXMP_SDK();
  const auto film = write("film.kwcrv", test_support::own_tone_curve_file(
                                            "", {{0, {{0, 0}, {32768, 32768}, {65535, 65535}}}}));
  // Opens a small image that differs only in its camera model, makes it current, loads the same
  // curve file and returns the master that results. Each call has a fresh document, so the first
  // result cannot leak into the second.
  auto master_for = [&](const std::string& model) {
    test_support::RgbImage image{16, 16, 255, std::vector<uint16_t>(16 * 16 * 3, 128)};
    test_support::SyntheticDngOptions options;
    options.model = model;
    auto document = QVImageDocument::initWithContentsOfURL(
        write(model + ".dng", test_support::write_synthetic_dng(image, options)), {});
    EXPECT_TRUE(document);
    // EXPECT does not stop the lambda, so a failed open has to leave here before the document is
    // dereferenced.
    if (!document) return SettingsCurve{};
    // The image must be current before the load, since both the camera and the settings to change
    // are taken from it.
    controller->imageLoaded(document);
    load_curves_file(*curves, film, true);
    return document->currentSettings()->toneCurveRGBCurve();
  };
  const SettingsCurve plain = master_for("Synthetic CFA");
  const SettingsCurve sony = master_for("ILCE-7M3");
  ASSERT_TRUE(is_valid_knot_list(plain) && is_valid_knot_list(sony));
  // The file's middle point is 32768 of 65535, about 127.5 in curve units, so the plain camera
  // shows the curve nearly unchanged. The other model must come out at least 20 units darker from
  // the same file.
  EXPECT_NEAR(interpolated_curve_y(plain, 128), 128.0, 2.0);
  EXPECT_LT(interpolated_curve_y(sony, 128), interpolated_curve_y(plain, 128) - 20.0);
}

TEST_F(CurveFileActionsTest, SavedCurvesReadBackAndRememberTheFolder) {
  settings().toneCurveRGBCurve() = {0, 0, 64.7, 90.2, 255, 255};
  settings().toneCurveBlueCurve() = {0, 12, 255, 240};
  // The name has no extension; the save adds .acv, which is the name read back below.
  ASSERT_TRUE(save_curves_file(*curves, dir / "MyCurves", true));
  const auto bytes = foundation::read_whole_file(dir / "MyCurves.acv", kMaxCurveFileBytes);
  ASSERT_TRUE(bytes);
  CurveFileContents back = read_curves_file(*bytes, 4);
  ASSERT_EQ(back.status, CurveFileStatus::Ok);
  // The format holds whole numbers and the writer cuts off fractions: 64.7 becomes 64 and 90.2
  // becomes 90.
  EXPECT_EQ(back.curves[0], (SettingsCurve{0, 0, 64, 90, 255, 255}));
  // The family is stored as master, red, green, blue, so blue is record 3.
  EXPECT_EQ(back.curves[3], (SettingsCurve{0, 12, 255, 240}));
  EXPECT_EQ(defaults.string_for_key(kLastToneCurvesDirKey), dir.path().string());
}

TEST_F(CurveFileActionsTest, AFailedSaveSaysSoAndKeepsTheOldFile) {
  const auto existing = write("keep.acv", {1, 2, 3});
  SettingsCurve twenty;
  // Twenty knots with inputs 0 to 247, one more than the format takes.
  for (int k = 0; k < 20; ++k) twenty.insert(twenty.end(), {k * 13.0, k * 13.0});
  settings().greenCurve() = twenty;
  EXPECT_FALSE(save_curves_file(*curves, existing, false));
  ASSERT_EQ(prompt.alerts.size(), 1u);
  EXPECT_EQ(prompt.alerts[0].message,
            "Curves file format only supports curves with up to 19 points.");
  // The curves are refused before the target is touched, so the three old bytes are still there.
  EXPECT_EQ(foundation::read_whole_file(existing, 16), (std::vector<uint8_t>{1, 2, 3}));
  // Made writable again, so that the next two failures can only come from the path.
  settings().greenCurve() = kIdentity;
  // A folder occupies the target name and cannot be replaced by a file.
  std::filesystem::create_directory(dir / "folder.acv");
  EXPECT_FALSE(save_curves_file(*curves, dir / "folder.acv", false));
  EXPECT_EQ(prompt.alerts.back().message, "Unable to delete existing file in this location.");
  EXPECT_FALSE(save_curves_file(*curves, dir / "missing" / "c.acv", false));
  EXPECT_EQ(prompt.alerts.back().title, "Curves Save Failed");
  EXPECT_EQ(prompt.alerts.size(), 3u);
  // Only a successful save may remember its folder.
  EXPECT_FALSE(defaults.string_for_key(kLastCurvesDirKey));
}

}  // namespace
