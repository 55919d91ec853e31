/*
 * Parses .desktop files and builds the command line that opens a file with one. read takes the
 * keys of the main group, undoes the string escapes and passes the Exec value to splitExec, which
 * applies the quoting rules. The resulting arguments keep their field codes until argumentsFor
 * expands them for a given file. Splitting comes before expansion, so blanks or quotes in a path
 * or name can't change where arguments begin and end. Failures are reported as an empty optional.
 */
#include "app/base/desktop_entry.h"

#include <fstream>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr uintmax_t kLargestEntryBytes = 1 << 20;  // real entries are a few kilobytes
constexpr const char* kMainGroup = "[Desktop Entry]";

std::string withoutOuterBlanks(const std::string& text) {
  // The carriage return counts as a blank, so files with CRLF line ends still match the group
  // header and values such as "true".
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// The escapes of a string value: \s \n \t \r and \\.
std::string unescaped(const std::string& value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    // A backslash at the very end has nothing to escape and is kept as it is.
    if (value[i] != '\\' || i + 1 == value.size()) {
      out += value[i];
      continue;
    }
    switch (const char next = value[++i]) {
      case 's':
        out += ' ';
        break;
      case 'n':
        out += '\n';
        break;
      case 't':
        out += '\t';
        break;
      case 'r':
        out += '\r';
        break;
      case '\\':
        out += '\\';
        break;
      default:
        // Both characters stay, so an escaped quote reaches splitExec intact. A dollar sign
        // written as \\$ in the file becomes \$ here and $ there.
        out += '\\';
        out += next;  // left for the Exec quoting rules
    }
  }
  return out;
}

std::vector<std::string> listValue(const std::string& value) {
  std::vector<std::string> items;
  std::stringstream stream(value);
  for (std::string item; std::getline(stream, item, ';');)
    if (!withoutOuterBlanks(item).empty()) items.push_back(withoutOuterBlanks(item));
  return items;
}

std::string fileUrl(const fs::path& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string url = "file://";
  // The byte must be unsigned: a negative char would index kHex out of range. A space becomes %20,
  // and a UTF-8 é its two bytes, %C3%A9.
  for (const unsigned char c : path.string()) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
    if (plain) {
      url += char(c);
    } else {
      url += '%';
      url += kHex[c >> 4];
      url += kHex[c & 15];
    }
  }
  return url;
}

}  // namespace

namespace desktop_entry {

std::optional<DesktopEntry> read(const fs::path& file) {
  std::error_code ec;
  const uintmax_t size = fs::file_size(file, ec);
  // A missing file also ends here, as file_size reports it through `ec`.
  if (ec || size > kLargestEntryBytes) return std::nullopt;
  std::ifstream in(file);
  if (!in) return std::nullopt;
  DesktopEntry entry;
  entry.file = file;
  bool inMain = false, hasExec = false;
  for (std::string line; std::getline(in, line);) {
    line = withoutOuterBlanks(line);
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      // Other groups, such as those for desktop actions, can have a Name and Exec of their own,
      // which must not replace the main ones.
      inMain = line == kMainGroup;
      continue;
    }
    const size_t equals = line.find('=');
    if (!inMain || equals == std::string::npos) continue;
    const std::string key = withoutOuterBlanks(line.substr(0, equals));
    const std::string value = withoutOuterBlanks(line.substr(equals + 1));
    // Keys match exactly, so a translated "Name[de]" is passed over.
    if (key == "Name") {
      entry.name = unescaped(value);
    } else if (key == "Icon") {
      entry.icon = unescaped(value);
    } else if (key == "Type") {
      entry.isApplication = value == "Application";
    } else if (key == "MimeType") {
      entry.mimeTypes = listValue(value);
    } else if ((key == "Hidden" || key == "NoDisplay") && value == "true") {
      // Either key is enough to hide the entry, and no later line shows it again.
      entry.hidden = true;
    } else if (key == "Exec") {
      // The string escapes must go before the Exec quoting is read, as the two layers are nested.
      // An Exec line that fails to split rejects the whole entry.
      auto exec = splitExec(unescaped(value));
      if (!exec || exec->empty()) return std::nullopt;
      entry.exec = std::move(*exec);
      hasExec = true;
    }
  }
  // An entry of another type passes with just a name.
  if (entry.name.empty() || (entry.isApplication && !hasExec)) return std::nullopt;
  return entry;
}

