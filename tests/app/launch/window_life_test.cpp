/*
 * Follows what the window program reports when it ends: an exit status and a text for standard
 * error. A launch outcome lists missing paths, empty folders and files that do not open; with no
 * image in the window it becomes both an alert and one error line per problem. Later, imageFailed
 * can turn the status to failure, and imageAdded takes that back.
 */
#include "app/launch/window_life.h"

#include <gtest/gtest.h>

namespace {

// What a launch that opened nothing says, on screen and on standard error.
TEST(WindowLife, ALaunchThatOpensNothingSaysWhyAndFails) {
  struct Case {
    const char* name;
    QVFileOpener::Outcome outcome;
    const char* alert;  // empty: the file open error alert said it already
    const char* errors;
  };
  const Case cases[] = {
      {"missing path",
       {0, {"/no/such"}, {}, {}},
       "/no/such: no such file or folder\n\nThe application will now quit.",
       "quillmark: /no/such: no such file or folder\nquillmark: nothing to open\n"},
      {"empty folder and missing path",
       {0, {"/no/such"}, {"/empty"}, {}},
       "/no/such: no such file or folder\n/empty: no image files in this folder\n\n"
       "The application will now quit.",
       "quillmark: /no/such: no such file or folder\n"
       "quillmark: /empty: no image files in this folder\nquillmark: nothing to open\n"},
      {"files that do not open",
       {0, {}, {}, {"a.raf", "b.crw"}},
       "",
       "quillmark: a.raf: the file does not open\nquillmark: b.crw: the file does not open\n"
       "quillmark: nothing to open\n"},
      {"nothing but settings files",
       {0, {}, {}, {}},
       "none of the files given is an image\n\nThe application will now quit.",
       "quillmark: none of the files given is an image\nquillmark: nothing to open\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WindowLife life;
    const auto alert = life.launchEnded(c.outcome, 0);
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title, "No Images to Open");
    // An empty message does not mean no alert: for files that do not open, launchEnded still
    // returns one with its title.
    EXPECT_EQ(alert->message, c.alert);
    EXPECT_EQ(life.exitMessage(), c.errors);
    EXPECT_EQ(life.exitStatus(), WindowLife::kNothingToShow);
  }
}

TEST(WindowLife, ALaunchWithAnImageInTheWindowGoesOn) {
  WindowLife life;
  // The second argument decides: with 1 no alert comes back, though a path is missing, a file did
  // not open and the outcome itself starts with 0.
  EXPECT_FALSE(life.launchEnded({0, {"/no/such"}, {}, {"a.raf"}}, 1));
  EXPECT_EQ(life.exitStatus(), WindowLife::kClosedByUser);
  EXPECT_EQ(life.exitMessage(), "");
}

// Only the last image failing leaves the window with nothing to show; a later image clears it.
TEST(WindowLife, TheLastImageFailingEndsWithItsMessage) {
  WindowLife life;
  // The flag says whether this was the last image; false leaves the status as it was.
  life.imageFailed("Loading of image file failed (Error -1).\n\"cut.dng\": truncated.", false);
  EXPECT_EQ(life.exitStatus(), WindowLife::kClosedByUser);
  life.imageFailed("Loading of image file failed (Error -1).\n\"cut.dng\": truncated.", true);
  EXPECT_EQ(life.exitStatus(), WindowLife::kNothingToShow);
  // The line break inside the failure text turns into a space, so the exit message stays on one
  // line.
  EXPECT_EQ(life.exitMessage(),
            "quillmark: no image left to show: Loading of image file failed (Error -1). "
            "\"cut.dng\": truncated.\n");
  life.imageAdded();
  EXPECT_EQ(life.exitStatus(), WindowLife::kClosedByUser);
}

}  // namespace
