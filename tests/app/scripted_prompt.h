#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "app/base/prompt_port.h"

namespace app_test {

// Answers the alerts from a script and records them; with the script used up, the alert
// fails. A suppression box is ticked when `tickSuppression` says so.
class ScriptedPrompt : public PromptPort {
 public:
  int ask(const PromptAlert& alert) override {
    asked.push_back(alert.title);
    alerts.push_back(alert);
    if (whileUp) whileUp();
    if (alert.suppressed) *alert.suppressed = tickSuppression;
    if (answers.empty()) return kAlertFailed;
    const int answer = answers.front();
    answers.pop_front();
    return answer;
  }
  std::deque<int> answers;
  std::vector<std::string> asked;
  std::vector<PromptAlert> alerts;
  bool tickSuppression = false;
  // Runs while an alert is up, as the event loop of a modal alert does.
  std::function<void()> whileUp;
};

}  // namespace app_test
