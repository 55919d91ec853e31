/*
 * Checks how the open panel's options, its start folder and the target window for opened files
 * pass through the user defaults. Most tests write through one function, then read back both
 * through its counterpart and through the raw preference keys, so that the stored form is pinned
 * as well as the round trip. Questions to the user are answered by a scripted prompt, which also
 * records what was asked.
 */
#include "app/document/open_options.h"

#include <gtest/gtest.h>

#include <fstream>

#include "app/imagewindow/application_commands.h"
#include "app/launch/app_startup.h"
#include "platform/foundation/user_defaults.h"
#include "tests/app/scripted_prompt.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

class OpenOptionsTest : public ::testing::Test {
 protected:
  // Registers the application's own preset values, so that reading options nobody has stored gives
  // what a new user would see.
  void SetUp() override { defaults_.register_defaults(registeredPreferenceDefaults()); }

  test_support::ScratchDir scratch_;
  // Built from scratch_, which therefore has to be declared before it.
  foundation::UserDefaults defaults_{scratch_ / "defaults.plist"};
  app_test::ScriptedPrompt prompt_;
};

TEST_F(OpenOptionsTest, EachRawSizeTagShowsItsControls) {
  // Tag 10 shows just the second of the two controls, while 1, 20 and 99 show both. The values -1
  // and 101 check that tags outside the known ones show none.
  const std::pair<int64_t, RawSizeVisibility> cases[] = {
      {-1, {false, false}}, {0, {false, false}}, {1, {true, true}},     {10, {false, true}},
      {20, {true, true}},   {99, {true, true}},  {100, {false, false}}, {101, {false, false}},
  };
  for (const auto& [tag, shown] : cases) EXPECT_EQ(rawSizeVisibility(tag), shown) << tag;
}

TEST_F(OpenOptionsTest, TheOptionsGoBackToThePreferencesTheyCameFrom) {
  const OpenOptions fresh = readOpenOptions(defaults_);
  // Pixel-shift images are combined unless asked not to: the box starts off.
  EXPECT_FALSE(fresh.dontCombinePixelShift);
  EXPECT_FALSE(fresh.recursive);
  EXPECT_EQ(fresh.rawSize, RawSizeOptions{});

  OpenOptions chosen;
  chosen.recursive = true;
  chosen.rawImagesOnly = true;
  // The preference has the opposite sense of the box: false here is stored as true under
  // "CombinePixelShiftImagesPentaxSony".
  chosen.dontCombinePixelShift = false;
  chosen.teleconverterCrop = true;
  chosen.appleRawTag = 2;
  chosen.disclosed = false;
  // The four trims differ, so a mix-up between their keys would show. The option is stored as 20
  // and the last trim, 32, as the bottom one.
  chosen.rawSize = {kRawSizeUserTrims, {8, 16, 24, 32}};
  storeOpenOptions(defaults_, chosen);
  EXPECT_TRUE(defaults_.bool_for_key("CombinePixelShiftImagesPentaxSony"));
  EXPECT_EQ(defaults_.integer_for_key("RawImageSizeOption"), 20);
  EXPECT_EQ(defaults_.integer_for_key("RawImageSizeBottomTrim"), 32);
  EXPECT_EQ(readOpenOptions(defaults_), chosen);

  // Leaving the box on stores NO.
  chosen.dontCombinePixelShift = true;
  storeOpenOptions(defaults_, chosen);
  EXPECT_FALSE(defaults_.bool_for_key("CombinePixelShiftImagesPentaxSony"));
}

TEST_F(OpenOptionsTest, TheNextPanelStartsWhereTheLastChosenPathIs) {
  EXPECT_FALSE(openPanelStartFolder(defaults_));
  const fs::path first = scratch_ / "first", second = scratch_ / "second";
  fs::create_directories(first);
  fs::create_directories(second / "inner");
  std::ofstream(second / "b.dng") << "x";
  // The last path decides: b.dng lies in second, so that folder is used and first is passed over.
  rememberOpenFolder(defaults_, {(first / "a.dng").string(), (second / "b.dng").string()});
  EXPECT_EQ(openPanelStartFolder(defaults_), second);
  // A chosen folder is remembered itself, not its parent.
  rememberOpenFolder(defaults_, {(second / "inner").string()});
  EXPECT_EQ(openPanelStartFolder(defaults_), second / "inner");
  // A path that is gone changes nothing; a remembered folder that is gone is not used.
  rememberOpenFolder(defaults_, {(first / "gone.dng").string()});
  EXPECT_EQ(openPanelStartFolder(defaults_), second / "inner");
  // The preference still names this folder, but it no longer exists, so no start folder is given.
  fs::remove(second / "inner");
  EXPECT_FALSE(openPanelStartFolder(defaults_));
}

TEST_F(OpenOptionsTest, SendingToTheBatchWindowIsConfirmedAndTurnedOffByRemoval) {
  int beeps = 0;
  const auto beep = [&beeps] { ++beeps; };
  // The answer is the index of the button pressed. Cancelling leaves the preference as it was.
  prompt_.answers = {1};  // "Cancel"
  sendOpenFileEventsTo(true, defaults_, prompt_, beep);
  EXPECT_FALSE(opensIntoBatchWindow(defaults_));
  prompt_.answers = {0};  // "OK"
  sendOpenFileEventsTo(true, defaults_, prompt_, beep);
  EXPECT_TRUE(opensIntoBatchWindow(defaults_));
  EXPECT_TRUE(defaults_.bool_for_key("SendOpenEventsToBatch"));
  // Already on: nothing is asked.
  sendOpenFileEventsTo(true, defaults_, prompt_, beep);
  EXPECT_EQ(prompt_.asked, (std::vector<std::string>{"Send Opened Files to Batch Window",
                                                     "Send Opened Files to Batch Window"}));
  // One beep goes with each of the two questions; the third call, with the setting already on,
  // added neither.
  EXPECT_EQ(beeps, 2);
  sendOpenFileEventsTo(false, defaults_, prompt_, beep);
  EXPECT_FALSE(opensIntoBatchWindow(defaults_));
  // Turning the setting off removes the key instead of storing false.
  EXPECT_FALSE(defaults_.object("SendOpenEventsToBatch"));
}

// The menu marks "open for editing" for a stored NO, and that is where the files go.
TEST_F(OpenOptionsTest, AStoredNoOpensForEditingAsTheMenuShows) {
  defaults_.set("SendOpenEventsToBatch", false);
  EXPECT_FALSE(opensIntoBatchWindow(defaults_));
  // An item with no check state at all counts as unchecked here, and so fails the test.
  EXPECT_TRUE(validateAppMenuItem(menu_tags::kOpenForEditing, appMenuState(defaults_, false))
                  .checked.value_or(false));
}

}  // namespace
