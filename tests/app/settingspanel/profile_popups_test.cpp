// The input and working profile popups: what each entry stores, the entries that change
// nothing, the image-dependent entries and selection, a rebuilt catalogue, and the custom
// primaries with the page buttons.
#include "app/settingspanel/profile_popups.h"

#include <gtest/gtest.h>

#include "app/launch/app_services.h"
#include "app/settingspanel/panel_profiles.h"
#include "app/settingspanel/profile_custom_primaries.h"
#include "platform/foundation/notification_center.h"
#include "settings/standard_image_defaults.h"
#include "tests/app/program_profiles.h"
#include "tests/app/settingspanel/program_profiles_fixture.h"
#include "tests/platform/foundation/scoped_env.h"
#include "tests/platform/imageio/standard_image_files.h"

namespace {

// The program's catalogue with a few installed profiles by name: "Kit Input" and "Kit Display"
// load (as sRGB), the "Gone" ones no longer can.
class ListedProfiles : public AppPanelProfiles {
 public:
  using AppPanelProfiles::AppPanelProfiles;
  // The name lists are public members, so a test can change the catalogue after the panel has been
  // built.
  std::vector<std::string> inputProfileNames() const override { return inputNames; }
  std::vector<std::string> displayProfileNames() const override { return displayNames; }
  IccProfileHandle loadInputProfile(const std::string& name) override {
    // Null is how a failed load is reported, so a listed name that returns null plays the part of
    // a profile that has gone.
    return name == "Kit Input" ? icc_profile_create_srgb() : nullptr;
  }
  IccProfileHandle loadWorkingProfile(const std::string& name) override {
    return name == "Kit Display" ? icc_profile_create_srgb() : nullptr;
  }
  std::vector<std::string> inputNames{"Gone Input", "Kit Input"};
  std::vector<std::string> displayNames{"Gone Display", "Kit Display"};
};

// Runs the popups and the custom primaries over the listed catalogue, with a processor that
// records what the panel sends. The record is not cleared in the set-up, so a test that counts
// messages clears it first.
class ProfilePopupsTest : public settingspanel_test::ProgramProfilesPanelTest {
 protected:
  void SetUp() override {
    ProgramProfilesPanelTest::SetUp();
    profiles_ = std::make_shared<ListedProfiles>(*program_.list, program_.profiles);
    // The catalogue is in place before the popups are added and filled, so the kit names are among
    // their entries from the start.
    controller_->setPanelProfiles(profiles_);
    addProfilePopups(*controller_);
    addCustomPrimariesControls(*controller_);
    controller_->updateSettingsWindow();
    processor_ = std::make_shared<panel_test::RecordingProcessor>();
    controller_->setPreviewProcessor(processor_);
  }
  const PopupState& popup(const char* name) { return controls().popup(name); }
  // Finds an entry by its visible title, skipping separators; the first match wins. A missing
  // title marks the test as failed and returns 0, so the test runs on with entry 0.
  size_t indexOfTitle(const char* name, const std::string& title) {
    const auto& items = popup(name).items;
    for (size_t i = 0; i < items.size(); ++i) {
      if (!items[i].separator && items[i].title == title) return i;
    }
    ADD_FAILURE() << title;
    return 0;
  }
  // Selects by position, which suits catalogue profiles found by title and entry 0; the entries
  // with fixed tags go through choosePopup instead.
  void chooseIndex(const char* name, const char* action, size_t index) {
    controls().selectPopupIndex(name, index);
    send(action);
  }
  // Keeps only the groups, in the order sent. Comparing the result with a list of one checks both
  // the group and that nothing else was sent.
  std::vector<SettingsGroup> sentGroups() const {
    std::vector<SettingsGroup> groups;
    for (const auto& [group, settings] : processor_->sent) groups.push_back(group);
    return groups;
  }

