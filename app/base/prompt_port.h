#pragma once

#include <string>
#include <vector>

// Every question and alert of the application goes through this port, so that code that
// asks runs the same in the window, headless and in tests, and tests never spin a modal loop.
struct PromptAlert {
  enum class Style { Informational, Warning, Critical };
  Style style = Style::Warning;
  std::string title;
  std::string message;
  std::vector<std::string> buttons;
  // The button Return chooses.
  size_t returnButton = 0;
  // A check box under the message (none when empty); its state when the alert ends is
  // stored through `suppressed`.
  std::string suppressionTitle{};
  bool* suppressed = nullptr;
};

class PromptPort {
 public:
  // What `ask` answers when the alert could not be shown.
  static constexpr int kAlertFailed = -1;

  virtual ~PromptPort() = default;
  // The index of the button chosen, or kAlertFailed.
  virtual int ask(const PromptAlert& alert) = 0;
};
