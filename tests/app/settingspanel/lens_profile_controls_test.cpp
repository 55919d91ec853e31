// The lens pane's profile controls: loading a lens profile file (valid, not a lens profile,
// unreadable, cancelled), the apply boxes a profile or the camera's data allows, the boxes'
// alternating undo and the refresh.
#include "app/settingspanel/lens_profile_controls.h"

#include <gtest/gtest.h>

#include <fstream>

#include "rawdecoder/record/image_info.h"
#include "settings/settings_services.h"
#include "tests/app/settingspanel/presets_panel_fixture.h"

namespace {

namespace fs = std::filesystem;

// A lens profile read from "LCP" data; "distortion" and "vignetting" in it give that data.
class KitLensProfile : public LensProfileModel {
 public:
  explicit KitLensProfile(std::string text) : text_(std::move(text)) {}
  std::string cameraPrettyName() const override { return "Kit Body"; }
  std::string lensPrettyName() const override { return "Kit 35mm"; }
  std::string profileName() const override { return "Kit Profile"; }
  bool hasDistortionParams() const override { return has("distortion"); }
  bool hasVignettingParams() const override { return has("vignetting"); }
  // Reports that it has no figures. These tests use only the names and the two answers above, so
  // neither lookup needs to fill its block.
  bool getDistortionParamsForFocalLength(double, double, _LCP_DistortParams*) const override {
    return false;
  }
  bool getVignetteParamsForFocalLength(double, double, _LCP_VignetteParams*) const override {
    return false;
  }

 private:
  bool has(const char* word) const { return text_.find(word) != std::string::npos; }
  std::string text_;
};

class KitLensServices : public SettingsServices {
 public:
  // Null means that the bytes are no lens profile. The settings then show an alert, whose title is
  // kept below.
  std::shared_ptr<LensProfileModel> makeLensProfile(std::span<const uint8_t> data) override {
    const std::string text(data.begin(), data.end());
    // Searching backwards from position 0 can match only at the very start, so this tests for the
    // prefix.
    if (text.rfind("LCP", 0) != 0) return nullptr;
    return std::make_shared<KitLensProfile>(text);
  }
  void showAlert(const SettingsAlert& alert) override { alerts.push_back(alert.title); }
  std::vector<std::string> alerts;
};

class LensProfileControlsTest : public settingspanel_test::PanelPaneTest {
 protected:
  // The kit services go in before the base class builds the panel, so settings made during its
  // setup already find them. The processor is attached after the refresh, so a test's record does
  // not begin with that.
  void SetUp() override {
    // The services are shared by the whole process, so the ones in place are kept for TearDown to
    // put back. Otherwise later tests would go on using the kit's.
    previous_ = SettingsServices::shared();
    SettingsServices::install(services_);
    PanelPaneTest::SetUp();
    addLensProfileControls(*controller_);
    controller_->updateSettingsWindow();
    processor_ = std::make_shared<panel_test::RecordingProcessor>();
    controller_->setPreviewProcessor(processor_);
  }
  void TearDown() override { SettingsServices::install(previous_); }

  // Creates the folder when needed and returns the full path. The stream is a temporary that
  // closes at the end of its statement, so the contents are on disk before the path is used.
  fs::path lensFile(const std::string& name, const std::string& contents) {
    const fs::path path = root() / "lenses" / name;
    fs::create_directories(path.parent_path());
    std::ofstream(path) << contents;
    return path;
  }
  // Flips the box before sending, because the action takes the new state from the box. A second
  // click therefore goes back to the first state.
  void click(const char* box, const char* action) {
    controls().setBoxState(box, !controls().boxState(box));
    send(action);
  }
  // This is a toggle too: called while the profile is on, it turns it off.
  void turnOn() { click(kEnableLensProfileBox, "doLensProfileEnabledChange"); }

