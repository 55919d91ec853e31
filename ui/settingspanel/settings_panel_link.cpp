#include "ui/settingspanel/settings_panel_link.h"

#include <QAction>
#include <QMenu>

#include "app/launch/app_services.h"
#include "app/settingspanel/panel_panes.h"
#include "app/settingspanel/settings_controller.h"
#include "app/settingspanel/tool_buttons.h"
#include "ui/settingspanel/settings_window.h"

namespace {

constexpr const char* kShowSettings = "Show Settings";
constexpr const char* kHideSettings = "Hide Settings";

// Hides and shows through the link, so the menu item keeps its title in step.
class LinkedSettingsWindow : public QVSettingsWindow {
 public:
  LinkedSettingsWindow(std::shared_ptr<QVSettingsController> controller, QWidget* parent,
                       std::function<void()> closed)
      : QVSettingsWindow(std::move(controller), parent), closed_(std::move(closed)) {}

 protected:
  void closeEvent(QCloseEvent* event) override {
    QVSettingsWindow::closeEvent(event);
    closed_();
  }

 private:
  std::function<void()> closed_;
};

}  // namespace

SettingsPanelLink::SettingsPanelLink(foundation::UserDefaults& defaults, PromptPort& prompt,
                                     QVAppProcessorServices& services,
                                     std::shared_ptr<PanelProfiles> profiles,
                                     QVSettingsController::HandOvers handOvers)
    : services_(services),
      controller_(QVSettingsController::create(defaults, prompt, std::move(handOvers))) {
  addPanelPanes(*controller_, std::move(profiles));
  controller_->setCursorTools(&cursorTools_);
  services_.setSettingsController(controller_.get());
}

SettingsPanelLink::~SettingsPanelLink() {
  controller_->setCursorTools(nullptr);
  services_.setSettingsController(nullptr);
}

std::function<void(const ImageWindowCore::Document&)> SettingsPanelLink::imageLoadedHook() {
  return [this](const ImageWindowCore::Document& document) { imageLoaded(document); };
}

std::function<void(ToolButtons)> SettingsPanelLink::toolButtonsHook() {
  return [this](ToolButtons buttons) { showToolButtons(controller_->controls(), buttons); };
}

void SettingsPanelLink::attach(QWidget* imageWindow, QMenu* windowMenu) {
  window_ = new LinkedSettingsWindow(controller_, imageWindow, [this] {
    if (menuItem_) menuItem_->setText(kShowSettings);
  });
  menuItem_ = windowMenu->addAction(kShowSettings);
  QObject::connect(menuItem_, &QAction::triggered,
                   [this] { setVisible(menuItem_->text() == kShowSettings); });
}

void SettingsPanelLink::imageLoaded(const ImageWindowCore::Document& document) {
  controller_->imageLoaded(document);
  if (document && !shownOnce_ && window_) {
    shownOnce_ = true;
    setVisible(true);
  }
}

void SettingsPanelLink::setVisible(bool visible) {
  if (!window_) return;
  window_->setVisible(visible);
  if (menuItem_) menuItem_->setText(visible ? kHideSettings : kShowSettings);
}
