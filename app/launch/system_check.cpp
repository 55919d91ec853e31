/*
 * Compares the running kernel's version with the oldest supported one and alerts the user when it
 * is too old. The release text is parsed into two numbers, and the launch check takes such a
 * version as an argument, so it works for a given version as well as the running one.
 */
#include "app/launch/system_check.h"

#include <sys/utsname.h>

#include <charconv>
#include <string>

SystemVersion parseSystemVersion(std::string_view release) {
  int major = 0, minor = 0;
  const char* end = release.data() + release.size();
  const auto first = std::from_chars(release.data(), end, major);
  // "6.1.0" stops at the first dot with 6 read; a bare "6" has no dot and counts as unreadable.
  if (first.ec != std::errc() || first.ptr == end || *first.ptr != '.') return {};
  const auto second = std::from_chars(first.ptr + 1, end, minor);
  if (second.ec != std::errc()) return {};
  return {major, minor};
}

SystemVersion runningSystemVersion() {
  // A static initialiser runs once, even when several threads ask first.
  static const SystemVersion version = [] {
    struct utsname name {};
    return ::uname(&name) == 0 ? parseSystemVersion(name.release) : SystemVersion{};
  }();
  return version;
}

bool systemSupported(SystemVersion version) {
  // With 3.2 as the oldest, 4.0 passes on its major number, 3.2 on its minor, and 3.1 fails. An
  // unreadable version, -1, fails too.
  return version.major > kOldestSupportedSystem.major ||
         (version.major == kOldestSupportedSystem.major &&
          version.minor >= kOldestSupportedSystem.minor);
}

PromptAlert systemNotSupportedAlert() {
  const std::string oldest = std::to_string(kOldestSupportedSystem.major) + "." +
                             std::to_string(kOldestSupportedSystem.minor);
  return {PromptAlert::Style::Critical,
          "System Not Supported",
          "Your computer is not supported by this version of Ostravel Rezaruvav. Ostravel "
          "Rezaruvav 3.6 and later versions require Linux version " +
              oldest + " or later and an Intel or Apple processor.",
          {"OK"}};
}

bool checkSystemAtLaunch(SystemVersion version, PromptPort& prompt) {
  if (systemSupported(version)) return true;
  prompt.ask(systemNotSupportedAlert());
  return false;
}