  std::shared_ptr<KitLensServices> services_ = std::make_shared<KitLensServices>();
  std::shared_ptr<SettingsServices> previous_;
  std::shared_ptr<panel_test::RecordingProcessor> processor_;
};

// The file holds only the word for distortion. All three boxes are ticked beforehand, so the load
// must be what clears the other two.
TEST_F(LensProfileControlsTest, ALoadedProfileOffersOnlyTheCorrectionsItHas) {
  turnOn();
  // Set directly rather than through an action, so the flag is stored before the load and can be
  // compared with the box afterwards.
  settings().setLensProfileApplyVignetting(true);
  for (const char* box : {kApplyLensTCABox, kApplyLensDistortionBox, kApplyLensVignettingBox})
    controls().setBoxState(box, true);
  processor_->sent.clear();
  // The loaded profile's entry can be chosen only once there is a profile.
  const auto loadedEntryEnabled = [this] {
    // Gives false as well when the popup has no entry with this tag.
    for (const PopupItem& item : controls().popup(kLensProfilePopup).items)
      if (item.tag == kLensTagLoadedProfile) return item.enabled;
    return false;
  };
  EXPECT_FALSE(loadedEntryEnabled());
  lensProfileFileChosen(*controller_, lensFile("kit.lcp", "LCP distortion"));

  EXPECT_TRUE(loadedEntryEnabled());
  EXPECT_EQ(controls().popup(kLensProfilePopup).selectedTag, kLensTagLoadedProfile);
  EXPECT_EQ(settings().lensProfileType(), kLensTagLoadedProfile);
  EXPECT_EQ(controls().label(kLensCameraText), "Kit Body");
  EXPECT_EQ(controls().label(kLensLensText), "Kit 35mm");
  EXPECT_EQ(controls().label(kLensNameText), "Kit Profile");
  EXPECT_TRUE(controls().boxEnabled(kApplyLensDistortionBox));
  EXPECT_TRUE(controls().boxState(kApplyLensDistortionBox));
  // Profiles carry no chromatic-aberration data; this one has no vignetting either.
  for (const char* box : {kApplyLensTCABox, kApplyLensVignettingBox}) {
    EXPECT_FALSE(controls().boxEnabled(box)) << box;
    EXPECT_FALSE(controls().boxState(box)) << box;
  }
  // The stored flag changes only with the next action that reads the boxes.
  EXPECT_TRUE(settings().lensProfileApplyVignetting());
  // Loading a profile edits the settings, so the panel now counts them as custom.
  EXPECT_EQ(controller_->currentSettingsType(), kSettingsCustom);
  EXPECT_EQ(processor_->sent.back().first, SettingsGroup::LensCorrection);
  // The folder, not the file, is remembered in the defaults, and the next file dialog starts from
  // it.
  EXPECT_EQ(defaults_.string_for_key("lastLCPDir2"), (root() / "lenses").string());
  EXPECT_EQ(lensProfileStartFolder(*controller_), (root() / "lenses").string());
  EXPECT_TRUE(services_->alerts.empty());
}

TEST_F(LensProfileControlsTest, FilesThatGiveNoProfileLeaveThePopupOnTheKindInUse) {
  turnOn();
  lensFile("first.lcp", "LCP distortion vignetting");
  // A profile has to be in use first, or there would be no loaded kind for the popup to return to.
  lensProfileFileChosen(*controller_, root() / "lenses" / "first.lcp");
  ASSERT_TRUE(settings().hasLensProfile());
  struct Case {
    // No path stands for a cancelled dialog.
    std::optional<fs::path> file;
    bool alert;          // the settings said the bytes are no lens profile
    bool keepsProfile;
  };
  // The order matters. The first two cases must find the profile still loaded, and the broken
  // file, which loses it, comes last.
  const Case cases[] = {{std::nullopt, false, true},
                        {root() / "lenses" / "missing.lcp", false, true},
                        {lensFile("broken.lcp", "<xml>no profile</xml>"), true, false}};
  for (const Case& c : cases) {
    services_->alerts.clear();
    // Puts the popup on the load entry, as a user's choice would, so that its return to the kind
    // in use can be seen.
    controls().selectPopupTag(kLensProfilePopup, kLensTagLoadFile);
    lensProfileFileChosen(*controller_, c.file);
    // This holds for the broken file too: its bytes give no profile, but the popup stays on the
    // loaded kind.
    EXPECT_EQ(controls().popup(kLensProfilePopup).selectedTag, kLensTagLoadedProfile);
    EXPECT_EQ(services_->alerts.size(), c.alert ? 1u : 0u);
    EXPECT_EQ(settings().hasLensProfile(), c.keepsProfile);
  }
  // The list is emptied for each case, so this is the broken file's alert. The missing file raised
  // none, since there were no bytes to judge.
  EXPECT_EQ(services_->alerts, std::vector<std::string>{"Lens Profile Load Error"});
}

TEST_F(LensProfileControlsTest, BoxesUndoAndRedoAlternately) {
  struct Row {
    const char* box;
    const char* action;
    const char* undoName;
    bool (QVSettings::*get)() const;
  };
  // Each row pairs a box with its action, the name its undo step must carry and the getter of the
  // flag it stores.
  const Row rows[] = {
      {kEnableLensProfileBox, "doLensProfileEnabledChange", "Lens Profile Enabled Change",
       &QVSettings::lensProfileEnabled},
      {kLensCameraSettingsBox, "doLensProfileUseCameraSettingsChange",
       "Lens Profile Use Camera Settings Change", &QVSettings::lensProfileUseCameraSettings},
      {kApplyLensTCABox, "doLensProfileApplyTCAChange", "Lens Profile TCA Change",
       &QVSettings::lensProfileApplyTCA},
      {kApplyLensDistortionBox, "doLensProfileApplyDistortionChange",
       "Lens Profile Distortion Change", &QVSettings::lensProfileApplyDistortion},
      {kApplyLensVignettingBox, "doLensProfileApplyVignettingChange",
       "Lens Profile Vignetting Change", &QVSettings::lensProfileApplyVignetting}};
  for (const Row& row : rows) {
    controller_->switchToCustom();
    UndoManager& undo = controller_->undoManager();
    // Cleared after the switch to custom, so that only the two clicks below are on the undo list.
    undo.removeAllActions();
    // Each flag starts off. The clicks make it on, then off; the two undos lead back through on to
    // off, and the redo turns it on again.
    click(row.box, row.action);
    EXPECT_TRUE((settings().*row.get)()) << row.box;
    click(row.box, row.action);
    EXPECT_FALSE((settings().*row.get)()) << row.box;
    EXPECT_EQ(undo.undoActionName(), row.undoName);
    ASSERT_TRUE(undo.undo());
    EXPECT_TRUE((settings().*row.get)()) << row.box;
    // Undo must bring back the box as well as the flag, or the next click would flip from the
    // wrong state.
    EXPECT_TRUE(controls().boxState(row.box)) << row.box;
    ASSERT_TRUE(undo.undo());
    EXPECT_FALSE((settings().*row.get)()) << row.box;
    ASSERT_TRUE(undo.redo());
    EXPECT_TRUE((settings().*row.get)()) << row.box;
  }
}

TEST_F(LensProfileControlsTest, OffDisablesTheGroupAndOnFollowsTheCameraData) {
  turnOn();
  EXPECT_TRUE(controls().popup(kLensProfilePopup).enabled);
  // The panel's own settings have no image: no camera data to apply.
  EXPECT_EQ(controls().label(kLensNameText), "None");
  // The enabled pane alone is not enough for these boxes: they also need a source of corrections,
  // and there is neither a profile nor camera data yet.
  EXPECT_FALSE(controls().boxEnabled(kLensCameraSettingsBox));
  EXPECT_FALSE(controls().boxEnabled(kApplyLensDistortionBox));
  EXPECT_TRUE(settings().lensProfileEnabled());
  // Camera data is the kind in use as long as no file has been chosen.
  EXPECT_EQ(settings().lensProfileType(), kLensTagCameraData);
  // Gives the group a source with distortion only, so that the boxes can now differ from one
  // another.
  lensProfileFileChosen(*controller_, lensFile("kit.lcp", "LCP distortion"));
  turnOn();  // off
  EXPECT_FALSE(settings().lensProfileEnabled());
  EXPECT_FALSE(controls().popup(kLensProfilePopup).enabled);
  for (const char* box : {kLensCameraSettingsBox, kApplyLensDistortionBox})
    EXPECT_FALSE(controls().boxEnabled(box)) << box;
  turnOn();
  // The loaded profile outlasted the switch to off, so turning on again enables what it supports
  // without choosing the file again.
  EXPECT_TRUE(controls().boxEnabled(kLensCameraSettingsBox));
  EXPECT_TRUE(controls().boxEnabled(kApplyLensDistortionBox));
  EXPECT_FALSE(controls().boxEnabled(kApplyLensTCABox));
}

TEST_F(LensProfileControlsTest, TheRefreshShowsTheStoredChoice) {
  auto shown = std::make_shared<QVSettings>();
  // The bytes spell "LCP vignetting", so the kit services build a profile with vignetting data
  // only. It comes from stored data here, with no file or dialog involved.
  shown->setLensProfileData(std::make_shared<const std::vector<uint8_t>>(
      std::vector<uint8_t>{'L', 'C', 'P', ' ', 'v', 'i', 'g', 'n', 'e', 't', 't', 'i', 'n', 'g'}));
  shown->setLensProfileEnabled(true);
  shown->setLensProfileType(kLensTagLoadedProfile);
  shown->setLensProfileApplyTCA(true);
  shown->setLensProfileApplyVignetting(true);
  controller_->setCurrentSettings(shown, kSettingsCustom);
  EXPECT_TRUE(controls().boxState(kEnableLensProfileBox));
  EXPECT_EQ(controls().popup(kLensProfilePopup).selectedTag, kLensTagLoadedProfile);
  EXPECT_EQ(controls().label(kLensNameText), "Kit Profile");
  // The refresh shows the stored flag even though the profile has no such data, and only disables
  // the box. Loading a file, by contrast, clears the boxes that it cannot serve.
  EXPECT_TRUE(controls().boxState(kApplyLensTCABox));
  EXPECT_FALSE(controls().boxEnabled(kApplyLensTCABox));
  EXPECT_TRUE(controls().boxEnabled(kApplyLensVignettingBox));
  EXPECT_TRUE(controls().boxEnabled(kLensCameraSettingsBox));

  // Shown straight after settings with a profile, so that names, ticks or enabled boxes left over
  // from those would be noticed.
  auto off = std::make_shared<QVSettings>();
  off->setLensProfileType(kLensTagCameraData);
  off->setLensProfileApplyDistortion(true);
  controller_->setCurrentSettings(off, kSettingsCustom);
  EXPECT_FALSE(controls().boxState(kEnableLensProfileBox));
  EXPECT_FALSE(controls().popup(kLensProfilePopup).enabled);
  // With the profile switched off the camera name is blank, where an enabled pane without a
  // profile gives "None" for the profile name.
  EXPECT_EQ(controls().label(kLensCameraText), "");
  // Without camera distortion data the box shows off, whatever the flag.
  EXPECT_FALSE(controls().boxState(kApplyLensDistortionBox));
  for (const char* box : {kLensCameraSettingsBox, kApplyLensTCABox, kApplyLensDistortionBox,
                          kApplyLensVignettingBox})
    EXPECT_FALSE(controls().boxEnabled(box)) << box;
}

TEST(EmbeddedLensData, KindsFollowTheCameraCorrections) {
  // One plane bends all colours alike, which corrects distortion only. With three planes the
  // colours can be bent separately, so that warp counts as chromatic-aberration data too.
  _DNG_WarpData onePlane{};
  onePlane.plane_count = 1;
  _DNG_WarpData threePlanes{};
  threePlanes.plane_count = 3;
  _DNG_VignetteData vignette{};
  struct Case {
    _DNG_WarpData* warp;
    _DNG_VignetteData* vignette;
    bool tca, distortion, vignetting;
  };
  const Case cases[] = {{nullptr, nullptr, false, false, false},
                        {&onePlane, nullptr, false, true, false},
                        {&threePlanes, nullptr, true, true, false},
                        {nullptr, &vignette, false, false, true}};
  auto info = std::make_unique<_QVImageInfo>();
  // Clears the record before its first use, so that only the two blocks set in the loop can decide
  // the result.
  clear_image_info(info.get());
  for (const Case& c : cases) {
    // Both pointers are set in every pass, null included, so no block carries over from the case
    // before.
    info->dng.dng_warp_data = c.warp;
    info->dng.dng_vignette_data = c.vignette;
    const EmbeddedLensData data = embeddedLensData(info.get());
    EXPECT_EQ(data.tca, c.tca);
    EXPECT_EQ(data.distortion, c.distortion);
    EXPECT_EQ(data.vignetting, c.vignetting);
    // The summary must be true exactly when at least one kind is, so the first case, with no
    // blocks, gives false.
    EXPECT_EQ(data.any(), c.tca || c.distortion || c.vignetting);
  }
  // The record does not own the test's blocks.
  info->dng.dng_warp_data = nullptr;
  info->dng.dng_vignette_data = nullptr;
  // A null record is accepted and gives no kinds.
  EXPECT_FALSE(embeddedLensData(nullptr).any());
}

}  // namespace
