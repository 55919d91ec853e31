/*
 * Decides whether the window application has to end and with which words. launchEnded and
 * imageFailed fill one stored message, imageAdded clears it, and the exit status follows from
 * whether it is empty, so the message and the status cannot disagree.
 */
#include "app/launch/window_life.h"

#include <algorithm>

#include "app/base/openable_types.h"

namespace {

constexpr const char* kProgramPrefix = "quillmark: ";

// A line break inside an error would leave a line on standard error without the program's prefix.
std::string oneLine(std::string text) {
  std::replace(text.begin(), text.end(), '\n', ' ');
  return text;
}

}  // namespace

std::optional<PromptAlert> WindowLife::launchEnded(const QVFileOpener::Outcome& outcome,
                                                   size_t imagesOpen) {
  if (imagesOpen != 0) return std::nullopt;
  // The file open error alert has named the files that do not open; the rest is said here.
  std::vector<std::string> unshown, failed;
  for (const auto& path : outcome.missing)
    unshown.push_back(path.string() + ": no such file or folder");
  for (const auto& path : outcome.emptyFolders)
    unshown.push_back(path.string() + ": " + kNoImageFilesInFolder);
  for (const auto& name : outcome.failed) failed.push_back(name + ": the file does not open");
  if (unshown.empty() && failed.empty()) unshown.push_back("none of the files given is an image");

  exitMessage_.clear();
  for (const auto& lines : {unshown, failed})
    for (const std::string& line : lines) exitMessage_ += kProgramPrefix + line + "\n";
  exitMessage_ += std::string(kProgramPrefix) + "nothing to open\n";

  PromptAlert alert{PromptAlert::Style::Critical, "No Images to Open", "", {"OK"}};
  // Only failed files are left, which another alert has named, so this one goes back with an empty
  // message; exitMessage_ still lists them.
  if (unshown.empty()) return alert;
  for (const std::string& line : unshown) alert.message += line + "\n";
  alert.message += "\nThe application will now quit.";
  return alert;
}

void WindowLife::imageFailed(const std::string& message, bool wasLast) {
  if (wasLast)
    exitMessage_ = kProgramPrefix + ("no image left to show: " + oneLine(message)) + "\n";
}
