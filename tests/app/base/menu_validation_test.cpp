/*
 * Checks how menu items are enabled, titled and check-marked from a tag and a snapshot of state.
 * validateAppMenuItem works from the application's state and validateWindowMenuItem from the
 * window's, including its current image. Both return a MenuItemState, which the tables compare
 * whole, so an unexpected title or check mark fails a case as surely as a wrong enabled flag.
 * Navigation items are passed on to a callback in the state.
 */
#include "app/base/menu_validation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace menu_tags;

// The fields are enabled, title and check mark. An empty optional means that the rule has nothing
// to say about that part, which differs from a check mark that is off.
const MenuItemState kEnabled{true, std::nullopt, std::nullopt};
const MenuItemState kDisabled{false, std::nullopt, std::nullopt};
MenuItemState checked(bool on) { return {true, std::nullopt, on}; }
MenuItemState titled(const char* title) { return {true, title, std::nullopt}; }

// One row of the application table; name is printed when the row fails.
struct AppCase {
  const char* name;
  AppMenuState state;
  int32_t tag;
  MenuItemState expected;
};

TEST(MenuValidationTest, ApplicationItemsFollowTheOpenImageAndThePreferences) {
  const AppMenuState none{};
  // The flags are, in order, an open image, sending opened images to the batch, and
  // nearest-neighbour scaling.
  const AppMenuState open{true, false, false};
  const AppMenuState toBatch{false, true, false};
  const AppMenuState nearest{false, false, true};
  // The open/send and Lanczos/nearest items work as pairs driven by one flag each: the flag checks
  // one item and unchecks the other, so both sides are tested for both values. Tags 0 and 500 come
  // back enabled with no title or check mark.
  const std::vector<AppCase> cases = {
      {"image item without an image", none, kNeedsImage, kDisabled},
      {"second image item without an image", none, kNeedsImageToo, kDisabled},
      {"image item with an image", open, kNeedsImage, kEnabled},
      {"open for editing by default", none, kOpenForEditing, checked(true)},
      {"send to batch by default", none, kSendOpenedToBatch, checked(false)},
      {"open for editing while sending", toBatch, kOpenForEditing, checked(false)},
      {"send to batch while sending", toBatch, kSendOpenedToBatch, checked(true)},
      {"Lanczos by default", none, kLanczosScaling, checked(true)},
      {"nearest by default", none, kNearestNeighbourScaling, checked(false)},
      {"Lanczos while nearest", nearest, kLanczosScaling, checked(false)},
      {"nearest while nearest", nearest, kNearestNeighbourScaling, checked(true)},
      {"untagged item", none, 0, kEnabled},
      {"bookmarks menu", none, 500, kEnabled},
  };
  for (const AppCase& c : cases)
    EXPECT_EQ(validateAppMenuItem(c.tag, c.state), c.expected) << c.name;
}

struct WindowCase {
  const char* name;
  WindowMenuState state;
  int32_t tag;
  MenuItemState expected;
};

// Builds a state that differs from the default only in what change sets, so each row shows just
// the condition it is about.
WindowMenuState with(const std::function<void(WindowMenuState&)>& change) {
  WindowMenuState state;
  change(state);
  return state;
}

// Takes the flags in the order settings, edited, DNG, raw. supportsOverwrite is not among them and
// keeps its default, under which the overwrite item is disabled.
CurrentImageState image(bool settings, bool edited, bool dng, bool raw) {
  return {settings, edited, dng, raw};
}

