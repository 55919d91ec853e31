#include "app/fileops/run_account.h"

#include <cstddef>

namespace {

// A run of hundreds of images would give an alert taller than the screen.
constexpr size_t kMaxNamesListed = 10;

// `heading`: "a", "b", and 3 more
std::string line(std::string_view heading, const std::vector<std::string>& names) {
  std::string out = std::string(heading) + ": ";
  for (size_t i = 0; i < names.size() && i < kMaxNamesListed; ++i)
    out += (i == 0 ? "\"" : ", \"") + names[i] + "\"";
  if (names.size() > kMaxNamesListed)
    out += ", and " + std::to_string(names.size() - kMaxNamesListed) + " more";
  return out;
}

}  // namespace

std::string runAccount(const RunAccountTexts& texts, const RunSoFar& run) {
  std::string out;
  const auto add = [&out](std::string_view heading, const std::vector<std::string>& names) {
    if (names.empty()) return;
    if (!out.empty()) out += "\n";
    out += line(heading, names);
  };
  add(texts.done, run.done);
  add(std::string(texts.notDone) + ", every file where it was", run.notDone);
  add(texts.toDo, run.toDo);
  return out;
}
