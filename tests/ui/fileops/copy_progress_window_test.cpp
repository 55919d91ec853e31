#include "ui/fileops/copy_progress_window.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

namespace {

// Asks the replace question and presses `button` (with the apply-to-all box as given) once
// the modal run is up.
int answer(CopyProgressWindow& window, const char* button, bool applyToAll) {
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
    EXPECT_FALSE(window.findChild<QCheckBox*>("applyToAllCheckbox")->isChecked());
    window.reject();
  });
  EXPECT_EQ(window.askToReplace("again", "Move"), CopyProgressModel::kStop);
  EXPECT_EQ(window.windowTitle(), "Move");
}

TEST(CopyProgressWindow, ProgressPageRunsUntilStopped) {
  CopyProgressWindow window(nullptr);
  window.setupProgress("Copying 2 images to \"target\"...", "Copy");
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(window.findChild<QLabel*>("progressText")->text(), "Copying 2 images to \"target\"...");
  window.updateProgressPercentDone(50);
  EXPECT_EQ(window.findChild<QProgressBar*>("progressBar")->value(), 50);
  EXPECT_TRUE(window.keepGoing());
  window.findChild<QPushButton*>("cancelOperationButton")->click();
  EXPECT_FALSE(window.keepGoing());
  window.close();
  EXPECT_FALSE(window.isVisible());
  // A new run starts afresh.
  window.setupProgress("Moving image to \"x\"...", "Move");
  EXPECT_TRUE(window.keepGoing());
  EXPECT_EQ(window.findChild<QProgressBar*>("progressBar")->value(), 0);
}

}  // namespace