TEST(MenuValidationTest, WindowItemsFollowTheWindowAndTheCurrentImage) {
  const WindowMenuState none{};
  // The default state stands at 100 %, with no image and the thumbnails and status bar shown. The
  // size item works as a toggle: away from 100 % it offers 100 %, and at 100 % it offers the last
  // scale, where -1 means fit and 0.3333 is shown as 33%. Revert needs an image that has settings
  // and is edited, so each condition is also tested without the other. A cursor tool item is
  // checked when its tag minus kFirstCursorTool equals the current tool, and a tag past
  // kLastCursorTool gets no check mark even when the tool number would match.
  const std::vector<WindowCase> cases = {
      {"thumbnails shown", none, kToggleThumbnails,
       titled("Hide Thumbnails, drag upper thumbnail border to resize thumbnails")},
      {"thumbnails hidden", with([](auto& s) { s.thumbnailsHidden = true; }), kToggleThumbnails,
       titled("Show Thumbnails")},
      {"not at 100 %", with([](auto& s) { s.scale = 0.5f; }), kActualSize,
       titled("Actual Size (100%)")},
      {"100 % from fit", with([](auto& s) { s.lastScale = -1.0f; }), kActualSize,
       titled("Last Size (To Fit)")},
      {"100 % from a typed 50 %", with([](auto& s) { s.lastScale = 0.5f; }), kActualSize,
       titled("Last Size (50%)")},
      {"last size rounds to whole percent", with([](auto& s) { s.lastScale = 0.3333f; }),
       kActualSize, titled("Last Size (33%)")},
      {"fitting", with([](auto& s) { s.scaleToFitMode = true; }), menu_tags::kScaleToFit,
       checked(true)},
      {"not fitting", none, menu_tags::kScaleToFit, checked(false)},
      {"windowed", none, kFullScreen, titled("Enter Full Screen")},
      {"full screen", with([](auto& s) { s.fullScreen = true; }), kFullScreen,
       titled("Exit Full Screen")},
      {"status bar shown", none, kStatusBar, titled("Hide Status Bar")},
      {"status bar hidden", with([](auto& s) { s.statusBarHidden = true; }), kStatusBar,
       titled("Show Status Bar")},
      {"revert without an image", none, kRevertImageSettings, kDisabled},
      {"revert unedited", with([](auto& s) { s.current = image(true, false, false, true); }),
       kRevertImageSettings, kDisabled},
      {"revert edited without settings",
       with([](auto& s) { s.current = image(false, true, false, true); }), kRevertImageSettings,
       kDisabled},
      {"revert edited", with([](auto& s) { s.current = image(true, true, false, true); }),
       kRevertImageSettings, kEnabled},
      {"DNG default without an image", none, kDNGColorDefault, kDisabled},
      {"DNG default for another raw",
       with([](auto& s) { s.current = image(true, false, false, true); }), kDNGColorDefault,
       kDisabled},
      {"DNG default for a DNG", with([](auto& s) { s.current = image(true, false, true, true); }),
       kDNGColorDefault, kEnabled},
      {"standard-image item without an image", none, kStandardImageOnly, kDisabled},
      {"standard-image item for a raw",
       with([](auto& s) { s.current = image(true, false, false, true); }), kStandardImageOnly,
       kDisabled},
      {"standard-image item for a TIFF",
       with([](auto& s) { s.current = image(true, false, false, false); }), kStandardImageOnly,
       kEnabled},
      {"overwrite item without an image", none, kSupportsOverwrite, kDisabled},
      {"overwrite item for an image with nothing to overwrite",
       with([](auto& s) { s.current = image(true, false, false, true); }), kSupportsOverwrite,
       kDisabled},
      {"overwrite item for a raw opened for a standard image", with([](auto& s) {
         // The image has to be set first: the default state holds none, and the next line reaches
         // into it.
         s.current = image(true, false, false, true);
         s.current->supportsOverwrite = true;
       }),
       kSupportsOverwrite, kEnabled},
      {"highlight warning on", with([](auto& s) { s.highlightWarning = true; }),
       kHighlightWarning, checked(true)},
      {"shadow warning off", with([](auto& s) { s.highlightWarning = true; }), kShadowWarning,
       checked(false)},
      {"saturation warning on", with([](auto& s) { s.saturationWarning = true; }),
       kSaturationWarning, checked(true)},
      {"grid hidden", none, kAlignmentGrid, titled("Show Grid Lines")},
      {"grid shown", with([](auto& s) { s.gridShown = true; }), kAlignmentGrid,
       titled("Hide Grid Lines")},
      {"tool 2 is current", with([](auto& s) { s.cursorTool = 2; }), kFirstCursorTool + 2,
       checked(true)},
      {"tool 0 is not current", with([](auto& s) { s.cursorTool = 2; }), kFirstCursorTool,
       checked(false)},
      {"last tool item", with([](auto& s) { s.cursorTool = 5; }), kLastCursorTool, checked(true)},
      {"a tool beyond the items", with([](auto& s) { s.cursorTool = 6; }), kLastCursorTool + 1,
       kEnabled},
      {"strip without its answer", none, kFirstStripItem, kDisabled},
      {"untagged item", none, 0, kEnabled},
  };
  // The strip row above leaves stripValidates unset. The item must then come back disabled without
  // a call, since calling an empty std::function throws.
  for (const WindowCase& c : cases)
    EXPECT_EQ(validateWindowMenuItem(c.tag, c.state), c.expected) << c.name;
}

// Tags kFirstStripItem to kLastStripItem, 601 to 606, are answered by the strip's callback instead
// of by a rule of the window.
TEST(MenuValidationTest, NavigationItemsAskTheStripWithTheirOwnTag) {
  std::vector<int32_t> asked;
  WindowMenuState state;
  state.stripValidates = [&asked](int32_t tag) {
    asked.push_back(tag);
    // Even tags are allowed and odd ones refused, so an answer that ignored the callback or passed
    // on a wrong neighbouring tag would fail.
    return tag % 2 == 0;
  };
  for (int32_t tag = kFirstStripItem; tag <= kLastStripItem; ++tag)
    EXPECT_EQ(validateWindowMenuItem(tag, state).enabled, tag % 2 == 0) << tag;
  // One question for each item, in order and with the item's own tag; a second call for the same
  // item would lengthen the list.
  EXPECT_EQ(asked, (std::vector<int32_t>{601, 602, 603, 604, 605, 606}));
  // Tag 607 lies just past the range: it is enabled like other tags without a rule, and the count
  // stays at 6 because the strip isn't asked.
  EXPECT_TRUE(validateWindowMenuItem(kLastStripItem + 1, state).enabled);
  EXPECT_EQ(asked.size(), 6u);
}

}  // namespace
