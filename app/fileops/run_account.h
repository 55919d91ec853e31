#pragma once

#include <string>
#include <string_view>
#include <vector>

// How a command on several images words what it did to them.
struct RunAccountTexts {
  std::string_view done;     // "Moved"
  std::string_view notDone;  // "Not moved"
  std::string_view toDo;     // "Still to move"
};

// The images of a run so far, by file name, in the order they were worked on.
struct RunSoFar {
  std::vector<std::string> done, notDone, toDo;
};

// The lines a failure alert of a run on several images ends with, so that the user knows
// which images went and which did not: a failed image's files are all put back, the others
// stay as the run left them.
std::string runAccount(const RunAccountTexts& texts, const RunSoFar& run);
