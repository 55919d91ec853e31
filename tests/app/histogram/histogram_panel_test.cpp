/*
 * Checks the histogram panel from its pure helpers up to the objects that hold state. The helpers
 * turn popup tags, slider values and pointer positions into numbers and texts. A counter then runs
 * against a recording surface, which is read after its work is drained and the main queue pumped.
 * Last, the colour space menu works on scratch preferences and stub profile loaders while its
 * notifications are counted.
 */
#include "app/histogram/histogram_panel.h"

#include <gtest/gtest.h>

#include "app/base/global_profiles.h"
#include "color/application_profiles.h"
#include "platform/dispatch/main_queue.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/user_defaults.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace hp = histogram_panel;

// A kind is its tag plus one; tags 12 and -1 fall back to kind 1, and an unknown bin tag gives 256
// bins. The three slider values fit 10^((s - 25) / 25).
TEST(HistogramPanelTest, PopupTagsWidthsAndGain) {
  const std::pair<int64_t, int> kinds[] = {{0, 1}, {1, 2}, {11, 12}, {12, 1}, {-1, 1}};
  for (const auto& [tag, kind] : kinds) EXPECT_EQ(hp::kindForTypeTag(tag), kind) << tag;
  struct Widths {
    int64_t tag;
    int bins, panel, view;
  };
  for (const Widths& w : {Widths{0, 256, 306, 258}, Widths{1, 512, 562, 514},
                          Widths{2, 1024, 1074, 1026}, Widths{7, 256, 306, 258}}) {
    EXPECT_EQ(hp::binCountForTag(w.tag), w.bins);
    EXPECT_EQ(hp::panelContentWidth(w.bins), w.panel);
    EXPECT_EQ(hp::viewWidth(w.bins), w.view);
  }
  EXPECT_FLOAT_EQ(hp::gainForSlider(25), 1.0f);
  EXPECT_FLOAT_EQ(hp::gainForSlider(50), 10.0f);
  EXPECT_FLOAT_EQ(hp::gainForSlider(0), 0.1f);
}

// The fifth tallest count sets the scale, so the four bins of 1000000 are passed over and 50 maps
// to 99. With all bins empty the scale is 1, which avoids dividing by zero.
TEST(HistogramPanelTest, FourSpikesDoNotFlattenTheRest) {
  std::vector<uint64_t> bins(256, 10);
  bins[3] = bins[80] = bins[81] = bins[200] = 1000000;
  bins[9] = 50;  // the fifth tallest reaches the 99-point level
  EXPECT_FLOAT_EQ(hp::barScale(bins, 1.0f), 99.0f / 50);
  EXPECT_FLOAT_EQ(hp::barScale(bins, 2.0f), 2 * 99.0f / 50);
  // Equal counts each keep a place among the five.
  std::vector<uint64_t> flat(256, 7);
  EXPECT_FLOAT_EQ(hp::barScale(flat, 1.0f), 99.0f / 7);
  EXPECT_FLOAT_EQ(hp::barScale(std::vector<uint64_t>(256, 0), 1.0f), 1.0f);
}

// Bin n lies under x from n + 1 up to n + 2, so 1.9 reads bin 0 and 2.0 reads bin 1. Positions
// outside clamp to the first or last bin.
TEST(HistogramPanelTest, PointerReadsTheBinUnderIt) {
  EXPECT_EQ(hp::binUnderPointer(0.5, 256), 0);
  EXPECT_EQ(hp::binUnderPointer(1.9, 256), 0);
  EXPECT_EQ(hp::binUnderPointer(2.0, 256), 1);
  EXPECT_EQ(hp::binUnderPointer(300, 256), 255);
  EXPECT_EQ(hp::binUnderPointer(-4, 1024), 0);
}

// Both pixels are equal, so each channel puts a count of 2 in one bin; green lands in 32768 >> 8 =
// 128 of 256.
std::shared_ptr<const PreviewImage> twoPixels() {
  auto image = std::make_shared<PreviewImage>();
  image->width = 2;
  image->height = 1;
  image->pixels = {65535, 32768, 0, 65535, 32768, 0};
  return image;
}

TEST(HistogramPanelTest, TextsFollowTheLabelDepthAndKind) {
  QVHistogram histogram(256, kHistogramGreen);
  histogram.setBuffer(twoPixels());
  histogram.update();
  const HistogramTexts eight = hp::texts(histogram, kHistogramGreen, false);
  EXPECT_EQ(eight.maxR, "255");
  EXPECT_EQ(eight.minG, "128");
  // The mean keeps its fraction, 32768 * 255 / 65535 = 127.50, while the minimum of the same
  // samples is shown as 128.
  EXPECT_EQ(eight.mean, "127.50");
  EXPECT_EQ(eight.pixels, "2");
  const HistogramTexts sixteen = hp::texts(histogram, kHistogramGreen, true);
  EXPECT_EQ(sixteen.maxR, "65535");
  EXPECT_EQ(sixteen.mean, "32768.00");
  histogram.setType(kHistogramHue);
  histogram.update();
  const HistogramTexts hue = hp::texts(histogram, kHistogramHue, false);
  EXPECT_EQ(hue.mean, "N/A");
  EXPECT_EQ(hue.deviation, "N/A");
}

class RecordingPanel : public HistogramPanelSurface {
 public:
  void setBusy(bool busy) override { busyChanges.push_back(busy); }
  void showTexts(const std::optional<HistogramTexts>& t) override { texts.push_back(t); }
  void redrawHistogram() override { ++redraws; }
  std::vector<bool> busyChanges;
  std::vector<std::optional<HistogramTexts>> texts;
  int redraws = 0;
};

