#pragma once

#include <functional>
#include <memory>

#include "app/base/panel_menu_item.h"
#include "app/histogram/histogram_panel.h"

class QMenu;
class QWidget;
class QVHistogramController;

// The histogram panel in the application: made at launch, fed every finished preview, shown
// and hidden from the Window menu, and reopened when it was open at the last quit. The image
// window owns the panel once attached; it stops its previews before its children go.
class HistogramPanelLink {
 public:
  HistogramPanelLink(foundation::UserDefaults& defaults, QVGlobalProfiles& profiles);
  ~HistogramPanelLink();
  HistogramPanelLink(const HistogramPanelLink&) = delete;
  HistogramPanelLink& operator=(const HistogramPanelLink&) = delete;

  // The image window's hook for finished previews (any thread).
  std::function<void(std::shared_ptr<const PreviewImage>, const IccProfile*)> previewHook();
  // Adds "Show Histogram" to `windowMenu` and reopens the panel when it was open; the panel
  // floats above `window`.
  void attach(QWidget* window, QMenu* windowMenu);
  QVHistogramController* panel() const { return panel_; }
  // The colour-space items as the profile list now has them (the export panel's too).
  std::function<std::vector<histogram_panel::ColorSpaceItem>()> profileItems() const;

 private:
  HistogramColorSpaceChoice colorSpaces_;
  QVHistogramController* panel_ = nullptr;
  bool attached_ = false;
  std::unique_ptr<PanelMenuItem> menuItem_;
};