std::optional<std::vector<std::string>> splitExec(const std::string& value) {
  std::vector<std::string> arguments;
  std::string current;
  // `inArgument` is kept apart from `current` so that a quoted empty string still counts: app "a
  // b" "" gives three arguments, the last one empty.
  bool inArgument = false, quoted = false;
  for (size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (quoted) {
      if (c == '"') {
        quoted = false;
      } else if (c == '\\') {
        if (i + 1 == value.size()) return std::nullopt;
        const char next = value[++i];
        if (next != '"' && next != '`' && next != '$' && next != '\\') return std::nullopt;
        current += next;
      } else {
        current += c;
      }
    } else if (c == ' ' || c == '\t') {
      if (inArgument) arguments.push_back(std::move(current));
      // A moved-from string has an unspecified value, so it is cleared before the next argument.
      current.clear();
      inArgument = false;
    } else if (c == '"') {
      // A quote doesn't start a new argument by itself: a"b c"d is the single argument ab cd.
      quoted = inArgument = true;
    } else {
      current += c;
      inArgument = true;
    }
  }
  if (quoted) return std::nullopt;
  if (inArgument) arguments.push_back(std::move(current));
  return arguments;
}

std::optional<std::vector<std::string>> argumentsFor(const DesktopEntry& entry,
                                                     const fs::path& file) {
  std::error_code ec;
  // An absolute path holds whatever folder the program starts in, and its leading slash keeps a
  // name such as "-x" from being read as an option.
  const fs::path absolute = fs::absolute(file, ec);
  if (ec || entry.exec.empty()) return std::nullopt;
  std::vector<std::string> arguments;
  bool fileGiven = false;
  for (const std::string& argument : entry.exec) {
    if (argument == "%f" || argument == "%F" || argument == "%u" || argument == "%U") {
      const bool url = argument == "%u" || argument == "%U";
      arguments.push_back(url ? fileUrl(absolute) : absolute.string());
      fileGiven = true;
      continue;
    }
    if (argument == "%i") {
      // Gives two arguments, or none without an icon.
      if (!entry.icon.empty()) arguments.insert(arguments.end(), {"--icon", entry.icon});
      continue;
    }
    std::string expanded;
    // One pass over the original argument: a percent sign inside the inserted name or path isn't
    // expanded again.
    for (size_t i = 0; i < argument.size(); ++i) {
      if (argument[i] != '%' || i + 1 == argument.size()) {
        expanded += argument[i];
        continue;
      }
      switch (argument[++i]) {
        case '%':
          expanded += '%';
          break;
        case 'c':
          expanded += entry.name;
          break;
        case 'k':
          expanded += entry.file.string();
          break;
        case 'f':
        case 'F':
        case 'u':
        case 'U':
        case 'i':
          // Reached when the code is part of a longer argument, as in "--open=%f"; the
          // whole-argument forms were handled above.
          return std::nullopt;
        default:
          break;  // deprecated and unknown codes are dropped
      }
    }
    // An argument that vanished because its code was dropped is left out, while one that was empty
    // in the Exec line is kept.
    if (!expanded.empty() || argument.empty()) arguments.push_back(std::move(expanded));
  }
  // Tested before the path is appended; otherwise an Exec that expanded to nothing would leave the
  // file itself as the program.
  if (arguments.empty()) return std::nullopt;
  if (!fileGiven) arguments.push_back(absolute.string());
  return arguments;
}

}  // namespace desktop_entry
