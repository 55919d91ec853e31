/*
 * Walks a quit through its questions and acts once they are all answered. The answer about jobs is
 * held in a member, because the decision may come later, when the save-preset sheet ends. Until
 * then a waiting flag turns away further quits. The final writes run separately, when the
 * application is really ending.
 */
#include "app/launch/quit_controller.h"

#include <string>

namespace {

// The buttons of the two quit alerts; the prompt answers with a button's index.
enum class JobsAnswer : int { kKeepJobs = 0, kCancelJobs = 1 };
// "Cancel", index 2, has no enumerator: an answer that matches neither of these calls the quit
// off.
enum class CustomSettingsAnswer : int { kSaveChanges = 0, kDiscardChanges = 1 };
using enum JobsAnswer;
using enum CustomSettingsAnswer;

template <typename Button>
constexpr int button_index(Button button) {
  return static_cast<int>(button);
}

}  // namespace

QuitController::Reply QuitController::applicationShouldTerminate() {
  // One quit at a time: the sheet answers the pending one.
  if (waitingForSheet_) return Reply::TerminateCancel;
  // An earlier quit may have been called off after a "Yes" here, and that answer must not carry
  // over.
  cancelJobs_ = false;
  if (const size_t jobs = hooks_.jobsRemaining(); jobs != 0) {
    const int answer = prompt_.ask({PromptAlert::Style::Warning,
                                    "You have " + std::to_string(jobs) +
                                        " jobs remaining in the processing queue. Do you want to "
                                        "cancel all these jobs before quitting?",
                                    "",
                                    {"No", "Yes"}});
    if (answer != button_index(kCancelJobs)) return Reply::TerminateCancel;
    cancelJobs_ = true;
  }
  if (!hooks_.askAboutEditedImages()) return Reply::TerminateCancel;
  if (!hooks_.hasUnsavedCustomSettings()) {
    endDecided();
    hooks_.writePreferences();
    return Reply::TerminateNow;
  }
  const int answer = prompt_.ask(
      {PromptAlert::Style::Warning,
       "You have unsaved custom settings which are not associated with a specific image. Do you "
       "want to save your changes before quitting?",
       "",
       {"Save Changes...", "Discard Changes", "Cancel"}});
  if (answer == button_index(kDiscardChanges)) {
    endDecided();
    hooks_.writePreferences();
    return Reply::TerminateNow;
  }
  if (answer != button_index(kSaveChanges)) return Reply::TerminateCancel;
  // Set before the sheet opens, so that an end reported during the call is not dropped by
  // savePresetSheetEnded.
  waitingForSheet_ = true;
  hooks_.openSavePresetSheet();
  return Reply::TerminateLater;
}

void QuitController::savePresetSheetEnded(SheetEnd end) {
  // An end that no quit is waiting for must neither close images nor send a reply.
  if (!waitingForSheet_) return;
  waitingForSheet_ = false;
  if (end == SheetEnd::Saved) endDecided();
  hooks_.replyToApplicationShouldTerminate(end == SheetEnd::Saved);
}

void QuitController::endDecided() {
  // Runs before the images close, and only with the user's agreement from this same quit.
  if (cancelJobs_) hooks_.cancelAllJobs();
  hooks_.closeImages();
}

void QuitController::applicationWillTerminate() {
  hooks_.writePreferences();
  hooks_.saveCatalogToDisk();
  // Writers still use the metadata services, so they must finish before those end.
  hooks_.finishWritesInProgress();
  hooks_.endServices();
}