TEST(HistogramPanelTest, CountsOnlyWhileShownAndFollowsKindAndBinCount) {
  RecordingPanel panel;
  const auto counter = HistogramCounter::create(&panel);
  counter->updateHistogram(twoPixels(), nullptr);
  // Drain first, then pump: the counter's work must finish before the main queue can deliver its
  // results to the panel.
  counter->drain();
  dispatch::MainQueue::shared().pump();
  EXPECT_EQ(panel.redraws, 0);  // hidden: the buffer is kept, nothing counted
  int bins = 0;
  EXPECT_EQ(counter->bins(1, bins)[255], 0u);

  // Starting counts the buffer kept from the call above, with no new updateHistogram(). That
  // single pass gives one busy pair and one set of texts.
  counter->startLoadingThread();
  counter->drain();
  dispatch::MainQueue::shared().pump();
  EXPECT_EQ(counter->bins(1, bins)[255], 2u);
  EXPECT_EQ(panel.busyChanges, (std::vector<bool>{true, false}));
  ASSERT_EQ(panel.texts.size(), 1u);
  EXPECT_EQ(panel.texts[0]->pixels, "2");
  EXPECT_EQ(counter->countUnderPointer(256), 2u);

  counter->setHistogramType(kHistogramColors);
  counter->setHistogramBinCount(1024);
  counter->drain();
  dispatch::MainQueue::shared().pump();
  EXPECT_EQ(counter->bins(2, bins)[512], 2u);  // green 32768 in bin 512 of 1024
  EXPECT_EQ(bins, 1024);
  // Kind 5 reads the three colour arrays together.
  EXPECT_EQ(counter->countUnderPointer(513), 2u);
  EXPECT_EQ(counter->countUnderPointer(1), 2u);

  // Without a buffer the texts are withdrawn and the bins zeroed, but the array keeps its 1024
  // entries, so index 512 stays valid.
  counter->updateHistogram(nullptr, nullptr);
  counter->drain();
  dispatch::MainQueue::shared().pump();
  EXPECT_FALSE(panel.texts.back().has_value());
  EXPECT_EQ(counter->bins(2, bins)[512], 0u);

  // Once stopped, a new buffer is not counted; a pass would have put 2 in this bin.
  counter->killLoadingThread();
  counter->updateHistogram(twoPixels(), nullptr);
  counter->drain();
  EXPECT_EQ(counter->bins(2, bins)[512], 0u);
}

// The stub loaders return a profile for "Known" and null for other names, which stands for a
// failed load. scratch_ must be declared before defaults_, because members are initialised in that
// order and the defaults file lies inside the directory.
class ColorSpaceChoiceTest : public ::testing::Test {
 protected:
  ColorSpaceChoiceTest() {
    EXPECT_TRUE(writeApplicationProfiles(scratch_.path() / "icc"));
    QVGlobalProfiles::Hooks hooks;
    hooks.iccResources = scratch_.path() / "icc";
    hooks.loadOutputProfile = [](const std::string& name) -> IccProfileHandle {
      return name == "Known" ? icc_profile_create_srgb() : nullptr;
    };
    hooks.loadWorkingProfile = hooks.loadOutputProfile;
    hooks.storedOutputProfileName = [] { return std::string(); };
    hooks.alert = [](const std::string&, const std::string&) {};
    profiles_ = std::make_unique<QVGlobalProfiles>(hooks);
    notifications_.add_observer(kGlobalCMOptionsChangedNotification, nullptr,
                                [this](const foundation::Notification&) { ++posted_; });
  }

  test_support::ScratchDir scratch_;
  foundation::UserDefaults defaults_{scratch_.path() / "defaults.plist"};
  foundation::NotificationCenter notifications_;
  std::unique_ptr<QVGlobalProfiles> profiles_;
  int posted_ = 0;
};

TEST_F(ColorSpaceChoiceTest, ChoicesAreStoredAndAFailedProfileKeepsTheOldOne) {
  HistogramColorSpaceChoice choice(defaults_, *profiles_, notifications_);
  defaults_.set(kHistogramProfileTypeKey, 100);
  defaults_.set(kHistogramProfileNameKey, "Gone");
  const auto items = hp::colorSpaceItems({"Known", "Broken"}, {}, {"Printer"});
  ASSERT_EQ(items.size(), 13u);
  EXPECT_EQ(items[7].title, "Ostravel Rezaruvav Bundled Profiles");
  EXPECT_FALSE(items[7].enabled);
  // The stored name is not offered: sRGB is chosen and stored.
  EXPECT_EQ(choice.rebuild(items), 1);
  EXPECT_EQ(defaults_.integer_for_key(kHistogramProfileTypeKey), 1);
  EXPECT_FALSE(defaults_.string_for_key(kHistogramProfileNameKey));
  EXPECT_EQ(posted_, 1);

  // What is stored is a profile type, not the menu row: row 4 stores 3 and row 5 stores 5001.
  EXPECT_EQ(choice.choose(4), 4);  // "ProPhoto RGB"
  EXPECT_EQ(defaults_.integer_for_key(kHistogramProfileTypeKey), 3);
  EXPECT_EQ(choice.choose(5), 5);  // "Rec. 2020"
  EXPECT_EQ(defaults_.integer_for_key(kHistogramProfileTypeKey), 5001);
  EXPECT_EQ(choice.choose(8), 8);  // "Known"
  EXPECT_EQ(defaults_.string_for_key(kHistogramProfileNameKey), "Known");
  EXPECT_EQ(choice.choose(9), 8);  // "Broken" fails to load: back to "Known"
  // Five fits one post from the rebuild and one for each of the four choices, the failed one
  // included.
  EXPECT_EQ(posted_, 5);
  EXPECT_EQ(choice.rebuild(items), 8);
}

}  // namespace
