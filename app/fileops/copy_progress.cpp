/*
 * Switches the window's state to one of its two pages with new texts, clearing what an earlier use
 * left: the apply-to-all choice or the percentage.
 */
#include "app/fileops/copy_progress.h"

void CopyProgressModel::setupAskToReplace(const std::string& message,
                                          const std::string& windowTitle) {
  page_ = Page::AskToReplace;
  title_ = windowTitle;
  message_ = message;
  applyToAll_ = false;
}

void CopyProgressModel::setupProgress(const std::string& message, const std::string& windowTitle) {
  page_ = Page::Progress;
  title_ = windowTitle;
  message_ = message;
  percent_ = 0;
}
