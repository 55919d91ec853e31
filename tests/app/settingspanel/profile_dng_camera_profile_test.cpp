// Loading a DNG camera profile: from a DCP file or a DNG that allows it, refused from a DNG
// whose profile may only go with its own image, and refused from a file without one.
#include "app/settingspanel/profile_dng_camera_profile.h"

#include <gtest/gtest.h>

#include <fstream>

#include "app/launch/app_services.h"
#include "app/settingspanel/panel_profiles.h"
#include "app/settingspanel/profile_popups.h"
#include "color/dng_camera_profile.h"
#include "platform/dng/dng_profile_writer.h"
#include "tests/app/program_profiles.h"
#include "tests/app/settingspanel/program_profiles_fixture.h"
#include "tests/support/synthetic_dng.h"
#include "tests/support/temp_file.h"

namespace {

namespace fs = std::filesystem;

// Exercises loading a camera profile into the input profile, in both the accepted and the refused
// case. Each test writes small synthetic files under the test's root, passes them to the loader,
// and compares the settings, the input popup, the alerts and the messages to the preview
// processor. Embed policies 0 and 3 are accepted, 1 and 2 are refused. A successful load ends in
// custom settings whose source profile kind is the value below, while a refusal has to leave
// settings and popup as they were.
constexpr int32_t kSettingsCameraProfileKind = 21;

// Both value() and at() throw when nothing is selected or the index is out of range, so a wrong
// popup fails the test. The result refers into the popup's own items.
const PopupItem& selectedItem(const PopupState& popup) {
  return popup.items.at(popup.selectedIndex.value());
}

class DngCameraProfileLoadTest : public settingspanel_test::ProgramProfilesPanelTest {
 protected:
  void SetUp() override {
    ProgramProfilesPanelTest::SetUp();
    // The panel gets its profile catalogue before the popups are added, and the window is updated
    // after that.
    controller_->setPanelProfiles(
        std::make_shared<AppPanelProfiles>(*program_.list, program_.profiles));
    addProfilePopups(*controller_);
    controller_->updateSettingsWindow();
    processor_ = std::make_shared<panel_test::RecordingProcessor>();
    controller_->setPreviewProcessor(processor_);
    // Starts the record empty, so that later entries come from the test's own steps.
    processor_->sent.clear();
  }
  // A kit DNG carrying a camera profile with the embed policy.
  fs::path dngWithProfile(uint32_t policy) {
    test_support::RgbImage chart;
    chart.width = 16;
    chart.height = 16;
    // Three samples per pixel, 16 * 16 * 3 = 768 in all; the cast makes the product a size_t from
    // the start.
    chart.samples.assign(static_cast<size_t>(chart.width) * chart.height * 3, 100);
    test_support::SyntheticDngOptions options;
    test_support::KitCameraProfile profile;
    profile.name = "Kit Look";
    profile.embed_policy = policy;
    options.camera_profile = profile;
    // The policy is part of the file name, so files for different policies can exist side by side,
    // as the refusal cases need.
    const fs::path path = root() / ("policy" + std::to_string(policy) + ".dng");
    test_support::write_file_bytes(path, test_support::write_synthetic_dng(chart, options));
    return path;
  }
  bool toldInputProfile() const {
    // Other groups may have been sent too; one input profile message is enough.
    for (const auto& [group, settings] : processor_->sent) {
      if (group == SettingsGroup::InputProfile) return true;
    }
    return false;
  }

  std::shared_ptr<panel_test::RecordingProcessor> processor_;
};

TEST_F(DngCameraProfileLoadTest, ADcpOrAnOpenDngProfileBecomesTheInputProfile) {
  // The profile of an open DNG, written out as a DCP file.
  const auto fromDng = QVDNGCameraProfile::initWithFileAtPath(dngWithProfile(0).c_str());
  ASSERT_TRUE(fromDng);
  const fs::path dcp = root() / "Kit Look.dcp";
  test_support::write_file_bytes(dcp, fromDng->getCameraProfileAsData());

  for (const fs::path& file : {dcp, dngWithProfile(3)}) {
    // Going back to camera defaults makes each file prove the switch to custom settings by itself;
    // the record is cleared afterwards so the reset is not counted.
    controller_->setCurrentSettings(nullptr, kSettingsCameraDefault);
    processor_->sent.clear();
    ASSERT_TRUE(loadDNGCameraProfileAtPath(*controller_, file)) << file;
    EXPECT_EQ(controller_->currentSettingsType(), kSettingsCustom);
    EXPECT_TRUE(settings().hasDNGCameraProfile());
    EXPECT_EQ(settings().srcProfileType(), kSettingsCameraProfileKind);
    EXPECT_TRUE(toldInputProfile());
    // Chosen through the input popup: its entry carries the profile's name.
    const PopupState& popup = controls().popup(kInputProfilePopup);
    EXPECT_EQ(selectedItem(popup).tag, kInputTagDngProfileLoaded);
    EXPECT_EQ(selectedItem(popup).title, settings().dngCameraProfilePrettyName());
    // The title is only searched for the name, as the pretty name may hold more text.
    EXPECT_NE(selectedItem(popup).title.find("Kit Look"), std::string::npos);
    EXPECT_TRUE(selectedItem(popup).enabled);
    EXPECT_EQ(controller_->currentInputProfileIndex(), static_cast<int32_t>(*popup.selectedIndex));
  }
  EXPECT_TRUE(prompt_.asked.empty());
  // Both files lie directly in the root, so that is the folder remembered for the next load.
  EXPECT_EQ(defaults_.string_for_key("lastDNGCameraProfileDir2"), root().string());
}

TEST_F(DngCameraProfileLoadTest, RefusedProfilesLeaveTheSettingsAlone) {
  // The temporary stream closes at the end of this statement, so the bytes are on disk before the
  // loader reads them.
  std::ofstream(root() / "empty.dcp") << "not a profile";
  struct Case {
    fs::path file;
    const char* alert;
  };
  const Case cases[] = {{dngWithProfile(1), "DNG Camera Profile Embed Policy Error"},
                        {dngWithProfile(2), "DNG Camera Profile Embed Policy Error"},
                        {root() / "empty.dcp", "DNG Camera Profile Loading Failed"}};
  const auto before = controls().popup(kInputProfilePopup).selectedIndex;
  // Two empty selections would compare equal below, so there must be one to begin with.
  ASSERT_TRUE(before);
  for (const Case& c : cases) {
    prompt_.asked.clear();
    // Puts the popup where a user's choice of the load entry leaves it; the refused load has to
    // move it back.
    controls().selectPopupTag(kInputProfilePopup, kInputTagLoadDngProfile);
    EXPECT_FALSE(loadDNGCameraProfileAtPath(*controller_, c.file)) << c.file;
    EXPECT_EQ(prompt_.asked, std::vector<std::string>{c.alert}) << c.file;
    EXPECT_FALSE(settings().hasDNGCameraProfile());
    EXPECT_EQ(controller_->currentSettingsType(), kSettingsCameraDefault);
    EXPECT_EQ(controls().popup(kInputProfilePopup).selectedIndex, before) << c.file;
  }
  // The record is not cleared inside the loop, so this covers all three refusals.
  EXPECT_FALSE(toldInputProfile());
}

}  // namespace
