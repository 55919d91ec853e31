#include "ui/app/quit_request.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QTimer>
#include <QWidget>

#include "app/launch/quit_controller.h"
#include "tests/app/scripted_prompt.h"

namespace {

constexpr int kGiveUpMilliseconds = 5000;
constexpr int kNotQuit = 99;

// An application with custom settings and a window; what the quit asks goes to the script.
struct QuitFixture {
  explicit QuitFixture(bool customSettings) {
    hooks.jobsRemaining = [] { return size_t{0}; };
    hooks.cancelAllJobs = [] {};
    hooks.askAboutEditedImages = [] { return true; };
    hooks.closeImages = [] {};
    hooks.hasUnsavedCustomSettings = [customSettings] { return customSettings; };
    hooks.openSavePresetSheet = [this] { ++sheets; };
    hooks.replyToApplicationShouldTerminate = [this](bool terminate) {
      request->replyToApplicationShouldTerminate(terminate);
    };
    hooks.writePreferences = [] {};
    hooks.saveCatalogToDisk = [] {};
    hooks.finishWritesInProgress = [] {};
    hooks.endServices = [] {};
  }
  // Runs the event loop around `act`; the loop's exit code, kNotQuit when nothing ended it.
  int run(const std::function<void()>& act) {
    QTimer::singleShot(0, act);
    // Gone with the run: left pending, it would end whatever loop runs seconds later, in
    // another test.
    QTimer giveUp;
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, [] { QApplication::exit(kNotQuit); });
    giveUp.start(kGiveUpMilliseconds);
    return QApplication::exec();
  }

  app_test::ScriptedPrompt prompt;
  QuitController::Hooks hooks;
  QWidget window;
  QuitRequest* request = nullptr;
  int sheets = 0;
};

TEST(QuitRequest, QuitWithNothingToAskEndsTheEventLoop) {
  QuitFixture app(false);
  QuitController quit(app.prompt, app.hooks);
  app.request = new QuitRequest(quit, &app.window);
  app.window.show();
  EXPECT_EQ(app.request->quitAction()->shortcut(), QKeySequence(QKeySequence::Quit));
  EXPECT_EQ(app.run([&] { app.request->quitAction()->trigger(); }), 0);
  EXPECT_FALSE(app.window.isVisible());
  EXPECT_TRUE(app.prompt.asked.empty());
}

// The panels stay as they are: one closed on the way out would reopen closed next launch.
TEST(QuitRequest, TheQuitClosesNoOtherWindow) {
  QuitFixture app(false);
  QuitController quit(app.prompt, app.hooks);
  app.request = new QuitRequest(quit, &app.window);
  QWidget panel(&app.window, Qt::Tool);
  struct CloseCounter : QObject {
    int closes = 0;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Close) ++closes;
      return false;
    }
  } counter;
  panel.installEventFilter(&counter);
  app.window.show();
  panel.show();
  EXPECT_EQ(app.run([&] { app.request->quitAction()->trigger(); }), 0);
  EXPECT_EQ(counter.closes, 0);
}

// Closing the window is a quit on this platform; cancelling it leaves the window open, so the
// custom settings are never left without a window to save them from.
TEST(QuitRequest, ClosingTheWindowAsksAndACancelKeepsItOpen) {
  QuitFixture app(true);
  QuitController quit(app.prompt, app.hooks);
  app.request = new QuitRequest(quit, &app.window);
  app.window.show();
  app.prompt.answers = {2};  // Cancel
  EXPECT_EQ(app.run([&] {
    app.window.close();
    QTimer::singleShot(0, [] { QApplication::exit(kNotQuit); });
  }),
            kNotQuit);
  EXPECT_EQ(app.prompt.asked.size(), 1u);
  EXPECT_TRUE(app.window.isVisible());

  // "Save Changes..." waits for the sheet; a failed save keeps the application.
  app.prompt.answers = {0};
  EXPECT_EQ(app.run([&] {
    app.window.close();
    // The decision comes once the close is over.
    QTimer::singleShot(0, [&] {
      EXPECT_EQ(app.sheets, 1);
      quit.savePresetSheetEnded(QuitController::SheetEnd::SaveFailed);
      QTimer::singleShot(0, [] { QApplication::exit(kNotQuit); });
    });
  }),
            kNotQuit);
  EXPECT_TRUE(app.window.isVisible());
  EXPECT_EQ(app.prompt.asked.size(), 2u);

  app.prompt.answers = {0};
  EXPECT_EQ(app.run([&] {
    app.request->quitAction()->trigger();
    quit.savePresetSheetEnded(QuitController::SheetEnd::Saved);
  }),
            0);
}

// Counts the close events that reach the window and its hides.
struct CloseWatch : QObject {
  int closes = 0;
  int hides = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Close) ++closes;
    if (event->type() == QEvent::Hide) ++hides;
    return false;
  }
};

// A close is the quit's question, not the window's: while the quit is decided, and after one
// called off, the window never closes or hides, so nothing that follows its close happens.
TEST(QuitRequest, ACloseCalledOffLeavesTheWindowAsItWas) {
  QuitFixture app(true);
  QuitController quit(app.prompt, app.hooks);
  CloseWatch watch;
  app.window.installEventFilter(&watch);
  app.request = new QuitRequest(quit, &app.window);
  app.window.show();
  bool shownWhileAsked = false;
  app.prompt.whileUp = [&] { shownWhileAsked = app.window.isVisible(); };
  app.prompt.answers = {2};  // Cancel
  EXPECT_EQ(app.run([&] {
    EXPECT_FALSE(app.window.close());
    QTimer::singleShot(0, [] { QApplication::exit(kNotQuit); });
  }),
            kNotQuit);
  EXPECT_EQ(app.prompt.asked.size(), 1u);
  EXPECT_TRUE(shownWhileAsked);
  EXPECT_EQ(watch.closes, 0);
  EXPECT_EQ(watch.hides, 0);
  EXPECT_TRUE(app.window.isVisible());

  // Once the quit is certain the window closes, once.
  app.prompt.answers = {1};  // Discard Changes
  EXPECT_EQ(app.run([&] { app.window.close(); }), 0);
  EXPECT_EQ(watch.closes, 1);
  EXPECT_FALSE(app.window.isVisible());
}

// Like the image window, whose close asks in a dialog of its own whether to save its images.
class AskingWindow : public QWidget {
 protected:
  void closeEvent(QCloseEvent* event) override {
    QDialog question(this);
    QTimer::singleShot(kAnswerMilliseconds, &question, &QDialog::accept);
    question.exec();
    event->accept();
  }

 private:
  static constexpr int kAnswerMilliseconds = 200;
};

// The question's own event loop runs before the window is gone; the quit comes after it.
TEST(QuitRequest, AWindowClosedAfterItsQuestionEndsTheApplication) {
  QuitFixture app(false);
  AskingWindow window;
  QuitController quit(app.prompt, app.hooks);
  app.request = new QuitRequest(quit, &window);
  window.show();
  EXPECT_EQ(app.run([&] { window.close(); }), 0);
  EXPECT_FALSE(window.isVisible());
}

}  // namespace
