/*
 * Runs the exiftool command on a file and parses its line-by-line output into a map from tag to
 * value.
 */
#include "tests/export/exiftool_reader.h"

#include <cstdio>
#include <memory>

namespace export_test {

namespace {

// A stream from popen has to be closed with pclose, which also waits for the child process.
struct PipeCloser {
  void operator()(FILE* pipe) const { ::pclose(pipe); }
};

// Inside single quotes the shell takes everything literally except the quote itself, which is
// closed, escaped and reopened: it's becomes 'it'\''s'.
std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

std::optional<std::map<std::string, std::string>> exiftool_tags(const std::filesystem::path& path) {
  if (std::system("command -v exiftool >/dev/null 2>&1") != 0) return std::nullopt;
  // -args prints one "-Group:Tag=value" a line.
  const std::string command = "exiftool -args -a -G1 -n -charset utf8 " + quoted(path.string());
  std::unique_ptr<FILE, PipeCloser> pipe(::popen(command.c_str(), "r"));
  if (!pipe) return std::nullopt;
  std::map<std::string, std::string> tags;
  std::string line;
  int c = 0;
  while ((c = std::fgetc(pipe.get())) != EOF) {
    if (c != '\n') {
      line += static_cast<char>(c);
      continue;
    }
    // The first '=' ends the key, so a value may contain more of them. In "-IFD0:Make=X" it is at
    // 10, and the key is the 9 characters after the dash.
    const size_t equals = line.find('=');
    if (line.size() > 1 && line[0] == '-' && equals != std::string::npos) {
      const std::string key = line.substr(1, equals - 1);
      std::string& value = tags[key];
      // Repeated tags (IPTC keywords) are joined.
      value += (value.empty() ? "" : ", ") + line.substr(equals + 1);
    }
    line.clear();
  }
  return tags;
}

}  // namespace export_test
