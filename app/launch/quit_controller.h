#pragma once

#include <cstddef>
#include <functional>

#include "app/base/prompt_port.h"

// Decides whether the application may end when the user quits, asking in a fixed order about
// waiting export jobs, the open images and custom settings that belong to no image, and leaves
// everything in order once it ends. Nothing is cancelled or closed before the decision: a quit
// called off at any question leaves the jobs and the images as they were. Main thread.
class QuitController {
 public:
  struct Hooks {
    std::function<size_t()> jobsRemaining;
    std::function<void()> cancelAllJobs;
    // Asks once about edited images and saves those the user says to, closing none; false
    // keeps the application.
    std::function<bool()> askAboutEditedImages;
    // Closes every image without another question, once the decision is to end.
    std::function<void()> closeImages;
    std::function<bool()> hasUnsavedCustomSettings;
    // Opens the settings panel's save-preset sheet; its end comes to savePresetSheetEnded.
    std::function<void()> openSavePresetSheet;
    // The answer to a quit that waited for the sheet.
    std::function<void(bool terminate)> replyToApplicationShouldTerminate;
    std::function<void()> writePreferences;
    std::function<void()> saveCatalogToDisk;
    // Blocks until files being written (exports, opener threads) are whole.
    std::function<void()> finishWritesInProgress;
    // Ends the metadata services the writers use.
    std::function<void()> endServices;
  };

  enum class Reply { TerminateNow, TerminateCancel, TerminateLater };
  enum class SheetEnd { Saved, SaveFailed, Cancelled };

  QuitController(PromptPort& prompt, Hooks hooks) : prompt_(prompt), hooks_(std::move(hooks)) {}

  Reply applicationShouldTerminate();
  // The save-preset sheet opened by the quit ended. Only a preset actually saved lets the quit
  // go on: a failed save keeps the custom settings and the application.
  void savePresetSheetEnded(SheetEnd end);
  bool isWaitingForSheet() const { return waitingForSheet_; }
  void applicationWillTerminate();

 private:
  // The decision is to end: the jobs go when the user agreed to cancel them, then the images.
  void endDecided();

  PromptPort& prompt_;
  Hooks hooks_;
  bool waitingForSheet_ = false;
  bool cancelJobs_ = false;  // the answer of the quit being decided
};
