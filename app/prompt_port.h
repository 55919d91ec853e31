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
  std::vector<std::string> buttons;  // the first is the default
};

class PromptPort {
 public:
  // What `ask` answers when the alert could not be shown.
  static constexpr int kAlertFailed = -1;

  virtual ~PromptPort() = default;
  // The index of the button chosen, or kAlertFailed.
  virtual int ask(const PromptAlert& alert) = 0;
};
