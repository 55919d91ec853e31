#pragma once

#include <string>

// The small window the file commands of the strip run in: a progress page with a message and
// a bar, or a page that asks whether to replace a file of the same name. This is its state;
// the window shows it and sends the button presses.
class CopyProgressModel {
 public:
  enum class Page { Progress = 0, AskToReplace = 1 };
  // What the replace question answers.
  enum Response : int {
    kStop = -1,
    kReplace = 0,
    kDontReplace = 1,
    kReplaceAll = 2,
    kDontReplaceAll = 3,
  };

  void setupAskToReplace(const std::string& message, const std::string& windowTitle);
  void setupProgress(const std::string& message, const std::string& windowTitle);
  void updateProgressPercentDone(double percent) { percent_ = percent; }
  void setApplyToAll(bool on) { applyToAll_ = on; }

  Response doReplace() const { return applyToAll_ ? kReplaceAll : kReplace; }
  Response doDontReplace() const { return applyToAll_ ? kDontReplaceAll : kDontReplace; }

  Page page() const { return page_; }
  const std::string& title() const { return title_; }
  const std::string& message() const { return message_; }
  double percent() const { return percent_; }
  bool applyToAll() const { return applyToAll_; }

 private:
  Page page_ = Page::Progress;
  std::string title_, message_;
  double percent_ = 0;
  bool applyToAll_ = false;
};