  std::shared_ptr<ListedProfiles> profiles_;
  std::shared_ptr<panel_test::RecordingProcessor> processor_;
};

TEST_F(ProfilePopupsTest, WorkingSpacesAreChosenByTagNotPosition) {
  struct Case {
    int32_t tag;
    const IccProfile* profile;
  };
  QVGlobalProfiles& app = *program_.profiles;
  const Case cases[] = {{kWorkingTagDisplayP3, app.displayP3_Profile()},
                        {kWorkingTagAdobeRGB, app.adobeRGB_Profile()},
                        {kWorkingTagSRGB, app.sRGB_Profile()},
                        {kWorkingTagProPhotoRGB, app.proPhotoRGB_Profile()},
                        {kWorkingTagRec2020, app.rec2020_Profile()}};
  for (const Case& c : cases) {
    // Without this check a missing profile could be compared by description as if it were a real
    // one.
    ASSERT_NE(c.profile, nullptr) << c.tag;
    processor_->sent.clear();
    choosePopup(kWorkingProfilePopup, kWorkingProfileAction, c.tag);
    // The profiles are compared by description, not by pointer.
    EXPECT_EQ(settings().workingProfileDescription(),
              QVProfilesList::getProfileDescription(c.profile))
        << c.tag;
    EXPECT_EQ(sentGroups(), std::vector<SettingsGroup>{SettingsGroup::WorkingProfile});
    // The controller keeps its own index of the chosen entry, which has to agree with the popup
    // after a choice.
    EXPECT_EQ(controller_->currentWorkingProfileIndex(),
              static_cast<int32_t>(*popup(kWorkingProfilePopup).selectedIndex));
  }
  EXPECT_EQ(controller_->currentSettingsType(), kSettingsCustom);
  // The same entry again does nothing.
  processor_->sent.clear();
  // Rec. 2020 was the last case of the loop, so it is already the entry in use.
  choosePopup(kWorkingProfilePopup, kWorkingProfileAction, kWorkingTagRec2020);
  EXPECT_TRUE(processor_->sent.empty());
}

// Entry 0 carries the description of the working profile the shown settings came with, and
// choosing it restores that profile after another has been picked.
TEST_F(ProfilePopupsTest, EntryZeroGivesBackTheShownSettingsOwnWorkingProfile) {
  EXPECT_EQ(popup(kWorkingProfilePopup).items[0].title, settings().workingProfileDescription());
  const std::string own = settings().workingProfileDescription();
  choosePopup(kWorkingProfilePopup, kWorkingProfileAction, kWorkingTagDisplayP3);
  // If the settings already used Display P3, the return to entry 0 would prove nothing.
  ASSERT_NE(settings().workingProfileDescription(), own);
  chooseIndex(kWorkingProfilePopup, kWorkingProfileAction, 0);
  EXPECT_EQ(settings().workingProfileDescription(), own);
}

TEST_F(ProfilePopupsTest, InputEntriesStoreTheirKinds) {
  struct Case {
    int32_t tag;
    int32_t kind;
  };
  // The kinds do not follow the order of the entries: the matrix from the file is 17 and the
  // default matrix 18, the profile from the file 19 and the default profile 20.
  for (const Case c : {Case{kInputTagEmbedded1, 15}, Case{kInputTagEmbedded2, 16},
                       Case{kInputTagDngMatrixDefault, 18}, Case{kInputTagDngMatrixFile, 17},
                       Case{kInputTagDngProfileDefault, 20}, Case{kInputTagDngProfileFile, 19},
                       Case{kInputTagDngProfileLoaded, 21}}) {
    processor_->sent.clear();
    // No image is open, so the DNG entries are disabled here; the action still stores the kind of
    // whichever entry is selected.
    choosePopup(kInputProfilePopup, kInputProfileAction, c.tag);
    EXPECT_EQ(settings().srcProfileType(), c.kind) << c.tag;
    EXPECT_EQ(sentGroups(), std::vector<SettingsGroup>{SettingsGroup::InputProfile});
  }
  // A named profile is loaded and stored; "Custom" leaves no profile, so the primaries apply.
  chooseIndex(kInputProfilePopup, kInputProfileAction,
              indexOfTitle(kInputProfilePopup, "Kit Input"));
  // A profile must be present first, or the null check after choosing Custom would pass without
  // anything being removed.
  ASSERT_NE(settings().srcProfile(), nullptr);
  choosePopup(kInputProfilePopup, kInputProfileAction, kInputTagCustom);
  EXPECT_EQ(settings().srcProfile(), nullptr);
  // Kind 0 goes with both a named profile's absence and the custom primaries, which the
  // description confirms.
  EXPECT_EQ(settings().srcProfileType(), 0);
  EXPECT_EQ(settings().srcProfileDescription(), "Custom");
  EXPECT_TRUE(prompt_.asked.empty());
}

TEST_F(ProfilePopupsTest, EntriesThatChangeNothing) {
  // Starts from an entry other than 0, so that going back to the entry in use can be told apart
  // from falling back to the first one.
  choosePopup(kInputProfilePopup, kInputProfileAction, kInputTagEmbedded2);
  const size_t chosen = *popup(kInputProfilePopup).selectedIndex;
  processor_->sent.clear();
  controller_->undoManager().removeAllActions();
  // The load entry returns to the entry in use; choosing that entry again does nothing.
  choosePopup(kInputProfilePopup, kInputProfileAction, kInputTagLoadDngProfile);
  EXPECT_EQ(popup(kInputProfilePopup).selectedIndex, chosen);
  chooseIndex(kInputProfilePopup, kInputProfileAction, chosen);
  // Covers both steps above: neither the load entry nor the repeated choice sends a message.
  EXPECT_TRUE(processor_->sent.empty());
  EXPECT_EQ(settings().srcProfileType(), 16);

  // A profile that no longer loads: alert, back on the entry in use, settings kept, the
  // processor told all the same.
  chooseIndex(kInputProfilePopup, kInputProfileAction,
              indexOfTitle(kInputProfilePopup, "Gone Input"));
  EXPECT_EQ(prompt_.asked, std::vector<std::string>{"Profile Load Failed"});
  EXPECT_EQ(popup(kInputProfilePopup).selectedIndex, chosen);
  EXPECT_EQ(settings().srcProfileType(), 16);
  // The record was empty before the failed load, so this single message comes from it.
  EXPECT_EQ(sentGroups(), std::vector<SettingsGroup>{SettingsGroup::InputProfile});

  const std::string working = settings().workingProfileDescription();
  chooseIndex(kWorkingProfilePopup, kWorkingProfileAction,
              indexOfTitle(kWorkingProfilePopup, "Gone Display"));
  // The alerts are not cleared in between, so the second failed load brings the count to two.
  EXPECT_EQ(prompt_.asked.size(), 2u);
  EXPECT_EQ(popup(kWorkingProfilePopup).selectedIndex, 0u);
  EXPECT_EQ(settings().workingProfileDescription(), working);
  chooseIndex(kWorkingProfilePopup, kWorkingProfileAction,
              indexOfTitle(kWorkingProfilePopup, "Kit Display"));
  // A profile that loads is still taken after the failure; its sRGB description differs from the
  // one in use.
  EXPECT_NE(settings().workingProfileDescription(), working);
}

// Checks that the open image decides which DNG entries are enabled and which entry a stored kind
// selects. A kind whose entry the image cannot offer falls back to entry 0, as does an unknown
// kind such as 99.
TEST_F(ProfilePopupsTest, TheImageDecidesTheDngEntriesAndTheSelection) {
  // Returns false for a disabled entry and also for a tag that is not in the popup.
  const auto enabled = [this](int32_t tag) {
    for (const PopupItem& item : popup(kInputProfilePopup).items) {
      if (!item.separator && item.tag == tag) return item.enabled;
    }
    return false;
  };
  // Steps through consecutive tag values, so the DNG tags have to stay numbered in one run between
  // these two ends.
  for (int32_t tag = kInputTagDngMatrixDefault; tag <= kInputTagDngProfileLoaded; ++tag)
    EXPECT_FALSE(enabled(tag)) << tag;

  struct Case {
    int32_t kind;
    std::optional<int32_t> selectedTag;  // none: entry 0
  };
  // A kit DNG: no embedded profiles, no default colour spec, no loaded camera profile.
  const Case cases[] = {{17, kInputTagDngMatrixFile},
                        {19, kInputTagDngProfileFile},
                        {18, std::nullopt},
                        {16, std::nullopt},
                        {21, std::nullopt},
                        {99, std::nullopt}};
  const auto document = openImage("Body A");
  for (const Case& c : cases) {
    auto shown = std::make_shared<QVSettings>();
    shown->setSrcProfileType(c.kind);
    // The settings go onto the document before it is announced, so that the panel finds the kind
    // under test when it takes up the image.
    document->setCurrentImageSettings(shown, kSettingsCustom);
    controller_->imageLoaded(document);
    const PopupState& input = popup(kInputProfilePopup);
    ASSERT_TRUE(input.selectedIndex) << c.kind;
    if (c.selectedTag) {
      EXPECT_EQ(input.selectedTag, *c.selectedTag) << c.kind;
    } else {
      // For example, kind 18 needs a default colour spec, which this image lacks, so entry 0 is
      // selected instead.
      EXPECT_EQ(input.selectedIndex, 0u) << c.kind;
    }
    EXPECT_EQ(controller_->currentInputProfileIndex(),
              static_cast<int32_t>(*input.selectedIndex));
  }
  EXPECT_TRUE(enabled(kInputTagDngMatrixFile));
  EXPECT_FALSE(enabled(kInputTagDngProfileDefault));
  EXPECT_FALSE(enabled(kInputTagEmbedded1));
  // After a DNG colour default is saved or deleted the window asks again.
  for (const int32_t tag : {kInputTagDngMatrixFile, kInputTagDngProfileFile})
    controls().setPopupItems(kInputProfilePopup, [&] {
      // Works on a copy of the items and hands it back with both entries switched off, so that
      // finding them enabled later can only come from the update call.
      auto items = popup(kInputProfilePopup).items;
      for (PopupItem& item : items)
        if (item.tag == tag) item.enabled = false;
      return items;
    }());
  updateDNGColorDefaultOptions(*controller_);
  // The expectation is taken from the document, as the matrix entry depends on whether it has a
  // colour spec.
  EXPECT_EQ(enabled(kInputTagDngMatrixFile), document->dngColorSpec() != nullptr);
  EXPECT_TRUE(enabled(kInputTagDngProfileFile));
  EXPECT_FALSE(enabled(kInputTagDngMatrixDefault));
  EXPECT_FALSE(enabled(kInputTagDngProfileDefault));
  // Closing the image disables the entries that had come from its file.
  controller_->imageLoaded(nullptr);
  EXPECT_FALSE(enabled(kInputTagDngMatrixFile));
  EXPECT_FALSE(enabled(kInputTagDngProfileFile));
}

// A standard image at its camera default shows its own profile chosen, under the name the
// image gives it.
TEST_F(ProfilePopupsTest, AStandardImageShowsItsOwnProfileChosen) {
  // The resource folder is redirected before the defaults are written and the image is opened, so
  // the document picks up the defaults made here.
  foundation_test::ScopedEnv resources("OR_RESOURCES_DIR", (root() / "resources").string());
  ASSERT_TRUE(writeStandardImageCameraDefaults(root() / "resources" / "CameraDefaults"));
  const std::filesystem::path path = root() / "scan.tif";
  test_support::write_tiff(path, test_support::varied_image(16, 8, 3, 8));
  const auto document = QVImageDocument::initWithContentsOfURL(path, {});
  ASSERT_TRUE(document);
  // The selection below is only meaningful if the image really opened at its camera default.
  ASSERT_EQ(document->currentSettingsType(), kSettingsCameraDefault);
  controller_->imageLoaded(document);
  const PopupState& input = popup(kInputProfilePopup);
  ASSERT_TRUE(input.selectedIndex);
  EXPECT_EQ(input.selectedTag, kInputTagEmbedded1);
  // rfind from position 0 can match only at the start, so this tests the prefix and leaves the
  // rest of the title open.
  EXPECT_EQ(input.items[*input.selectedIndex].title.rfind("Embedded Standard Image Profile", 0),
            0u)
      << input.items[*input.selectedIndex].title;
}

TEST_F(ProfilePopupsTest, ARebuiltCatalogueKeepsTheChosenTitles) {
  const size_t kit = indexOfTitle(kWorkingProfilePopup, "Kit Display");
  chooseIndex(kWorkingProfilePopup, kWorkingProfileAction, kit);
  // One name is added in front, so the same title moves down by one position.
  profiles_->displayNames = {"Another Display", "Gone Display", "Kit Display"};
  profiles_->inputNames = {};
  // The panel has to rebuild its popups while the notification is being posted, because the next
  // line already reads the result.
  foundation::NotificationCenter::default_center().post(QVProfilesList::kProfilesListModified);
  EXPECT_EQ(popup(kWorkingProfilePopup).selectedIndex, kit + 1);
  // The popup follows the title to its new position, while the controller's own index is 0 after
  // the rebuild; the two agree after a choice, but not here.
  EXPECT_EQ(controller_->currentWorkingProfileIndex(), 0);
  for (const PopupItem& item : popup(kInputProfilePopup).items)
    EXPECT_NE(item.title, "Kit Input");
  // No input profile had been chosen, so the selection remains on entry 0 when the named entries
  // disappear.
  EXPECT_EQ(popup(kInputProfilePopup).selectedIndex, 0u);
}

TEST_F(ProfilePopupsTest, CustomPrimariesApplyAsTheInputProfile) {
  EXPECT_EQ(controls().pair("customProfileWhite_x").text, "0.3127");
  // Begins with an embedded profile in use, so that the later change to kind 0 is visible.
  choosePopup(kInputProfilePopup, kInputProfileAction, kInputTagEmbedded1);
  processor_->sent.clear();
  controller_->undoManager().removeAllActions();
  // The stored values typed again change nothing.
  controls().setText("customProfileRed_x", "0.64");
  send(kCustomProfileAction, ControlSender::field());
  // An unchanged value does not even switch the input from the embedded profile to the primaries.
  EXPECT_TRUE(processor_->sent.empty());
  // Changing one field applies the whole set: the gamma is read with a decimal comma, the red x
  // keeps its 0.64, and the input becomes custom.
  controls().setText("customProfileGamma", "2,2");
  send(kCustomProfileAction, ControlSender::field());
  // The nine values come back in one call, with the red x first and the gamma last.
  float v[9];
  settings().getCustomSrcProfileValues(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7],
                                       &v[8]);
  EXPECT_EQ(v[8], 2.2f);
  EXPECT_EQ(v[0], 0.64f);
  EXPECT_EQ(settings().srcProfileType(), 0);
  EXPECT_EQ(sentGroups(), std::vector<SettingsGroup>{SettingsGroup::InputProfile});
  EXPECT_FALSE(controller_->undoManager().canUndo());
}

