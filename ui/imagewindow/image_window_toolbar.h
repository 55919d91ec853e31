#pragma once

#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "app/imagewindow/image_window_toolbar.h"
#include "app/imagewindow/pixel_readouts.h"

class QAction;
class QLabel;
class QLineEdit;
class QMainWindow;
class QToolBar;
class QWidget;
namespace foundation {
class UserDefaults;
}

// The image window's one toolbar, arranged as the preferences say. Each of the window's items
// is made once and placed where the arrangement puts it; the customisation dialog changes the
// arrangement, which is stored at once and read again by the next window.
class ImageWindowToolbar {
 public:
  // What the window lends to the items.
  struct Sources {
    std::vector<QAction*> cursorTools;   // the tool control's segments
    std::vector<QAction*> clipWarnings;  // the three warning switches
    std::function<void()> zoomIn, zoomOut, actualSize, scaleToFit, rotateLeft, rotateRight;
    // A percentage typed into the scale field.
    std::function<void(float percent)> changeScale;
  };
  ImageWindowToolbar(QMainWindow& window, foundation::UserDefaults& defaults, Sources sources);

  QToolBar* toolBar() const { return bar_; }
  const image_window_toolbar::Configuration& configuration() const { return configuration_; }
  // Which readouts the arrangement carries; only those are filled.
  const image_window_toolbar::ReadoutItems& readouts() const { return readouts_; }
  // A readout field by its name ("rTextField", "xposTextField", ...); nullptr when unknown.
  QLabel* readoutField(std::string_view name) const;
  QLineEdit* scaleField() const { return scaleField_; }

  // Opens the customisation dialog over the window; confirming it arranges the toolbar.
  void customize();
  // Shows `configuration` and stores it.
  void arrange(const image_window_toolbar::Configuration& configuration);

 private:
  void show();
  QAction* makeItem(const image_window_toolbar::ItemDescription& item);
  QWidget* readoutView(std::initializer_list<ReadoutField> fields);
  QWidget* segmentedView(const std::vector<QAction*>& segments);

  QMainWindow& window_;
  foundation::UserDefaults& defaults_;
  Sources sources_;
  QToolBar* bar_ = nullptr;
  QLineEdit* scaleField_ = nullptr;
  std::map<std::string, QLabel*, std::less<>> readoutFields_;
  std::map<std::string, QAction*, std::less<>> items_;  // kept by the window
  std::vector<QAction*> standardItems_;  // separators and spaces of the current arrangement
  image_window_toolbar::Configuration configuration_;
  image_window_toolbar::ReadoutItems readouts_;
};
