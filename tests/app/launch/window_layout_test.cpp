#include "app/launch/window_layout.h"

#include <gtest/gtest.h>

namespace {

using namespace window_layout;

constexpr Size kSettings{512, 800};
constexpr Size kHistogram{306, 380};
constexpr Size kPreferred{1200, 860};

// At a first launch the window leaves room for the panels, which then sit beside it.
TEST(WindowLayout, AtFirstLaunchThePanelsSitBesideTheWindow) {
  struct Case {
    const char* name;
    Rect screen;
    bool histogram;
    Rect window;
  };
  const Case cases[] = {
      // The settings and histogram panels stack in a column right of the window.
      {"large screen", {0, 0, 1920, 1200}, true, {0, 0, 1200, 860}},
      // The histogram does not fit under the settings panel: the window gives it room below.
      {"small screen", {0, 0, 1280, 900}, true, {0, 0, 760, 512}},
      {"small screen, no histogram", {0, 0, 1280, 900}, false, {0, 0, 760, 860}},
      {"offset screen area", {100, 30, 1920, 1170}, true, {100, 30, 1200, 782}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<Size> histogram = c.histogram ? std::optional(kHistogram) : std::nullopt;
    const Rect window = firstWindowFrame(c.screen, kPreferred, kSettings, histogram);
    EXPECT_EQ(window, c.window);
    const PanelFrames panels = panelsBeside(c.screen, window, kSettings, histogram);
    EXPECT_EQ(panels.settings.x, window.right() + kGap);
    EXPECT_FALSE(panels.settings.intersects(window));
    ASSERT_EQ(panels.histogram.has_value(), c.histogram);
    if (!c.histogram) continue;
    EXPECT_FALSE(panels.histogram->intersects(window));
    EXPECT_FALSE(panels.histogram->intersects(panels.settings));
    EXPECT_LE(panels.histogram->bottom(), c.screen.bottom());
  }
}

// A window the user left somewhere gets its panels where there is room around it.
TEST(WindowLayout, PanelsFindTheFreeSideOfAKeptWindow) {
  const Rect screen{0, 0, 1920, 1080};
  struct Case {
    const char* name;
    Rect window;
    Rect settings, histogram;
  };
  const Case cases[] = {
      {"room on the right and below", {0, 0, 1000, 680}, {1008, 0, 512, 800}, {0, 688, 306, 380}},
      // The settings panel goes left; the histogram finds no free side and takes the corner.
      {"window on the right", {900, 100, 1000, 900}, {380, 100, 512, 800}, {0, 700, 306, 380}},
      {"no room anywhere", {0, 0, 1920, 1080}, {1408, 0, 512, 800}, {0, 700, 306, 380}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PanelFrames panels = panelsBeside(screen, c.window, kSettings, kHistogram);
    EXPECT_EQ(panels.settings, c.settings);
    ASSERT_TRUE(panels.histogram);
    EXPECT_EQ(*panels.histogram, c.histogram);
  }
}

// A kept window that a panel would cover gives up the side the panel lies on.
TEST(WindowLayout, AKeptWindowIsCutToLieBesideAPanel) {
  const Rect settings{1206, 0, 512, 800};
  struct Case {
    const char* name;
    Rect window, panel, fitted;
  };
  const Case cases[] = {
      {"grown under the panel", {0, 0, 1587, 860}, settings, {0, 0, 1198, 860}},
      {"clear already", {0, 0, 1198, 860}, settings, {0, 0, 1198, 860}},
      {"panel on the left", {300, 50, 1200, 800}, {0, 0, 512, 800}, {520, 50, 980, 800}},
      {"panel below", {0, 0, 1000, 900}, {0, 600, 700, 380}, {0, 0, 1000, 592}},
      // Every cut would leave too small a window: the user put the panel there.
      {"panel in the middle", {0, 0, 900, 700}, {300, 100, 512, 500}, {0, 0, 900, 700}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Rect fitted = besidePanel(c.window, c.panel);
    EXPECT_EQ(fitted, c.fitted);
    if (fitted != c.window) {
      EXPECT_FALSE(fitted.intersects(c.panel));
    }
  }
}

TEST(WindowLayout, AKeptFrameComesBackWholeOnTheScreen) {
  const Rect screen{0, 0, 1280, 900};
  const Rect kept{2000, -50, 1500, 600};
  const auto read = frameFromText(frameText(kept, {0, 0, 2560, 1440}));
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, kept);
  EXPECT_EQ(fitOnScreen(*read, screen), (Rect{0, 0, 1280, 600}));
  EXPECT_EQ(fitOnScreen({100, 100, 400, 300}, screen), (Rect{100, 100, 400, 300}));
  for (const char* text : {"", "1 2 3", "1 2 0 4 0 0 10 10", "a b c d", "1 2 -3 4"})
    EXPECT_FALSE(frameFromText(text)) << text;
}

}  // namespace
