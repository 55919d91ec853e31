#pragma once

#include <functional>
#include <string>

#include <QWidget>

#include "platform/foundation/notification_center.h"

class QCheckBox;
class QComboBox;
class QPushButton;
namespace foundation {
class UserDefaults;
}

// "Open with": a box, the popup of the applications remembered under "openWithApps" (name to
// desktop entry) and a button that adds one of the desktop's applications for the output's
// kind of file. The export panel and the batch window each hold one; a choice in either is
// posted as "OpenWithListModified" and the other lists it too.
class OpenWithControls : public QWidget {
 public:
  struct Setup {
    foundation::UserDefaults* defaults = nullptr;
    // The MIME type of the file that will be opened.
    std::function<std::string()> mimeType;
    // The user changed the box or the popup, or chose an application (box on, its name).
    std::function<void(bool enabled, const std::string& name)> changed;
    // Another window added an application: the owner shows its choice again (showChoice).
    std::function<void()> listModified;
  };
  OpenWithControls(Setup setup, QWidget* parent);
  ~OpenWithControls() override;

  // The remembered applications, `name` selected (the first when it is not listed), the box
  // as `enabled`. Without remembered applications the popup keeps its items.
  void showChoice(const std::string& name, bool enabled);
  // An application of the desktop, by its entry: remembered, listed, selected, the box on.
  void addApplication(const std::string& name, const std::string& desktopFile);

  QCheckBox* checkbox() const { return checkbox_; }
  QComboBox* popup() const { return popup_; }
  QPushButton* chooseButton() const { return choose_; }

 private:
  void choose();

  Setup setup_;
  QCheckBox* checkbox_ = nullptr;
  QComboBox* popup_ = nullptr;
  QPushButton* choose_ = nullptr;
  foundation::NotificationCenter::ObserverId observer_ = 0;
};
