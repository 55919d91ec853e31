/*
 * Drives a ScreenProfileWatch through a fixed series of profile changes and window moves, and
 * compares what its callback hears with what each step allows. The watch is told only a screen
 * number, and the profiles themselves come from a shared table.
 */
#include "app/imagewindow/screen_profile_watch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "tests/app/screen_profile_table.h"

namespace {

// Compares the profile bytes, so two separate handles with the same content count as the same
// profile.
bool sameProfile(const IccProfile* a, const IccProfile* b) {
  const auto x = icc_profile_bytes(a), y = icc_profile_bytes(b);
  return std::equal(x.begin(), x.end(), y.begin(), y.end());
}

// The window follows its own screen's profile: a change on another screen passes unseen, a
// move reads the new screen's profile, and a screen without one answers none (sRGB).
TEST(ScreenProfileWatchTest, FollowsTheProfileOfTheWindowsScreen) {
  app_test::ScreenProfileTable screens;
  const IccProfileHandle linear = app_test::linear_display_profile();
  const IccProfileHandle srgb = icc_profile_create_srgb();
  const auto name = [&](const IccProfileHandle& profile) -> std::string {
    if (!profile) return "none";
    if (sameProfile(profile.get(), linear.get())) return "linear";
    return sameProfile(profile.get(), srgb.get()) ? "sRGB" : "other";
  };
  std::vector<std::string> heard;
  ScreenProfileWatch watch(screens, [&](IccProfileHandle profile) { heard.push_back(name(profile)); });

  // The steps share one watch and one table, so their order matters: "window moves back" hears
  // "none" because "old screen changes" took screen 0's profile away.
  struct Step {
    const char* what;
    int screen;
    bool move;                  // else the screen's profile changes to `profile`
    const IccProfile* profile;
    std::optional<std::string> heard;
  } steps[] = {
      {"other screen changes", 1, false, srgb.get(), std::nullopt},
      {"own screen changes", 0, false, linear.get(), "linear"},
      {"window moves", 1, true, nullptr, "sRGB"},
      {"old screen changes", 0, false, nullptr, std::nullopt},
      {"own screen loses its profile", 1, false, nullptr, "none"},
      {"window moves back", 0, true, nullptr, "none"},
  };
  for (const Step& step : steps) {
    heard.clear();
    if (step.move) {
      watch.windowMovedToScreen(step.screen);
    } else {
      // The table changes before the watch is told, so that the new profile is there to be read.
      screens.set(step.screen, step.profile);
      watch.screenProfileChanged(step.screen);
    }
    // nullopt means the callback was not called, while "none" means it was called with an empty
    // handle.
    EXPECT_EQ(heard.empty() ? std::nullopt : std::optional(heard.front()), step.heard) << step.what;
    EXPECT_LE(heard.size(), 1u) << step.what;
    if (step.move) {
      EXPECT_EQ(watch.windowScreen(), step.screen) << step.what;
    }
  }
}

}  // namespace
