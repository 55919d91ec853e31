#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/document/image_document.h"
#include "app/settingspanel/settings_controller.h"
#include "platform/dispatch/main_queue.h"
#include "platform/foundation/user_defaults.h"
#include "settings/qv_settings.h"
#include "tests/app/scripted_prompt.h"
#include "tests/app/settingspanel/panel_fixture.h"
#include "tests/app/settingspanel/support_folders_fixture.h"

namespace settingspanel_test {

// A controller over scratch folders and preferences, for the panes added by each test.
class PanelPaneTest : public SupportFoldersTest {
 protected:
  void SetUp() override {
    dispatch::MainQueue::shared().become_main_thread();
    controller_ = QVSettingsController::create(defaults_, prompt_,
                                               {nullptr, [this] { return openDocuments_; }});
  }

  PanelControls& controls() { return controller_->controls(); }
  QVSettings& settings() { return *controller_->currentSettings(); }
  void send(const std::string& action, const ControlSender& sender = ControlSender::control()) {
    controller_->sendAction(action, sender);
  }
  // The user types `text` into a pair's field (its action runs with the field as sender) and
  // commits it.
  void type(const std::string& field, const std::string& action, const std::string& text) {
    controls().setText(field, text);
    send(action, ControlSender::field());
    controller_->commitTypedValue();
  }
  void choosePopup(const std::string& popup, const std::string& action, int32_t tag) {
    controls().selectPopupTag(popup, tag);
    send(action);
  }

  foundation::UserDefaults defaults_{root() / "defaults.plist"};
  app_test::ScriptedPrompt prompt_;
  // The open images the panel's hand-over names.
  std::vector<std::shared_ptr<QVImageDocument>> openDocuments_;
  std::shared_ptr<QVSettingsController> controller_;
};

}  // namespace settingspanel_test
