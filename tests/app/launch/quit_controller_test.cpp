/*
 * Runs the quit against a scripted prompt and an application that only records what is asked of
 * it. A quit asks about the jobs first, then the images, then the custom settings, and acts on the
 * answers once none of them has stopped it. Choosing to save leaves the quit pending, and the end
 * of the preset sheet answers it later through a hook. The tests compare the questions, the calls
 * and the replies in full, so an extra step or a changed order fails.
 */
#include "app/launch/quit_controller.h"

#include <gtest/gtest.h>

#include "tests/app/scripted_prompt.h"

namespace {

using Reply = QuitController::Reply;
using SheetEnd = QuitController::SheetEnd;

// The application around the quit: what it holds and every call the quit makes.
struct Application {
  size_t jobs = 0;
  bool imagesClose = true;
  bool customSettings = false;
  // Holds the steps in the order they happen. Reading the job count or the custom settings flag
  // leaves no entry.
  std::vector<std::string> calls;
  // Answers given through the hook after the sheet ends, kept apart from the value
  // applicationShouldTerminate returns.
  std::vector<bool> replies;

  // The hooks are matched by position, and several have the same signature, so two swapped entries
  // would still compile. They hold a pointer to this object, which must therefore stay in place
  // and outlive the controller; the tests declare it first.
  QuitController::Hooks hooks() {
    return {[this] { return jobs; },
            [this] {
              calls.push_back("cancel jobs");
              jobs = 0;
            },
            [this] {
              calls.push_back("ask about images");
              return imagesClose;
            },
            [this] { calls.push_back("close images"); },
            [this] { return customSettings; },
            [this] { calls.push_back("preset sheet"); },
            [this](bool terminate) { replies.push_back(terminate); },
            [this] { calls.push_back("preferences"); },
            [this] { calls.push_back("catalog"); },
            [this] { calls.push_back("finish writes"); },
            [this] { calls.push_back("end services"); }};
  }
};

// The count is part of the text, so a case that asks this question must have exactly 2 jobs.
const char* const kJobsQuestion =
    "You have 2 jobs remaining in the processing queue. Do you want to cancel all these jobs "
    "before quitting?";
const char* const kCustomQuestion =
    "You have unsaved custom settings which are not associated with a specific image. Do you "
    "want to save your changes before quitting?";

TEST(QuitController, AnswersAndQuestionsOnEachPath) {
  struct Case {
    const char* name;
    size_t jobs;
    bool imagesClose, customSettings;
    // Button indexes, used up in order. For the jobs, 0 keeps them and 1 cancels them; for the
    // custom settings, 0 saves, 1 discards and 2 cancels the quit. So {1, 2} agrees to cancel the
    // jobs and then calls off the quit, which leaves the jobs running.
    std::deque<int> answers;
    Reply reply;
    std::vector<std::string> asked, calls;
  };
  const std::vector<Case> cases = {
      {"nothing to ask",
       0,
       true,
       false,
       {},
       Reply::TerminateNow,
       {},
       {"ask about images", "close images", "preferences"}},
      {"jobs kept by the default button",
       2,
       true,
       false,
       {0},
       Reply::TerminateCancel,
       {kJobsQuestion},
       {}},
      {"jobs cancelled",
       2,
       true,
       false,
       {1},
       Reply::TerminateNow,
       {kJobsQuestion},
       {"ask about images", "cancel jobs", "close images", "preferences"}},
      {"images kept open", 0, false, true, {}, Reply::TerminateCancel, {}, {"ask about images"}},
      // Nothing is cancelled before the quit is certain.
      {"jobs to cancel, then images kept open",
       2,
       false,
       false,
       {1},
       Reply::TerminateCancel,
       {kJobsQuestion},
       {"ask about images"}},
      {"jobs to cancel, then the custom settings question cancelled",
       2,
       true,
       true,
       {1, 2},
       Reply::TerminateCancel,
       {kJobsQuestion, kCustomQuestion},
       {"ask about images"}},
      {"custom settings discarded",
       0,
       true,
       true,
       {1},
       Reply::TerminateNow,
       {kCustomQuestion},
       {"ask about images", "close images", "preferences"}},
      {"custom settings question cancelled",
       0,
       true,
       true,
       {2},
       Reply::TerminateCancel,
       {kCustomQuestion},
       {"ask about images"}},
      {"no alert could be shown", 2, true, true, {}, Reply::TerminateCancel, {kJobsQuestion}, {}},
      {"save changes waits for the sheet",
       0,
       true,
       true,
       {0},
       Reply::TerminateLater,
       {kCustomQuestion},
       {"ask about images", "preset sheet"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The two empty lists are the logs, fresh for each case.
    Application app{c.jobs, c.imagesClose, c.customSettings, {}, {}};
    app_test::ScriptedPrompt prompt;
    prompt.answers = c.answers;
    QuitController quit(prompt, app.hooks());
    EXPECT_EQ(quit.applicationShouldTerminate(), c.reply);
    EXPECT_EQ(prompt.asked, c.asked);
    EXPECT_EQ(app.calls, c.calls);
    // Even TerminateLater sends nothing yet, as the reply waits for the sheet to end.
    EXPECT_TRUE(app.replies.empty());
  }
}

// Only a preset that was saved ends the application; the custom settings survive the rest, and
// so do the jobs the user agreed to cancel and the images.
TEST(QuitController, TheSaveSheetAnswersThePendingQuit) {
  for (const auto& [end, terminate] :
       {std::pair{SheetEnd::Saved, true}, std::pair{SheetEnd::SaveFailed, false},
        std::pair{SheetEnd::Cancelled, false}}) {
    Application app{2, true, true, {}, {}};
    app_test::ScriptedPrompt prompt;
    prompt.answers = {1, 0};  // cancel the jobs, save the custom settings
    QuitController quit(prompt, app.hooks());
    ASSERT_EQ(quit.applicationShouldTerminate(), Reply::TerminateLater);
    // A second quit while the sheet is open is turned away without a question.
    EXPECT_EQ(quit.applicationShouldTerminate(), Reply::TerminateCancel);
    // Still the two questions of the first quit.
    EXPECT_EQ(prompt.asked.size(), 2u);
    EXPECT_TRUE(quit.isWaitingForSheet());
    // Agreeing to cancel the jobs is only remembered while the sheet is open.
    EXPECT_EQ(app.jobs, 2u);
    quit.savePresetSheetEnded(end);
    EXPECT_EQ(app.replies, std::vector<bool>{terminate});
    std::vector<std::string> calls = {"ask about images", "preset sheet"};
    // Work put off by the first quit is done now, and only after a save. Unlike the TerminateNow
    // paths, this one has no "preferences" entry at this point.
    if (terminate) calls.insert(calls.end(), {"cancel jobs", "close images"});
    EXPECT_EQ(app.calls, calls);
    EXPECT_FALSE(quit.isWaitingForSheet());
    // A sheet opened by anything else answers no quit.
    quit.savePresetSheetEnded(SheetEnd::Saved);
    EXPECT_EQ(app.replies.size(), 1u);
  }
}

// Needs no earlier applicationShouldTerminate: the ending steps run by themselves, with the
// preferences and catalog ahead of the wait for writes.
TEST(QuitController, EndingFinishesWritesBeforeTheServicesEnd) {
  Application app;
  app_test::ScriptedPrompt prompt;
  QuitController quit(prompt, app.hooks());
  quit.applicationWillTerminate();
  EXPECT_EQ(app.calls,
            (std::vector<std::string>{"preferences", "catalog", "finish writes", "end services"}));
}

}  // namespace
