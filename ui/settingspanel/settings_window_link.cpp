/*
 * Keeps one menu item and one settings window in step. The item's text is the record of what the
 * next click does: choosing it compares that text and passes the answer to setVisible, which
 * changes window and title together. A close by the user goes round setVisible, so the window's
 * subclass reports it through a callback.
 */
#include "ui/settingspanel/settings_window_link.h"

#include <QAction>
#include <QMenu>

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
    // The base class handles the close first, then the callback puts the item's title back to
    // "Show Settings".
    QVSettingsWindow::closeEvent(event);
    closed_();
  }

 private:
  std::function<void()> closed_;
};

}  // namespace

SettingsWindowLink::SettingsWindowLink(std::shared_ptr<QVSettingsController> controller,
                                       QWidget* imageWindow, QMenu* windowMenu)
    : menuItem_(*windowMenu->addAction(kShowSettings)),
      window_(*new LinkedSettingsWindow(std::move(controller), imageWindow,
                                        [this] { menuItem_.setText(kShowSettings); })) {
  QObject::connect(&menuItem_, &QAction::triggered,
                   [this] { setVisible(menuItem_.text() == kShowSettings); });
}

void SettingsWindowLink::imageLoaded(const ImageWindowCore::Document& document) {
  // An empty document leaves shownOnce_ false, so a later real image still opens the window. Once
  // set, further images don't reopen a window the user has hidden.
  if (document && !shownOnce_) {
    shownOnce_ = true;
    setVisible(true);
  }
}

void SettingsWindowLink::setVisible(bool visible) {
  window_.setVisible(visible);
  menuItem_.setText(visible ? kHideSettings : kShowSettings);
}
