/*
 * Output names are built here from a recipe's four rename parts. formatFileName joins them,
 * replaceRenameOptionsInString swaps the placeholder words for the file stem, running number and
 * dates, and the extension and letter case follow. The running number is only read, so
 * incrementFileNumber must be called between names to move it on.
 */
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>

#include "app/base/token_replacement.h"
#include "app/jobqueue/batch_settings.h"

namespace {

std::string format_time(std::time_t when, const std::string& pattern) {
  if (pattern.empty()) return {};
  std::tm local{};
  if (!localtime_r(&when, &local)) return {};
  // strftime returns 0 when the text does not fit with its terminator, so an overlong result comes
  // back empty.
  char text[64];
  size_t n = std::strftime(text, sizeof text, pattern.c_str(), &local);
  return std::string(text, n);
}

}  // namespace

std::string QVBatchSettings::sequenceFormatString() const {
  // The precision is a minimum: with three digits 7 becomes "007", while 1000 stays "1000". A
  // value outside 1 to 5 gives six digits.
  switch (fields_.renameNumberDigits) {
    case 1:
      return "%d";
    case 2:
      return "%.2d";
    case 3:
      return "%.3d";
    case 4:
      return "%.4d";
    case 5:
      return "%.5d";
    default:
      return "%.6d";
  }
}

std::string QVBatchSettings::dateFormatString() const {
  static const char* const kLayouts[12] = {"%m#%d#%Y", "%m#%d#%y", "%Y#%m#%d", "%y#%m#%d",
                                           "%d#%m#%Y", "%d#%m#%y", "%m#%Y",    "%m#%y",
                                           "%Y",       "%y",       "%m",       "%d"};
  // The sum of separator and layout picks the pattern, as the menus combine them.
  int64_t sum = int64_t{fields_.renameDateSeparator} + fields_.renameDateFormat;
  // A separator of 200 and a layout of 2 sum to 202; the remainder 2 picks "%Y#%m#%d" and the rest
  // 200 picks ".", giving "%Y.%m.%d".
  int64_t layout = sum % 100;
  const char* separator = nullptr;
  switch (sum - layout) {
    case 0:
      separator = "";
      break;
    case 100:
      separator = "_";
      break;
    case 200:
      separator = ".";
      break;
    case 300:
      separator = "-";
      break;
  }
  // An unknown sum gives an empty pattern, for which format_time returns empty text.
  if (!separator || layout < 0 || layout > 11) return {};
  std::string pattern = kLayouts[layout];
  std::string out;
  for (char c : pattern)
    if (c == '#')
      out += separator;
    else
      out += c;
  return out;
}

std::string QVBatchSettings::replaceRenameOptionsInString(const std::string& text,
                                                          const BatchNamingSource* source) const {
  std::string result = text;
  char number[32];
  std::snprintf(number, sizeof number, sequenceFormatString().c_str(), currentFileNumber_);
  std::string name = "OriginalName";
  std::time_t now = std::time(nullptr);
  std::time_t shot = now, modified = now, created = now;
  // Without a source the name is a sample: "OriginalName" with the present time for all three
  // dates.
  if (source) {
    name = source->file.stem().string();
    shot = source->shotDate;
    modified = source->modificationDate;
    created = source->creationDate;
  }
  const std::string date = dateFormatString();
  const std::string time = "%H.%M.%S";
  replace_all(result, "Original Name", name);
  replace_all(result, "Sequence Number", number);
  replace_all(result, "Shot Date", format_time(shot, date));
  replace_all(result, "Shot Time", format_time(shot, time));
  replace_all(result, "Modification Date", format_time(modified, date));
  replace_all(result, "Modification Time", format_time(modified, time));
  replace_all(result, "Creation Date", format_time(created, date));
  replace_all(result, "Creation Time", format_time(created, time));
  return result;
}

std::string QVBatchSettings::formatFileName(const BatchNamingSource* source) const {
  std::string name = replaceRenameOptionsInString(
      fields_.renamePart1 + fields_.renamePart2 + fields_.renamePart3 + fields_.renamePart4,
      source);
  // Tested before the extension is added, since afterwards the name could not be empty.
  if (name.empty()) name = "My Image";
  name += "." + fields_.exportFileExtension;
  // The extension is already attached, so it changes case too: "My Image.tif" becomes "MY
  // IMAGE.TIF" with 1.
  if (fields_.renameCaseFormat == 1 || fields_.renameCaseFormat == 2) {
    bool upper = fields_.renameCaseFormat == 1;
    std::transform(name.begin(), name.end(), name.begin(), [upper](unsigned char c) {
      return static_cast<char>(upper ? std::toupper(c) : std::tolower(c));
    });
  }
  return name;
}
