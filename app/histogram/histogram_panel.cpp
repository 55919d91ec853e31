/*
 * Holds the number rules behind the histogram panel, runs the counting passes and keeps the stored
 * colour-space choice. A change made through HistogramCounter raises the cancel flag, then queues
 * a block that applies it to the QVHistogram and ends in countingTail, which counts and posts the
 * finished texts and a redraw to the main queue. Statistics are read on that serial queue, while
 * drawing and pointer readouts take snapshots under the histogram's lock.
 * HistogramColorSpaceChoice works apart from the counter: it updates the defaults and the global
 * output profile, then posts a notification.
 */
#include "app/histogram/histogram_panel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "app/base/global_profiles.h"
#include "platform/dispatch/main_queue.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/user_defaults.h"

namespace histogram_panel {

namespace {

constexpr float kEightBitLabel = 0.0038910506f;  // 255 / 65535
// The height the fifth-tallest bin gets at a gain of 1.
constexpr float kTopLevelPoints = 99.0f;
constexpr size_t kSpikesSkipped = 5;

std::string integerText(uint64_t value) { return std::to_string(value); }

std::string floatText(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

// Adding 0.5 before the cast rounds to the nearest 8-bit value: 32768 gives 127.502 + 0.5 and
// reads as 128.
std::string channelText(uint16_t value, bool use16bit) {
  return use16bit ? integerText(value) : integerText(uint64_t(value * kEightBitLabel + 0.5f));
}

}  // namespace

// Tags 1 to 11 become kinds 2 to 12, so tag 4 is kHistogramColors. Tag 0 and anything out of range
// become kHistogramRGB.
int kindForTypeTag(int64_t tag) { return tag >= 1 && tag <= 11 ? int(tag) + 1 : kHistogramRGB; }

int binCountForTag(int64_t tag) { return tag == 2 ? 1024 : tag == 1 ? 512 : 256; }

// The inverse of binCountForTag for 256, 512 and 1024; another count maps to tag 0, the 256-bin
// choice.
int binCountTag(int binCount) { return binCount == 1024 ? 2 : binCount == 512 ? 1 : 0; }

// The content is 48 points wider than viewWidth for the same count, so the two tables must change
// together.
int panelContentWidth(int binCount) { return binCount == 1024 ? 1074 : binCount == 512 ? 562 : 306; }

// One point per bin plus two, as in 256 + 2 = 258; binUnderPointer relies on the first bin
// starting at x = 1.
int viewWidth(int binCount) { return binCount == 1024 ? 1026 : binCount == 512 ? 514 : 258; }

// A slider at 25 leaves the bars as they are, 50 makes them ten times taller and 0 a tenth as
// tall.
float gainForSlider(double s) { return float(std::pow(10.0, (s - 25) / 25)); }

float barScale(const std::vector<uint64_t>& bins, float gain) {
  // The five largest counts, in descending order; an equal count does not displace a kept one.
  std::array<uint64_t, kSpikesSkipped> tallest{};
  for (uint64_t count : bins) {
    for (size_t i = 0; i < tallest.size(); ++i) {
      // A count equal to a kept one moves on to the next slot, so duplicates take a slot each.
      if (count > tallest[i]) {
        // Moves the smaller counts down one place and drops the last: 6 arriving at 9, 7, 5, 3, 1
        // leaves 9, 7, 6, 5, 3. The ranges overlap, so the copy has to run from the back.
        std::copy_backward(tallest.begin() + long(i), tallest.end() - 1, tallest.end());
        tallest[i] = count;
        break;
      }
    }
  }
  const uint64_t fifth = tallest.back();
  // With fewer than five non-empty bins the fifth is 0; the scale is then one point per count,
  // without the gain, and the division is avoided. A fifth count of 198 at gain 1 gives 0.5 points
  // per count.
  return fifth == 0 ? 1.0f : kTopLevelPoints / float(fifth) * gain;
}

int binUnderPointer(double x, int binCount) {
  // Positions on the frame or outside it go to the nearest end: with 256 bins, x = 0.5 gives bin 0
  // and x = 300 gives bin 255. binCount must be at least 1, since std::clamp needs ordered bounds.
  const double clamped = std::clamp(std::trunc(x), 1.0, double(binCount));
  return int(clamped) - 1;
}

HistogramTexts texts(const QVHistogram& histogram, int kind, bool use16bitLabels) {
  HistogramTexts t;
  t.minR = channelText(histogram.minR(), use16bitLabels);
  t.maxR = channelText(histogram.maxR(), use16bitLabels);
  t.minG = channelText(histogram.minG(), use16bitLabels);
  t.maxG = channelText(histogram.maxG(), use16bitLabels);
  t.minB = channelText(histogram.minB(), use16bitLabels);
  t.maxB = channelText(histogram.maxB(), use16bitLabels);
  double mean = histogram.mean(), deviation = histogram.standardDeviation();
  // QVHistogram sets both statistics to zero for hue, so a number here would mislead.
  if (kind == kHistogramHue) {
    t.mean = t.deviation = "N/A";
  } else {
    if (kind == kHistogramCIEChroma) {
      // Brings chroma back from its 0..65535 counting scale to a* b* units, where 181 is about 128
      // times the square root of 2. A mean of 36066 reads as 99.61.
      mean = mean * 181 / 65535;
      deviation = deviation * 181 / 65535;
    } else if (kind != kHistogramCIELightness && kind != kHistogramCIELuminance &&
               !use16bitLabels) {
      // The two kinds excluded above are already in percent, so the 8-bit factor would spoil them.
      // For the rest, a mean of 32768 reads as 127.50.
      mean = float(mean) * kEightBitLabel;
      deviation = float(deviation) * kEightBitLabel;
    }
    t.mean = floatText(mean);
    t.deviation = floatText(deviation);
  }
  t.pixels = integerText(histogram.totalPixels());
  return t;
}

std::vector<ColorSpaceItem> colorSpaceItems(const std::vector<std::string>& bundled,
                                            const std::vector<std::string>& display,
                                            const std::vector<std::string>& printer) {
  // The order matters: the header takes index 0 and sRGB index 1, which rebuild() selects as its
  // fallback.
  std::vector<ColorSpaceItem> items = {{"Common Profiles", 0, false, false},
                                       {"sRGB", 1},
                                       {"Display P3", 5000},
                                       {"AdobeRGB (1998)", 2},
                                       {"ProPhoto RGB", 3},
                                       {"Rec. 2020", 5001}};
  const auto group = [&items](const char* header, const std::vector<std::string>& names) {
    // An empty list adds neither a separator nor a header.
    if (names.empty()) return;
    items.push_back({"", 0, false, true});
    items.push_back({header, 0, false, false});
    // Tag 0 marks a profile found by its title, so choose() and rebuild() treat it differently
    // from the tagged spaces.
    for (const std::string& name : names) items.push_back({name, 0});
  };
  group("Ostravel Rezaruvav Bundled Profiles", bundled);
  group("System Display Profiles", display);
  group("System Printer Profiles", printer);
  return items;
}

}  // namespace histogram_panel

// The constructor is private, so std::make_shared cannot reach it. Ownership by a shared_ptr is
// required, because weak_from_this is used for the blocks sent to the main queue.
std::shared_ptr<HistogramCounter> HistogramCounter::create(HistogramPanelSurface* surface) {
  return std::shared_ptr<HistogramCounter>(new HistogramCounter(surface));
}

HistogramCounter::HistogramCounter(HistogramPanelSurface* surface)
    : surface_(surface), queue_(dispatch::queue_label("HistogramQueue")) {}

// Lets a running pass stop early. queue_ is declared last and so is destroyed first, ahead of the
// histogram_ its blocks use.
HistogramCounter::~HistogramCounter() { histogram_.setCancelLoading(true); }

// Blocks queued earlier have finished when this returns, but the surface updates they posted to
// the main queue may still be pending.
void HistogramCounter::drain() {
  queue_.sync([] {});
}

// Runs on queue_, after the calling block has applied its change. While the panel is hidden that
// change is kept but not counted.
void HistogramCounter::countingTail() {
  if (!histogramIsVisible_) return;
  std::weak_ptr<HistogramCounter> weak = weak_from_this();
  dispatch::MainQueue::shared().async([weak] {
    if (const auto counter = weak.lock()) counter->surface_->setBusy(true);
  });
  // Must come before update(), which returns at once while the flag is raised.
  histogram_.setCancelLoading(false);
  histogram_.update();
  if (histogram_.isUpdating()) return;  // cancelled: a later pass ends the busy state
  std::optional<HistogramTexts> texts;
  // Built here on the queue, because the statistics have no lock, and handed over by value.
  // Without a preview it stays null and the fields are emptied.
  if (currentGWorld_)
    texts = histogram_panel::texts(histogram_, histogram_.type(), use16bit_.load());
  dispatch::MainQueue::shared().async([weak, texts] {
    const auto counter = weak.lock();
    if (!counter) return;
    counter->surface_->setBusy(false);
    counter->surface_->showTexts(texts);
    counter->surface_->redrawHistogram();
  });
}

void HistogramCounter::updateHistogram(std::shared_ptr<const PreviewImage> buffer,
                                       const IccProfile* profile) {
  histogram_.setCancelLoading(true);
  // Retained before queueing, since the block may run after the caller has let go of its own
  // reference.
  std::shared_ptr<const IccProfile> retained(icc_profile_retain(profile).release(),
                                             IccProfileDeleter());
  if (!buffer) {
    std::weak_ptr<HistogramCounter> weak = weak_from_this();
    dispatch::MainQueue::shared().async([weak] {
      if (const auto counter = weak.lock()) counter->surface_->showTexts(std::nullopt);
    });
  }
  queue_.async([this, buffer = std::move(buffer), retained = std::move(retained)] {
    histogram_.setImageProfile(retained.get());
    // The same preview can arrive with another profile; the buffer is then left alone but still
    // recounted.
    if (buffer != currentGWorld_) {
      currentGWorld_ = buffer;
      histogram_.setBuffer(buffer);
    }
    countingTail();
  });
}

void HistogramCounter::setHistogramType(int type) {
  if (type == currentType_.load()) return;
  histogram_.setCancelLoading(true);
  // Holds the requested kind at once, while histogram_.type() follows when the queue reaches the
  // block. A repeated request is thus dropped even before the first is applied.
  currentType_.store(type);
  queue_.async([this, type] {
    histogram_.setType(type);
    countingTail();
  });
}

void HistogramCounter::setHistogramBinCount(int binCount) {
  if (binCount == currentSize_.load()) return;
  histogram_.setCancelLoading(true);
  currentSize_.store(binCount);
  queue_.async([this, binCount] {
    histogram_.setBinCount(binCount);
    countingTail();
  });
}

void HistogramCounter::startLoadingThread() {
  queue_.async([this] {
    // A second start while shown queues no extra count. The first one picks up the preview, kind
    // and bin count set while hidden.
    if (histogramIsVisible_) return;
    histogramIsVisible_ = true;
    countingTail();
  });
}

void HistogramCounter::killLoadingThread() {
  queue_.async([this] { histogramIsVisible_ = false; });
  histogram_.setCancelLoading(true);
}

QVHistogram::Bins HistogramCounter::bins(int index, int& binCount) {
  return histogram_.histogramWithBinCount(index, binCount);
}

uint64_t HistogramCounter::countUnderPointer(double x) {
  int binCount = 0;
  const QVHistogram::Bins first = bins(1, binCount);
  // Uses the size that came with the snapshot, not currentSize_, which may already hold a newer
  // request.
  const int i = histogram_panel::binUnderPointer(x, binCount);
  // Arrays the kind lacks come back empty and count as 0.
  const auto at = [i](const QVHistogram::Bins& b) { return size_t(i) < b.size() ? b[size_t(i)] : 0; };
  uint64_t count = at(first);
  if (histogramType() == kHistogramColors) count += at(bins(2, binCount)) + at(bins(3, binCount));
  return count;
}

HistogramColorSpaceChoice::HistogramColorSpaceChoice(foundation::UserDefaults& defaults,
                                                     QVGlobalProfiles& profiles,
                                                     foundation::NotificationCenter& notifications)
    : defaults_(defaults), profiles_(profiles), notifications_(notifications) {}

int HistogramColorSpaceChoice::rebuild(std::vector<histogram_panel::ColorSpaceItem> items) {
  using namespace histogram_panel;
  items_ = std::move(items);
  const int64_t kind = defaults_.integer_for_key(kHistogramProfileTypeKey);
  const std::string name =
      kind == kNamedProfileType ? defaults_.string_for_key(kHistogramProfileNameKey).value_or("")
                                : "";
  currentIndex_ = -1;
  for (size_t i = 0; i < items_.size() && currentIndex_ < 0; ++i) {
    const ColorSpaceItem& item = items_[i];
    if (!item.enabled || item.separator) continue;
    // A named choice must match the title of an item with tag 0; otherwise the stored kind is
    // compared with the tag. The loop ends at the first match.
    if (kind == kNamedProfileType ? (item.tag == 0 && item.title == name) : item.tag == kind)
      currentIndex_ = int(i);
  }
  if (currentIndex_ < 0) {
    currentIndex_ = 1;  // sRGB
    // The fallback is stored and applied, so defaults and the output profile agree with the popup
    // before observers are told. A found choice changes nothing.
    defaults_.set(kHistogramProfileTypeKey, 1);
    defaults_.remove(kHistogramProfileNameKey);
    profiles_.setGlobalOutputProfileByType(1);
    notifications_.post(kGlobalCMOptionsChangedNotification);
  }
  return currentIndex_;
}

int HistogramColorSpaceChoice::choose(int index) {
  using namespace histogram_panel;
  // Picking the current item again has no effect and posts nothing.
  if (index == currentIndex_ || index < 0 || size_t(index) >= items_.size()) return currentIndex_;
  const ColorSpaceItem& item = items_[size_t(index)];
  if (!item.enabled || item.separator) return currentIndex_;
  if (item.tag != 0) {
    defaults_.set(kHistogramProfileTypeKey, item.tag);
    defaults_.remove(kHistogramProfileNameKey);
    profiles_.setGlobalOutputProfileByType(item.tag);
    currentIndex_ = index;
  } else if (profiles_.setGlobalOutputProfileByName(item.title) == 0) {
    defaults_.set(kHistogramProfileNameKey, item.title);
    // The registered kind (a named profile) applies again.
    defaults_.remove(kHistogramProfileTypeKey);
    currentIndex_ = index;
  }
  notifications_.post(kGlobalCMOptionsChangedNotification);
  return currentIndex_;
}
