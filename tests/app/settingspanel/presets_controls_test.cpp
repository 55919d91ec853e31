// The panel's presets: the settings popup lists them, a settings file loads as custom settings,
// the save-preset sheet writes, asks before replacing and remembers, and the delete sheet moves
// presets to the trash.
#include "app/settingspanel/presets_controls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "engine/processor.h"
#include "platform/foundation/notification_center.h"
#include "tests/app/settingspanel/presets_panel_fixture.h"

namespace {

namespace fs = std::filesystem;

class PresetsControlsTest : public settingspanel_test::PanelPaneTest {
 protected:
  void SetUp() override {
    // The base set-up has to run first, since it creates the controller that the next two lines
    // dereference.
    PanelPaneTest::SetUp();
    addPresetsControls(*controller_);
    presets_ = std::make_unique<PresetsControls>(*controller_);
  }
  fs::path userPresets() const { return userProduct() / "Presets"; }
  std::vector<std::string> popupTitles() const {
    std::vector<std::string> titles;
    for (const SettingsPopupEntry& entry : controller_->settingsPopupEntries()) {
      titles.push_back(entry.separator ? "-" : entry.title);
    }
    return titles;
  }

  // Built on the base fixture's controller_ and destroyed before it, because a derived class's
  // members go first.
  std::unique_ptr<PresetsControls> presets_;
};

TEST_F(PresetsControlsTest, SavedPresetsFollowTheFixedEntriesOfTheSettingsPopup) {
  QVSettings preset;
  fs::create_directories(userPresets() / "Studio");
  ASSERT_TRUE(preset.saveSettingsToFileAtPath(userPresets() / "Studio" / "Warm.kwsf", true));
  controller_->updateSettingsList();
  const auto& entries = controller_->settingsPopupEntries();
  // A lone preset in a subfolder takes four rows: separator, folder header, separator, preset.
  // That puts the header at offset 1 and the preset at offset 3, so the list must reach at least
  // kFirstPresetIndex + 4 entries before it is indexed.
  ASSERT_GE(entries.size(), static_cast<size_t>(QVSettingsController::kFirstPresetIndex) + 4);
  const SettingsPopupEntry& header = entries[QVSettingsController::kFirstPresetIndex + 1];
  EXPECT_EQ(header.title, "Studio Folder");
  // The header is only a label, so it must not be selectable like the preset below it.
  EXPECT_FALSE(header.enabled);
  const SettingsPopupEntry& warm = entries[QVSettingsController::kFirstPresetIndex + 3];
  EXPECT_EQ(warm.title, "Warm");
  EXPECT_EQ(warm.file, userPresets() / "Studio" / "Warm.kwsf");

  // Choosing it makes its settings the custom settings.
  controller_->doSettingsChange(QVSettingsController::kFirstPresetIndex + 3);
  EXPECT_EQ(controller_->currentSettingsType(), kSettingsCustom);
}

TEST_F(PresetsControlsTest, LoadingASettingsFileOrRefusingOne) {
  QVSettings file;
  file.setContrast(42);
  fs::create_directories(root() / "in");
  ASSERT_TRUE(file.saveSettingsToFileAtPath(root() / "in" / "look.kwsf", true));
  ASSERT_TRUE(loadSettingsFileAtPath(*controller_, root() / "in" / "look.kwsf"));
  EXPECT_EQ(controller_->currentSettingsType(), kSettingsCustom);
  EXPECT_EQ(settings().contrast(), 42);

  fs::create_directories(root() / "other");
  std::ofstream(root() / "other" / "broken.kwsf") << "no settings";
  EXPECT_FALSE(loadSettingsFileAtPath(*controller_, root() / "other" / "broken.kwsf"));
  ASSERT_EQ(prompt_.asked, std::vector<std::string>{"Selected Settings Failed To Load"});
  // The refused file must leave the earlier load untouched, so the contrast is still the 42 from
  // look.kwsf.
  EXPECT_EQ(settings().contrast(), 42);
  // The folder is remembered even when the load fails: the stored path is that of the refused
  // file.
  EXPECT_EQ(defaults_.string_for_key("lastSettingsDir"), (root() / "other").string());
}

TEST_F(PresetsControlsTest, TheSaveSheetWritesAsksBeforeReplacingAndRemembers) {
  fs::create_directories(userPresets() / "Portraits");
  fs::create_directories(userPresets() / "User Presets");
  presets_->openSaveSheet();
  // The fixed rows come first and the other folders on disk follow, which is why Portraits stands
  // after User Presets despite the alphabet. Row 3 is therefore Portraits in the steps below.
  EXPECT_EQ(presets_->saveSheet().folders,
            (std::vector<std::string>{"New Folder...", "Settings", "User Presets", "Portraits"}));
  EXPECT_EQ(presets_->saveSheet().name, "MyPreset");
  EXPECT_EQ(presets_->saveSheet().selected, PresetsControls::kDefaultFolderIndex);

  presets_->savePresetFolderChanged(3);
  presets_->setPresetName("Soft");
  settings().setContrast(-20);
  ASSERT_EQ(presets_->confirmSaveSheet(), PresetsControls::SaveOutcome::Written);
  const fs::path written = userPresets() / "Portraits" / "Soft.kwsf";
  ASSERT_TRUE(fs::exists(written));
  EXPECT_EQ(defaults_.string_for_key("LastNewPresetName"), "Soft");
  EXPECT_EQ(defaults_.string_for_key("LastSavePresetSheetFolder"), "Portraits");

  // The same name again, only the exposure group: declined, then replaced.
  presets_->openSaveSheet();
  EXPECT_EQ(presets_->saveSheet().name, "Soft");
  EXPECT_EQ(presets_->saveSheet().selected, 3u);
  // Clearing every box before ticking one makes this a partial preset, which is saved with the
  // extension .kwpre instead of .kwsf.
  presets_->saveSheetBoxes().setAll(false);
  presets_->saveSheetBoxes().itemClicked(2, true);
  // Answer 1 declines and answer 0 accepts. No Soft.kwpre exists yet at this point, so it is the
  // whole preset of the same name, Soft.kwsf, that raises the question. Declining keeps the sheet
  // open, so the second confirm needs no new openSaveSheet.
  prompt_.answers = {1};
  EXPECT_EQ(presets_->confirmSaveSheet(), PresetsControls::SaveOutcome::KeptOpen);
  EXPECT_FALSE(fs::exists(userPresets() / "Portraits" / "Soft.kwpre"));
  prompt_.answers = {0};
  EXPECT_EQ(presets_->confirmSaveSheet(), PresetsControls::SaveOutcome::Written);
  EXPECT_TRUE(fs::exists(userPresets() / "Portraits" / "Soft.kwpre"));
  // Replacing does not remove the whole preset: the partial one has its own extension, and the two
  // files end up side by side.
  EXPECT_TRUE(fs::exists(written));
}

// Only the application's output profile: a stand-in profile of its own.
class OutputOnlyProfiles : public panel_test::NoPanelProfiles {
 public:
  // Gives the caller a reference of its own, so releasing that handle leaves `output` valid for
  // the byte comparison in the test.
  IccProfileHandle globalOutputProfile() override { return icc_profile_retain(output.get()); }
  IccProfileHandle output = icc_profile_create_srgb();
};

TEST_F(PresetsControlsTest, ProfilesAreWrittenBesideAPresetOnlyWhenAsked) {
  auto profiles = std::make_shared<OutputOnlyProfiles>();
  controller_->setPanelProfiles(profiles);
  const IccProfileHandle working = icc_profile_create_srgb();
  settings().setWorkingProfile(working.get());
  settings().setSrcProfile(working.get());
  // The table's zero rows rely on this: an input profile was set while its type stayed 0.
  ASSERT_EQ(settings().srcProfileType(), 0);
  struct Case {
    const char* name;
    bool beside;
    int32_t inputKind;
    bool input, workingAndOutput;
  };
  // Plain asks for no profiles and gets none. WithAll has input type 0, so the input profile is
  // written along with the other two. ByKind has type 15, for which the input profile is left out
  // while the working and output profiles are still written.
  const Case cases[] = {{"Plain", false, 0, false, false},
                        {"WithAll", true, 0, true, true},
                        {"ByKind", true, 15, false, true}};
  const auto bytesOf = [](const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // The empty braces build the end-of-stream iterator, so the vector takes in the whole file.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  };
  for (const Case& c : cases) {
    settings().setSrcProfileType(c.inputKind);
    // A successful save ends the sheet's use, so each round opens it again. No folder is picked,
    // and the files are expected in User Presets.
    presets_->openSaveSheet();
    presets_->setPresetName(c.name);
    ASSERT_EQ(presets_->confirmSaveSheet(c.beside), PresetsControls::SaveOutcome::Written);
    const fs::path base = userPresets() / "User Presets" / c.name;
    EXPECT_EQ(fs::exists(base.string() + "_InputProfile.icc"), c.input) << c.name;
    EXPECT_EQ(fs::exists(base.string() + "_WorkingProfile.icc"), c.workingAndOutput) << c.name;
    EXPECT_EQ(fs::exists(base.string() + "_OutputProfile.icc"), c.workingAndOutput) << c.name;
    if (c.workingAndOutput) {
      // Comparing the bytes shows that the file holds the application's output profile in full,
      // beyond merely existing.
      const auto expected = icc_profile_bytes(profiles->output.get());
      EXPECT_EQ(bytesOf(base.string() + "_OutputProfile.icc"),
                std::vector<uint8_t>(expected.begin(), expected.end()));
    }
  }
}

TEST_F(PresetsControlsTest, TheProcessingSwitchIsAnAdvancedOption) {
  EXPECT_FALSE(controls().visible(kDisableProcessingBox));
  defaults_.set(kEnableAdvancedOptionsKey, true);
  // The new default is stored before the post, since the notification is what makes the box catch
  // up. The check right after it expects the update to be finished when post returns.
  foundation::NotificationCenter::default_center().post(
      std::string(kGeneralOptionsChangedNotification));
  EXPECT_TRUE(controls().visible(kDisableProcessingBox));

  auto processor = std::make_shared<panel_test::RecordingProcessor>();
  controller_->setPreviewProcessor(processor);
  // Drops anything that attaching the processor may have sent, so the count of one below belongs
  // to the box alone.
  processor->sent.clear();
  controls().setBoxState(kDisableProcessingBox, true);
  send("doDisableProcessingChange");
  EXPECT_TRUE(settings().processingDisabled());
  EXPECT_EQ(controller_->currentSettingsType(), kSettingsCustom);
  ASSERT_EQ(processor->sent.size(), 1u);
  EXPECT_EQ(processor->sent[0].first, SettingsGroup::ProcessingDisabled);
  // The box and the setting agree: nothing to do.
  send("doDisableProcessingChange");
  EXPECT_EQ(processor->sent.size(), 1u);

  defaults_.set(kEnableAdvancedOptionsKey, false);
  foundation::NotificationCenter::default_center().post(
      std::string(kGeneralOptionsChangedNotification));
  EXPECT_FALSE(controls().visible(kDisableProcessingBox));
}

TEST_F(PresetsControlsTest, AnEmptyNameWritesNothing) {
  presets_->openSaveSheet();
  presets_->setPresetName("");
  EXPECT_EQ(presets_->confirmSaveSheet(), PresetsControls::SaveOutcome::Failed);
  EXPECT_EQ(prompt_.asked, std::vector<std::string>{"Save PrestFailed"});
  // Not even the target folder appears: an empty name is refused before a directory is made.
  EXPECT_FALSE(fs::exists(userPresets() / "User Presets"));
}

TEST_F(PresetsControlsTest, ANewFolderIsMadeInsideThePresetsFolderOnly) {
  presets_->openSaveSheet();
  // Surrounding blanks and the newline are trimmed and only the last path component is kept, so
  // this text makes Alps directly in the presets folder, with no Trips and no step upwards.
  presets_->dismissNewPresetFolderSheet("  ../Trips/Alps \n", true);
  EXPECT_TRUE(fs::is_directory(userPresets() / "Alps"));
  EXPECT_EQ(presets_->saveSheet().folders.back(), "Alps");
  EXPECT_EQ(presets_->saveSheet().folders[presets_->saveSheet().selected], "Alps");
  // Blanks alone leave no name after trimming, and the selection falls back from Alps to the
  // default row.
  presets_->dismissNewPresetFolderSheet("   ", true);
  EXPECT_EQ(presets_->saveSheet().selected, PresetsControls::kDefaultFolderIndex);
}

TEST_F(PresetsControlsTest, TheDeleteSheetTrashesPresetsAndLeavesMissingImageSettings) {
  fs::create_directories(userPresets());
  ASSERT_TRUE(QVSettings().saveSettingsToFileAtPath(userPresets() / "Old.kwsf", true));
  const std::vector<PresetMenuItem> entries = presets_->deleteSheetEntries();
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].title, "Image Settings");
  EXPECT_EQ(entries[3].title, "Old");
  // The index counts rows of deleteSheetEntries, fixed ones included, so the only preset is number
  // 3 and not 0.
  presets_->deleteEntry(3);
  EXPECT_FALSE(fs::exists(userPresets() / "Old.kwsf"));
  // The file is moved and not erased, and the empty prompt list below shows that deleteEntry
  // itself asks nothing.
  EXPECT_TRUE(fs::exists(trashFiles() / "Old.kwsf"));
  EXPECT_TRUE(prompt_.asked.empty());

  // An image without saved settings: nothing is deleted and nothing changes.
  controller_->imageLoaded(openImage("Body A"));
  const QVSettingsType kind = controller_->currentSettingsType();
  // Row 0 is Image Settings, which stands for the loaded image's own saved settings and not for a
  // preset file.
  presets_->deleteEntry(0);
  EXPECT_EQ(controller_->currentSettingsType(), kind);
}

}  // namespace