TEST_F(ProfilePopupsTest, PageButtonsSwitchPagesAndTheCustomOneChoosesCustom) {
  // The tab view is read like a popup, its selected tag being the page shown.
  const auto page = [this] { return popup(kInputTabView).selectedTag; };
  send("doColorMatrixToggle");
  EXPECT_EQ(page(), kColorMatrixPage);
  send("doCustomProfileToggle");  // from another page: back to the profiles only
  EXPECT_EQ(page(), kInputProfilePage);
  // Returning to the profiles page does not choose Custom, so the settings are still the camera
  // defaults.
  EXPECT_EQ(controller_->currentSettingsType(), kSettingsCameraDefault);
  choosePopup(kInputProfilePopup, kInputProfileAction, kInputTagEmbedded1);
  // Pressed on the profiles page, the same button opens the primaries and also chooses Custom,
  // replacing the embedded profile.
  send("doCustomProfileToggle");
  EXPECT_EQ(page(), kCustomPrimariesPage);
  EXPECT_EQ(popup(kInputProfilePopup).selectedTag, kInputTagCustom);
  EXPECT_EQ(settings().srcProfileType(), 0);
  // From the primaries page the matrix button leads back to the profiles, not straight to the
  // matrix.
  send("doColorMatrixToggle");
  EXPECT_EQ(page(), kInputProfilePage);
}

}  // namespace
