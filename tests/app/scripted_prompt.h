#pragma once

#include <deque>
#include <string>
#include <vector>

#include "app/prompt_port.h"

namespace app_test {

// Answers the alerts from a script and records them; with the script used up, the alert
// fails.
class ScriptedPrompt : public PromptPort {
 public:
  int ask(const PromptAlert& alert) override {
    asked.push_back(alert.title);
    if (answers.empty()) return kAlertFailed;
    const int answer = answers.front();
    answers.pop_front();
    return answer;
  }
  std::deque<int> answers;
  std::vector<std::string> asked;
};

}  // namespace app_test
