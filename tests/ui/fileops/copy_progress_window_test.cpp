/*
 * Puts one window class through its two uses: a modal question about replacing an existing image,
 * and a progress page that stays up until stopped. askToReplace() blocks its caller, so a test
 * queues a zero-delay timer first; the callback runs inside the modal event loop, looks at the
 * window and ends the question with a click or reject(). The progress page returns to its caller,
 * so it is checked by plain calls one after another. Tests reuse one window for several runs, so
 * state left over from the run before would show.
 */
#include "ui/fileops/copy_progress_window.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include <QCheckBox>
#include <QLabel>
#include <QPoint>
#include <QProgressBar>
#include <QPushButton>
#include <QRect>
#include <QTimer>

#include "tests/support/qt/on_screen.h"
#include "ui/fileops/long_word_breaks.h"

namespace {

// Asks the replace question and presses `button` (with the apply-to-all box as given) once
// the modal run is up.
int answer(CopyProgressWindow& window, const char* button, bool applyToAll) {
  // Must be queued before askToReplace(), which returns only when a button ends it. For the same
  // reason the window captured by reference outlives the callback. The box is set before the click
  // because the click ends the run with the box as it then stands.
  QTimer::singleShot(0, &window, [&window, button, applyToAll] {
    window.findChild<QCheckBox*>("applyToAllCheckbox")->setChecked(applyToAll);
    window.findChild<QPushButton*>(button)->click();
  });
  return window.askToReplace("An image named \"a.dng\" already exists in this location.", "Copy");
}

TEST(CopyProgressWindow, ReplaceQuestionAnswersByButtonAndBox) {
  CopyProgressWindow window(nullptr);
  struct Case {
    const char* button;
    bool applyToAll;
    int code;
  };
  // With the box ticked, the replace and don't-replace buttons give their for-all codes; the stop
  // button gives kStop even so.
  const Case cases[] = {{"replaceButton", false, CopyProgressModel::kReplace},
                        {"dontReplaceButton", false, CopyProgressModel::kDontReplace},
                        {"replaceButton", true, CopyProgressModel::kReplaceAll},
                        {"dontReplaceButton", true, CopyProgressModel::kDontReplaceAll},
                        {"stopButton", true, CopyProgressModel::kStop}};
  for (const Case& c : cases) {
    EXPECT_EQ(answer(window, c.button, c.applyToAll), c.code) << c.button << c.applyToAll;
    EXPECT_FALSE(window.isVisible());
  }
  // Each question starts with the box cleared.
  QTimer::singleShot(0, &window, [&window] {
    // The last case above ticked the box, so a window that kept its state would fail here.
    EXPECT_FALSE(window.findChild<QCheckBox*>("applyToAllCheckbox")->isChecked());
    // Dismissing the question without pressing a button counts as kStop.
    window.reject();
  });
  EXPECT_EQ(window.askToReplace("again", "Move"), CopyProgressModel::kStop);
  EXPECT_EQ(window.windowTitle(), "Move");
}

// Every line of the question is inside the window as it opens, whatever its length and
// whatever the question before it in the same window.
TEST(CopyProgressWindow, ReplaceQuestionOpensToFitItsText) {
  // Short and long names alternate, so the window has to fit a longer text and then a shorter one
  // again. One long name has spaces to wrap at, the other has none.
  const std::string names[] = {
      "a.jpg",
      "2026-12-18 holiday at the seaside, the long evening walk along the harbour wall.jpg",
      "DSC_0001.JPG", "a_name_without_any_space_to_break_it_at_wider_than_a_line.jpg",
      "IMG_20261218_174512.jpg"};
  CopyProgressWindow window(nullptr);
  for (const char* verb : {"copying", "moving"}) {
    for (const std::string& name : names) {
      const std::string message = "An image named \"" + name +
                                  "\" already exists in this location. Do you want to replace "
                                  "it with the one you are " +
                                  verb + "?";
      QTimer::singleShot(0, &window, [&window, &message] {
        SCOPED_TRACE(message);
        const auto* text = window.findChild<QLabel*>("askToReplaceText");
        const QRect room = text->contentsRect();
        // Lays the text out afresh at the label's real width with practically no limit on height.
        // Word wrap does not split a word, so one too wide for a line makes the needed width
        // exceed the room.
        const QRect needed = text->fontMetrics().boundingRect(QRect(0, 0, room.width(), INT_MAX),
                                                              Qt::TextWordWrap, text->text());
        EXPECT_LE(needed.width(), room.width());
        EXPECT_LE(needed.height(), room.height());
        EXPECT_GE(text->height(), text->heightForWidth(text->width()));
        // A label tall and wide enough for its text could still be cut off by the window, so its
        // bottom and right edges are compared in window coordinates.
        EXPECT_LE(text->mapTo(&window, QPoint(0, text->height())).y(), window.height());
        EXPECT_LE(text->mapTo(&window, QPoint(text->width(), 0)).x(), window.width());
        window.reject();
      });
      window.askToReplace(message, "Copy");
    }
  }
}

// A name as long as a file system takes, without a space, is broken at the window's edge: the
// question keeps its buttons and the name's both ends on the screen, and shows the name whole.
TEST(CopyProgressWindow, ALongNameWrapsInsideTheScreen) {
  // 20 + 226 + 4 = 250 characters.
  const std::string name = "IMG_20261218_174512_" + std::string(226, 'x') + ".jpg";
  const std::string message = "An image named \"" + name +
                              "\" already exists in this location. Do you want to replace it "
                              "with the one you are copying?";
  CopyProgressWindow window(nullptr);
  QTimer::singleShot(0, &window, [&window, &message] {
    test_support::expectAllInSight(window);
    // The label's text carries break characters inside the long name; with them taken out it must
    // equal the message, which shows that nothing was shortened.
    EXPECT_EQ(window.findChild<QLabel*>("askToReplaceText")->text().remove(kWordBreak),
              QString::fromStdString(message));
    window.reject();
  });
  window.askToReplace(message, "Copy");

  window.setupProgress("Copying image \"" + name + "\" to \"target\"...", "Copy");
  test_support::expectAllInSight(window);
  window.close();
}

TEST(CopyProgressWindow, ProgressPageRunsUntilStopped) {
  CopyProgressWindow window(nullptr);
  window.setupProgress("Copying 2 images to \"target\"...", "Copy");
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(window.findChild<QLabel*>("progressText")->text(), "Copying 2 images to \"target\"...");
  window.updateProgressPercentDone(50);
  EXPECT_EQ(window.findChild<QProgressBar*>("progressBar")->value(), 50);
  EXPECT_TRUE(window.keepGoing());
  // A stop is found by polling: keepGoing() is true before the click and false after it.
  window.findChild<QPushButton*>("cancelOperationButton")->click();
  EXPECT_FALSE(window.keepGoing());
  window.close();
  EXPECT_FALSE(window.isVisible());
  // A new run starts afresh.
  window.setupProgress("Moving image to \"x\"...", "Move");
  // Neither the stop nor the 50 percent of the first run may carry over, or the new run would end
  // before it began.
  EXPECT_TRUE(window.keepGoing());
  EXPECT_EQ(window.findChild<QProgressBar*>("progressBar")->value(), 0);
}

}  // namespace
