#pragma once

#include <functional>
#include <memory>

#include "app/base/panel_menu_item.h"
#include "app/histogram/histogram_panel.h"

class QAction;
class QMenu;
class QWidget;
class QVHistogramController;

// The histogram panel in the application: made at launch as a tool window of the image window,
// fed every finished preview, shown and hidden from the Window menu, and reopened when it was
// open at the last quit. The image window owns the panel; it stops its previews before its
// children go.
class HistogramPanelLink {
 public:
  // Makes the panel above `window` and "Show Histogram" at the end of `windowMenu`.
  HistogramPanelLink(foundation::UserDefaults& defaults, QVGlobalProfiles& profiles,
                     QWidget* window, QMenu* windowMenu);
  HistogramPanelLink(const HistogramPanelLink&) = delete;
  HistogramPanelLink& operator=(const HistogramPanelLink&) = delete;

  QVHistogramController& panel() const { return panel_; }
  // The colour-space items as the profile list now has them (the export panel's too).
  static std::function<std::vector<histogram_panel::ColorSpaceItem>()> profileItems();

 private:
  HistogramColorSpaceChoice colorSpaces_;
  QAction& item_;                 // owned by the Window menu
  QVHistogramController& panel_;  // owned by the image window
  PanelMenuItem menuItem_;
};
