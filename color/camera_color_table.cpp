/*
 * Turns the tab-separated camera table into CameraColorEntry records. The file is loaded whole,
 * then cut into lines, each row into fields and the matrix field into numbers, all as views into
 * that one buffer, which must therefore outlive the parsing. A single malformed row rejects the
 * whole table, so a caller gets all rows or none.
 */
#include "color/camera_color_table.h"

#include <charconv>
#include <string_view>

#include "platform/foundation/whole_file.h"

namespace {

// Far above the table's size; a larger file is not the table.
constexpr uint64_t kMaxTableBytes = 16 << 20;
constexpr size_t kColumns = 5;

// Empty parts are kept, so two tabs in a row still yield a field between them and an empty model
// does not shift the later columns.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (size_t at = text.find(separator); at != std::string_view::npos;
       at = text.find(separator, start)) {
    parts.push_back(text.substr(start, at - start));
    start = at + 1;
  }
  parts.push_back(text.substr(start));
  return parts;
}

// from_chars stops at the first character it cannot use, so the end check is what refuses "12x";
// an empty field fails through the error code.
bool parseInteger(std::string_view text, int64_t& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

bool parseMatrix(std::string_view text, CameraColorEntry& entry) {
  size_t count = 0;
  for (std::string_view item : split(text, ' ')) {
    if (item.empty()) continue;
    int64_t value = 0;
    // Testing the count before the write keeps a thirteenth number from running past the array.
    if (count == entry.xyzToCamera.size() || !parseInteger(item, value)) return false;
    entry.xyzToCamera[count++] = static_cast<double>(value) / 10000.0;
  }
  // 9 numbers make three rows and 12 make four.
  if (count != 9 && count != 12) return false;
  entry.colors = static_cast<int>(count / 3);
  return true;
}

std::optional<CameraColorEntry> parseRow(std::string_view line) {
  const std::vector<std::string_view> fields = split(line, '\t');
  if (fields.size() != kColumns || fields[0].empty()) return std::nullopt;
  CameraColorEntry entry;
  entry.maker = fields[0];
  entry.model = fields[1];
  if (!parseInteger(fields[2], entry.black) || !parseInteger(fields[3], entry.white) ||
      !parseMatrix(fields[4], entry)) {
    return std::nullopt;
  }
  return entry;
}

}  // namespace

std::optional<std::vector<CameraColorEntry>> readCameraColorTable(
    const std::filesystem::path& path, std::string* error) {
  const auto bytes = foundation::read_whole_file(path, kMaxTableBytes);
  if (!bytes) {
    *error = "cannot read " + path.string();
    return std::nullopt;
  }
  const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  std::vector<CameraColorEntry> table;
  bool header_seen = false;
  size_t line_number = 0;
  for (std::string_view line : split(text, '\n')) {
    ++line_number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    // The first line that is neither blank nor a comment counts as the header, whatever it says.
    if (!header_seen) {
      header_seen = true;
      continue;
    }
    auto entry = parseRow(line);
    if (!entry) {
      *error = path.string() + ":" + std::to_string(line_number) + ": not a camera row";
      return std::nullopt;
    }
    table.push_back(std::move(*entry));
  }
  if (table.empty()) {
    *error = path.string() + ": no camera rows";
    return std::nullopt;
  }
  return table;
}
