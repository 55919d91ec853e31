#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// An application as a freedesktop .desktop file describes it: the keys of its
// "[Desktop Entry]" group that starting it with a file needs.
struct DesktopEntry {
  std::filesystem::path file;
  std::string name;
  std::string icon;
  std::vector<std::string> exec;  // the Exec line split into arguments, field codes kept
  std::vector<std::string> mimeTypes;
  bool hidden = false;  // Hidden=true or NoDisplay=true
  bool isApplication = false;
};

namespace desktop_entry {
// The entry in `file`; none when it cannot be read, has no Name or has an Exec line that does
// not split into arguments (an unclosed quote, a bad escape).
std::optional<DesktopEntry> read(const std::filesystem::path& file);
// Splits an Exec value: blanks separate arguments, double quotes group them and inside quotes
// a backslash escapes '"', '`', '$' and '\'. None for an unclosed quote or a stray escape.
std::optional<std::vector<std::string>> splitExec(const std::string& value);
// The program and arguments that open `file` (made absolute) with the entry: %f and %F give
// the path, %u and %U its file URL, %i the icon option, %c the name, %k the entry's file, %%
// a percent sign; deprecated codes are dropped. Without a file code the path is added last.
// The file is always one whole argument of its own: an entry that puts a file code inside a
// longer argument (where a shell could read it) is refused with none.
std::optional<std::vector<std::string>> argumentsFor(const DesktopEntry& entry,
                                                     const std::filesystem::path& file);
}  // namespace desktop_entry
