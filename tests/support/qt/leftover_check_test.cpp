/*
 * Checks that leftover windows and a pending quit are reported as failures of the running test and
 * cleared. The tests call closeOpenWindows and takeBackApplicationQuit directly, or run OnTestEnd
 * by hand on the current test and catch the failure it adds. They all act on the one QApplication,
 * so each must leave it without windows or a quit for the next.
 */
#include "tests/support/qt/leftover_check.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {

const testing::TestInfo& thisTest() {
  return *testing::UnitTest::GetInstance()->current_test_info();
}

// An image window with unsaved changes: it asks before it closes, and in a test nobody answers.
class AskingWindow : public QWidget {
 protected:
  // An ignored close event makes close() return false and leaves the window visible, so only
  // hiding takes it off the screen.
  void closeEvent(QCloseEvent* event) override { event->ignore(); }
};

TEST(LeftoverCheckTest, FailsTheTestThatLeavesAnAlertUpAndClosesIt) {
  QMessageBox alert;
  alert.setText("Image Processor Error");
  alert.setInformativeText("Loading of image file failed.");
  alert.open();
  ASSERT_EQ(QApplication::activeModalWidget(), &alert);
  test_support::LeftoverCheck check;
  // The macro passes only if the statement adds exactly one failure and its text contains the
  // given one.
  EXPECT_NONFATAL_FAILURE(check.OnTestEnd(thisTest()),
                          "The test left open QMessageBox \"Image Processor Error\" saying "
                          "\"Loading of image file failed.\"");
  EXPECT_FALSE(alert.isVisible());
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(LeftoverCheckTest, NamesWhatIsOnScreenAndClosesItEvenWhenItAsks) {
  QWidget hidden;
  hidden.setWindowTitle("never shown");
  QWidget closed;
  closed.setWindowTitle("closed by the test");
  closed.show();
  closed.close();
  AskingWindow asking;
  asking.setWindowTitle("a.dng");
  asking.show();
  QPointer<QDialog> panel = new QDialog;
  panel->setAttribute(Qt::WA_DeleteOnClose);
  panel->setObjectName("renamePanel");
  panel->setWindowTitle("Rename");
  panel->open();

  std::vector<std::string> open = test_support::closeOpenWindows();
  // The order of the top-level widgets is not fixed, so the names are sorted before comparing.
  std::sort(open.begin(), open.end());
  EXPECT_EQ(open,
            (std::vector<std::string>{"QDialog \"Rename\" (renamePanel)", "QWidget \"a.dng\""}));
  EXPECT_FALSE(asking.isVisible());
  // WA_DeleteOnClose deletes the panel late; the pointer is null only once that deferred delete
  // has been delivered.
  EXPECT_FALSE(panel);
  EXPECT_TRUE(test_support::closeOpenWindows().empty());
}

// The application ended outside its loop, as a test's launch that opens nothing ends it: the
// next dialog would return before it shows.
TEST(LeftoverCheckTest, FailsTheTestThatLeavesTheApplicationQuittingAndTakesTheQuitBack) {
  // No quit is pending yet, so the one found below comes from the exit() call.
  EXPECT_FALSE(test_support::takeBackApplicationQuit());
  QApplication::exit(1);
  test_support::LeftoverCheck check;
  EXPECT_NONFATAL_FAILURE(check.OnTestEnd(thisTest()), "The test left the application quitting");
  QDialog dialog;
  // With a quit still pending, exec() would return before this timer could accept the dialog.
  QTimer::singleShot(0, &dialog, [&dialog] { dialog.done(QDialog::Accepted); });
  EXPECT_EQ(dialog.exec(), QDialog::Accepted);
}

}  // namespace
