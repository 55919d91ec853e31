#pragma once

#include <cstddef>
#include <functional>

#include "app/base/prompt_port.h"

// Decides whether the application may end when the user quits, asking in a fixed order about
// waiting export jobs, the open images and custom settings that belong to no image, and leaves
// everything in order once it ends. Main thread.
class QuitController {
 public:
  struct Hooks {
    std::function<size_t()> jobsRemaining;
    std::function<void()> cancelAllJobs;
    // Asks once about edited images and closes them all; false keeps the window open.
    std::function<bool()> imageWindowShouldClose;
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
  PromptPort& prompt_;
  Hooks hooks_;
  bool waitingForSheet_ = false;
};
