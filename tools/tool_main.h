// The command-line scaffolding the test tools share: a usage error, option numbers, and a
// main that answers --help and turns exceptions into exit statuses.
#pragma once

#include <charconv>
#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tool_support {

// Wrong command-line words: reported with the usage text and exit status 2.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

template <typename T>
T number(std::string_view text, const std::string& option) {
  T value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) {
    throw UsageError(option + ": not a number: " + std::string(text));
  }
  return value;
}

// Prints the usage for a lone --help or -h; otherwise returns what body returns, 2 after a
// UsageError and 1 after any other exception, each reported on stderr under the tool's name.
template <typename Body>
int run_tool(const char* name, const char* usage, int argc, char** argv, Body&& body) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(usage, stdout);
    return 0;
  }
  try {
    return body();
  } catch (const UsageError& e) {
    std::fprintf(stderr, "%s: %s\n%s", name, e.what(), usage);
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", name, e.what());
    return 1;
  }
}

}  // namespace tool_support
