#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/histogram/histogram.h"
#include "platform/dispatch/serial_queue.h"
#include "settings/preference_names.h"

class QVGlobalProfiles;
namespace foundation {
class UserDefaults;
class NotificationCenter;
}  // namespace foundation

// The statistics fields of the histogram panel.
struct HistogramTexts {
  std::string minR, maxR, minG, maxG, minB, maxB, mean, deviation, pixels;
  bool operator==(const HistogramTexts&) const = default;
};

// The rules of the histogram panel's controls, drawing and readouts.
namespace histogram_panel {
inline constexpr const char* kLastType = "lastHistogramType";
inline constexpr const char* kLastBinCount = "lastHistogramBinCount";
inline constexpr const char* kIsExpanded = "histogramIsExpanded";
inline constexpr const char* kIsOpen = "histogramIsOpen";
inline constexpr int kNamedProfileType = 100;
inline constexpr int kTallestBarPoints = 255;

int kindForTypeTag(int64_t tag);
int binCountForTag(int64_t tag);
int binCountTag(int binCount);
// The panel's content width and the view's width for a bin count.
int panelContentWidth(int binCount);
int viewWidth(int binCount);
// The vertical gain of the slider value s: 10 ^ ((s - 25) / 25).
float gainForSlider(double s);
// Points per count: 99 over the fifth-tallest bin, times the gain, so a few spikes never
// flatten the rest.
float barScale(const std::vector<uint64_t>& bins, float gain);
// The bin under a pointer at x in the view (one point of frame on the left).
int binUnderPointer(double x, int binCount);
HistogramTexts texts(const QVHistogram& histogram, int kind, bool use16bitLabels);

struct ColorSpaceItem {
  std::string title;
  int tag = 0;  // 0 for profiles chosen by name
  bool enabled = true;
  bool separator = false;
};
// The popup's items: the common spaces, then the bundled, display and printer profiles.
std::vector<ColorSpaceItem> colorSpaceItems(const std::vector<std::string>& bundled,
                                            const std::vector<std::string>& display,
                                            const std::vector<std::string>& printer);
}  // namespace histogram_panel

// What the panel's widgets do for the counter; called on the main thread.
class HistogramPanelSurface {
 public:
  virtual ~HistogramPanelSurface() = default;
  virtual void setBusy(bool busy) = 0;
  // Null: the fields are emptied.
  virtual void showTexts(const std::optional<HistogramTexts>& texts) = 0;
  virtual void redrawHistogram() = 0;
};

// The histogram view's counting: every change of preview, kind or bin count raises the cancel
// flag at once and queues a pass on the histogram's own serial queue; passes count only while
// the panel is shown. The drawing reads the last complete snapshots.
class HistogramCounter : public std::enable_shared_from_this<HistogramCounter> {
 public:
  static std::shared_ptr<HistogramCounter> create(HistogramPanelSurface* surface);
  ~HistogramCounter();

  // Any thread. The buffer is kept until the next one replaces it.
  void updateHistogram(std::shared_ptr<const PreviewImage> buffer, const IccProfile* profile);
  void setHistogramType(int type);
  void setHistogramBinCount(int binCount);
  void setUse16bitLabels(bool use16bit) { use16bit_.store(use16bit); }
  void startLoadingThread();
  void killLoadingThread();

  int histogramType() const { return currentType_.load(); }
  int histogramBinCount() const { return currentSize_.load(); }
  QVHistogram::Bins bins(int index, int& binCount);
  // The count under a pointer at x: array 1's bin, or the three colour arrays' sum for kind 5.
  uint64_t countUnderPointer(double x);
  // Waits for the queued passes (the window's close and the tests).
  void drain();

 private:
  explicit HistogramCounter(HistogramPanelSurface* surface);
  void countingTail();

  HistogramPanelSurface* surface_;
  QVHistogram histogram_;
  std::atomic<int> currentType_{kHistogramRGB};
  std::atomic<int> currentSize_{256};
  std::atomic<bool> use16bit_{false};
  // Queue-only state.
  std::shared_ptr<const PreviewImage> currentGWorld_;
  bool histogramIsVisible_ = false;
  dispatch::SerialQueue queue_;
};

// The histogram panel's colour-space popup: the profile of the histogram and the readouts.
class HistogramColorSpaceChoice {
 public:
  HistogramColorSpaceChoice(foundation::UserDefaults& defaults, QVGlobalProfiles& profiles,
                            foundation::NotificationCenter& notifications);
  // Rebuilds the items and selects the stored choice (sRGB when it is gone); returns the index.
  int rebuild(std::vector<histogram_panel::ColorSpaceItem> items);
  // The user picked item `index`; returns the index now selected (the old one when a named
  // profile failed to load).
  int choose(int index);
  const std::vector<histogram_panel::ColorSpaceItem>& items() const { return items_; }

 private:
  foundation::UserDefaults& defaults_;
  QVGlobalProfiles& profiles_;
  foundation::NotificationCenter& notifications_;
  std::vector<histogram_panel::ColorSpaceItem> items_;
  int currentIndex_ = -1;
};
