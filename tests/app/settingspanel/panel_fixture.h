/*
 * Drives a whole settings panel from test code. Set-up builds a controller over the standard user
 * defaults and a scripted prompt, then adds the panes with a profile source that has nothing to
 * offer. The helpers imitate a user by first giving a control its new state and then sending its
 * action to the controller. What comes back out is collected where a test can read it: hand-overs
 * to the batch in the fixture, change messages in a processor the test attaches itself.
 */
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/document/image_document.h"
#include "app/settingspanel/panel_panes.h"
#include "app/settingspanel/panel_profiles.h"
#include "app/settingspanel/settings_controller.h"
#include "platform/dispatch/main_queue.h"
#include "platform/foundation/user_defaults.h"
#include "settings/qv_settings.h"
#include "tests/app/scripted_prompt.h"
#include "tests/support/test_paths.h"

namespace panel_test {

// The change methods the panel sent, in order.
class RecordingProcessor : public PreviewProcessor {
 public:
  void groupChanged(SettingsGroup group, const QVSettings& settings) override {
    // Keeps the address, not a copy: reading through it later shows the settings as they are by
    // then, and only while that object still lives.
    sent.push_back({group, &settings});
  }
  void colorManagementGlobalOptionsChanged() override { ++colorManagementChanges; }
  std::vector<std::pair<SettingsGroup, const QVSettings*>> sent;
  int colorManagementChanges = 0;
};

// No profile catalogue and no colour spaces: the profile popups keep their fixed entries.
class NoPanelProfiles : public PanelProfiles {
 public:
  std::vector<std::string> inputProfileNames() const override { return {}; }
  std::vector<std::string> ownOutputProfileNames() const override { return {}; }
  std::vector<std::string> displayProfileNames() const override { return {}; }
  IccProfileHandle loadInputProfile(const std::string&) override { return nullptr; }
  IccProfileHandle loadWorkingProfile(const std::string&) override { return nullptr; }
  const IccProfile* standardProfile(StandardColorSpace) override { return nullptr; }
  IccProfileHandle globalOutputProfile() override { return nullptr; }
};

// A controller with every pane's controls, as the application makes it.
class PanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("XDG_CONFIG_HOME", test_support::process_config_dir().c_str(), 1);
    // Both the environment and the main thread are settled before the controller is made. The 1
    // above lets setenv replace a value inherited from the shell.
    dispatch::MainQueue::shared().become_main_thread();
    controller_ = QVSettingsController::create(
        foundation::UserDefaults::standard(), prompt_,
        {[this](const auto& documents) { handedToBatch_.push_back(documents); }, nullptr});
    addPanelPanes(*controller_, std::make_shared<NoPanelProfiles>());
  }

  PanelControls& controls() { return controller_->controls(); }
  QVSettings& settings() { return *controller_->currentSettings(); }
  // The user moves a slider to `value`.
  void moveSlider(const std::string& field, const std::string& action, double value) {
    controls().setSlider(field, value);
    controller_->sendAction(action, ControlSender::control());
  }
  void choosePopup(const std::string& popup, const std::string& action, int32_t tag) {
    controls().selectPopupTag(popup, tag);
    controller_->sendAction(action, ControlSender::control());
  }
  // Press and release bracket the whole run, so positions {10, 20} give one press, two
  // set-and-send pairs and one release.
  void dragSlider(const std::string& field, const std::string& action,
                  const std::vector<double>& positions) {
    controller_->sliderMousePressed();
    for (double position : positions) moveSlider(field, action, position);
    controller_->sliderMouseReleased();
  }

  // Saves `stored` as a settings file the settings popup lists after its fixed entries.
  void offerAsPreset(QVSettings& stored, const std::string& name) {
    const std::filesystem::path folder = test_support::process_config_dir() / "presets";
    std::filesystem::create_directories(folder);
    stored.setName(name);
    const std::filesystem::path file = folder / (name + ".kwsf");
    // A failed ASSERT leaves only this helper: the calling test goes on, with no preset offered.
    ASSERT_TRUE(stored.saveSettingsToFileAtPath(file, true));
    // Captures by value because the lister stays with the controller after this function has
    // returned.
    controller_->setPresetLister([file, name] {
      return std::vector<SettingsPopupEntry>{{name, false, true, file}};
    });
    controller_->updateSettingsList();
  }

  // Stands before controller_, as does handedToBatch_, because members are destroyed in reverse
  // order: the controller was given this prompt and a callback that appends to the list.
  app_test::ScriptedPrompt prompt_;
  // What the panel has handed to the batch, a send at a time.
  std::vector<std::vector<std::shared_ptr<BatchImageDocument>>> handedToBatch_;
  std::shared_ptr<QVSettingsController> controller_;
};

}  // namespace panel_test
