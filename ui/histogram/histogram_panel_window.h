#pragma once

#include <functional>
#include <memory>

#include <QWidget>

#include "app/histogram/histogram_panel.h"

class QComboBox;
class QLabel;
class QProgressBar;
class QSlider;
class QToolButton;
class QVHistogramView;

// The floating histogram panel: kind, bin-count and colour-space popups over the bins, the
// vertical gain, and the statistics that the disclosure shows or hides.
class QVHistogramController : public QWidget, public HistogramPanelSurface {
 public:
  struct Setup {
    foundation::UserDefaults* defaults = nullptr;
    // Null: the colour-space popup is left out.
    HistogramColorSpaceChoice* colorSpaces = nullptr;
    std::vector<histogram_panel::ColorSpaceItem> colorSpaceItems;
    std::function<void()> closed;
  };
  QVHistogramController(Setup setup, QWidget* parent);
  ~QVHistogramController() override;

  // Any thread: a finished preview (null: none) and its profile.
  void updateHistogram(std::shared_ptr<const PreviewImage> buffer, const IccProfile* profile);
  HistogramCounter& counter() { return *counter_; }
  QVHistogramView* histogramView() const { return view_; }
  QComboBox* typePopup() const { return typePopup_; }
  QComboBox* binCountPopup() const { return binCountPopup_; }
  QLabel* field(const char* name) const;
  foundation::UserDefaults& defaults() const { return *setup_.defaults; }
  void showPanel();

  // HistogramPanelSurface
  void setBusy(bool busy) override;
  void showTexts(const std::optional<HistogramTexts>& texts) override;
  void redrawHistogram() override;

  void pointerReadout(double x);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void typePopupAction();
  void binCountPopupAction();
  void toggleMoreInfo();

  Setup setup_;
  std::shared_ptr<HistogramCounter> counter_;
  QVHistogramView* view_ = nullptr;
  QComboBox* typePopup_ = nullptr;
  QComboBox* binCountPopup_ = nullptr;
  QComboBox* colorSpacePopup_ = nullptr;
  QSlider* yScaleSlider_ = nullptr;
  QProgressBar* busyArrows_ = nullptr;
  QToolButton* moreLessButton_ = nullptr;
  QWidget* statistics_ = nullptr;
  bool progressBusy_ = false;
};
