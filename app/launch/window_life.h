#pragma once

#include <optional>
#include <string>

#include "app/base/prompt_port.h"
#include "app/document/file_opener.h"

// When the window application ends and what it says then. It ends with its image window:
// with status 0 when the user closes the window, and with status 1 when it has nothing to
// show: a launch that opened no image (a missing path, a folder without images, files that do
// not open), or a window whose last image could not be loaded.
class WindowLife {
 public:
  static constexpr int kClosedByUser = 0;
  static constexpr int kNothingToShow = 1;

  // The launch's request ended with `outcome` and the window now holds `imagesOpen` images.
  // When it holds none, the application ends: the answer is the alert that says why, or an
  // empty alert when the file open error alert has said it all.
  std::optional<PromptAlert> launchEnded(const QVFileOpener::Outcome& outcome, size_t imagesOpen);
  // An image that could not be loaded is closed; when it was the window's last one, the
  // window closes with nothing to show.
  void imageFailed(const std::string& message, bool wasLast);
  // An image reached the window.
  void imageAdded() { exitMessage_.clear(); }

  int exitStatus() const { return exitMessage_.empty() ? kClosedByUser : kNothingToShow; }
  // The lines for standard error as the application ends; empty when the user closed it.
  const std::string& exitMessage() const { return exitMessage_; }

 private:
  std::string exitMessage_;
};
