/*
 * Runs the choice of images at launch with a scripted open panel and scripted alert answers. The
 * panel callback hands back paths, an empty list standing for a cancel; the first cancel raises
 * one alert, whose yes runs the panel a second time. Whatever that second run gives is final.
 */
#include "app/launch/window_launch.h"

#include <gtest/gtest.h>

#include <deque>

#include "app/launch/app_startup.h"
#include "tests/app/scripted_prompt.h"
#include "tests/support/scratch_dir.h"

namespace {

using Paths = std::vector<std::string>;
constexpr int kYes = 0, kNo = 1;

class WindowLaunchTest : public ::testing::Test {
 protected:
  void SetUp() override { defaults_.register_defaults(registeredPreferenceDefaults()); }

  test_support::ScratchDir scratch_;
  // Built from `scratch_`, so it must stay declared after it: members are initialised in the order
  // of their declaration.
  foundation::UserDefaults defaults_{scratch_ / "defaults.plist"};
};

TEST_F(WindowLaunchTest, TheFirstCancelAsksOnceWhetherToChooseNow) {
  struct Case {
    const char* name;
    std::deque<Paths> panel;  // what each run of the panel gives; empty is a cancel
    std::deque<int> answers;
    Paths expected;
    size_t runs;
  };
  const Case cases[] = {
      {"chosen at once", {{"/a.dng"}}, {}, {"/a.dng"}, 1},
      {"cancel, yes, chosen", {{}, {"/a.dng", "/b"}}, {kYes}, {"/a.dng", "/b"}, 2},
      {"cancel, no", {{}}, {kNo}, {}, 1},
      {"cancel, yes, cancel", {{}, {}}, {kYes}, {}, 2},
      {"alert failed", {{}}, {}, {}, 1},
  };
  for (const Case& c : cases) {
    app_test::ScriptedPrompt prompt;
    prompt.answers = c.answers;
    std::deque<Paths> panel = c.panel;
    size_t runs = 0;
    const Paths chosen = chooseImagesAtLaunch(defaults_, prompt, [&] {
      ++runs;
      // A run past the end of the script counts as a cancel, since front() on an empty deque is
      // undefined; `runs` then shows the surplus run.
      Paths paths = panel.empty() ? Paths{} : panel.front();
      if (!panel.empty()) panel.pop_front();
      return paths;
    });
    EXPECT_EQ(chosen, c.expected) << c.name;
    EXPECT_EQ(runs, c.runs) << c.name;
    const bool cancelled = c.panel.front().empty();
    EXPECT_EQ(prompt.asked.size(), cancelled ? 1u : 0u) << c.name;
    if (cancelled) {
      EXPECT_EQ(prompt.asked[0], "No Image(s) Selected for Editing.");
    }
  }
}

TEST_F(WindowLaunchTest, NoPanelWhenThePreferenceSaysSo) {
  defaults_.set("ShowOpenDialogOnLaunch", false);
  app_test::ScriptedPrompt prompt;
  bool ran = false;
  EXPECT_TRUE(chooseImagesAtLaunch(defaults_, prompt, [&] {
                ran = true;
                return Paths{"/a.dng"};
              }).empty());
  EXPECT_FALSE(ran);
  EXPECT_TRUE(prompt.asked.empty());
}

}  // namespace
