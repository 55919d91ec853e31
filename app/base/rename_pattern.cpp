/*
 * Composes file names from the rename options and keeps those options in the user defaults.
 * renameName joins the four parts and replaces the tokens in the result by text search, with dates
 * formatted through strftime patterns from a table of layouts and separators. It leaves out the
 * extension and the letter case; renameExample adds both, the case last.
 */
#include "app/base/rename_pattern.h"

#include <cctype>
#include <cstdio>

#include "app/base/token_replacement.h"
#include "platform/foundation/user_defaults.h"

namespace {

constexpr const char* kPartKeys[] = {"RenamePart1", "RenamePart2", "RenamePart3", "RenamePart4"};
constexpr const char* kEmptyName = "My Image";
constexpr const char* kNoSubjectName = "OriginalName";
constexpr const char* kTimePattern = "%H.%M.%S";
constexpr int64_t kMostDigits = 6;
// Separator choices are multiples of this, so 200 / 100 picks column 2, the "." patterns.
constexpr int64_t kSeparatorStep = 100;

// By layout (rows 0-11) and separator (none, "_", ".", "-").
constexpr const char* kDatePatterns[12][4] = {
    {"%m%d%Y", "%m_%d_%Y", "%m.%d.%Y", "%m-%d-%Y"},
    {"%m%d%y", "%m_%d_%y", "%m.%d.%y", "%m-%d-%y"},
    {"%Y%m%d", "%Y_%m_%d", "%Y.%m.%d", "%Y-%m-%d"},
    {"%y%m%d", "%y_%m_%d", "%y.%m.%d", "%y-%m-%d"},
    {"%d%m%Y", "%d_%m_%Y", "%d.%m.%Y", "%d-%m-%Y"},
    {"%d%m%y", "%d_%m_%y", "%d.%m.%y", "%d-%m-%y"},
    {"%m%Y", "%m_%Y", "%m.%Y", "%m-%Y"},
    {"%m%y", "%m_%y", "%m.%y", "%m-%y"},
    {"%Y", "%Y", "%Y", "%Y"},
    {"%y", "%y", "%y", "%y"},
    {"%m", "%m", "%m", "%m"},
    {"%d", "%d", "%d", "%d"},
};

// Checks that the key is present first, so a stored 0 stays distinct from no choice: numberStart
// reads 0 in one case and 1 in the other.
int64_t integer_or(const foundation::UserDefaults& defaults, const char* key, int64_t absent) {
  return defaults.object(key) ? defaults.integer_for_key(key) : absent;
}

// `fallback` must equal the value fromDefaults uses for the same key. If they differed, a choice
// removed here would read back as another one.
void store_unless(foundation::UserDefaults& defaults, const char* key, int64_t value,
                  int64_t fallback) {
  if (value == fallback)
    defaults.remove(key);
  else
    defaults.set(key, value);
}

std::string format_date(std::time_t when, const std::string& pattern) {
  if (pattern.empty()) return {};
  std::tm local{};
  localtime_r(&when, &local);
  char text[64];
  // strftime returns 0 when the text does not fit, and the result is then an empty string.
  const size_t length = std::strftime(text, sizeof text, pattern.c_str(), &local);
  return std::string(text, length);
}

}  // namespace

RenameOptions RenameOptions::fromDefaults(const foundation::UserDefaults& defaults) {
  RenameOptions options;
  for (size_t i = 0; i < options.parts.size(); ++i)
    options.parts[i] = defaults.string_for_key(kPartKeys[i]).value_or("");
  options.caseFormat = integer_or(defaults, "RenameCaseFormat", kAsTyped);
  options.dateFormat = integer_or(defaults, "RenameDateFormat", 0);
  options.dateSeparator = integer_or(defaults, "RenameDateSeparator", 0);
  options.numberStart = integer_or(defaults, "RenameNumberStart", 1);
  options.numberIncrement = integer_or(defaults, "RenameNumberIncrement", 1);
  options.numberDigits = integer_or(defaults, "RenameNumberDigits", 3);
  return options;
}

void RenameOptions::storeInDefaults(foundation::UserDefaults& defaults) const {
  // The parts are written even when empty, unlike the numeric choices below.
  for (size_t i = 0; i < parts.size(); ++i) defaults.set(kPartKeys[i], parts[i]);
  store_unless(defaults, "RenameCaseFormat", caseFormat, kAsTyped);
  store_unless(defaults, "RenameDateFormat", dateFormat, 0);
  store_unless(defaults, "RenameDateSeparator", dateSeparator, 0);
  store_unless(defaults, "RenameNumberStart", numberStart, 1);
  store_unless(defaults, "RenameNumberIncrement", numberIncrement, 1);
  store_unless(defaults, "RenameNumberDigits", numberDigits, 3);
}

std::string renameDateFormatString(int64_t dateFormat, int64_t dateSeparator) {
  // The remainder test comes before the division can hide a bad value: 50 / 100 would otherwise
  // pass as column 0. Layout 2 with separator 300 gives "%Y-%m-%d"; layout 12 or separator 400
  // gives "".
  if (dateFormat < 0 || dateFormat >= static_cast<int64_t>(std::size(kDatePatterns)) ||
      dateSeparator % kSeparatorStep != 0 || dateSeparator < 0 ||
      dateSeparator / kSeparatorStep >= static_cast<int64_t>(std::size(kDatePatterns[0]))) {
    return {};
  }
  return kDatePatterns[dateFormat][dateSeparator / kSeparatorStep];
}

std::string renameSequenceNumber(int64_t number, int64_t digits) {
  // The precision pads with zeros but never cuts: with 3 digits, 7 becomes "007" and 1234 stays
  // "1234". A choice of 0 or 9 falls back to 6 digits, giving "000007".
  const int precision =
      static_cast<int>(digits >= 1 && digits < kMostDigits ? digits : kMostDigits);
  char text[32];
  std::snprintf(text, sizeof text, "%.*lld", precision, static_cast<long long>(number));
  return text;
}

std::string renameName(const RenameOptions& options, const RenameSubject& subject, int64_t number) {
  std::string name;
  // The parts are joined with nothing between them, so any separator must be typed as a part.
  // "Original Name", "-" and "Sequence Number" with the file name IMG_12, number 7 and 3 digits
  // give "IMG_12-007".
  for (const std::string& part : options.parts) name += part;
  // For a layout and separator without a pattern this is empty, and format_date then makes the
  // date tokens vanish from the name. The time tokens use their own fixed pattern and are not
  // affected.
  const std::string datePattern = renameDateFormatString(options.dateFormat, options.dateSeparator);
  replace_all(name, "Original Name", subject.originalName);
  replace_all(name, "Sequence Number", renameSequenceNumber(number, options.numberDigits));
  replace_all(name, "Shot Date", format_date(subject.shotDate, datePattern));
  replace_all(name, "Shot Time", format_date(subject.shotDate, kTimePattern));
  replace_all(name, "Modification Date", format_date(subject.modificationDate, datePattern));
  replace_all(name, "Modification Time", format_date(subject.modificationDate, kTimePattern));
  replace_all(name, "Creation Date", format_date(subject.creationDate, datePattern));
  replace_all(name, "Creation Time", format_date(subject.creationDate, kTimePattern));
  // A file name is one path component: typed text and file names may bring a "/".
  replace_all(name, "/", "-");
  return name.empty() ? kEmptyName : name;
}

std::string renameExample(const RenameOptions& options, const RenameSubject* subject,
                          const std::string& extension) {
  const std::time_t now = std::time(nullptr);
  // Without a subject all three dates are the current time, so every date token has something to
  // show.
  const RenameSubject standIn{kNoSubjectName, now, now, now};
  // The example carries the first number of the sequence; numberIncrement plays no part here.
  std::string name = renameName(options, subject ? *subject : standIn, options.numberStart);
  const std::string shownExtension = subject ? extension : "raw";
  if (!shownExtension.empty()) name += "." + shownExtension;
  // The case is applied after the extension is added, so upper case turns "OriginalName.raw" into
  // "ORIGINALNAME.RAW".
  return applyRenameCase(std::move(name), options.caseFormat);
}

std::string applyRenameCase(std::string name, int64_t caseFormat) {
  // Any value other than the two cases, not just kAsTyped, leaves the name unchanged.
  if (caseFormat != RenameOptions::kUpper && caseFormat != RenameOptions::kLower) return name;
  for (char& c : name) {
    // std::toupper and std::tolower need a value in unsigned char range, and bytes of non-ASCII
    // characters can be negative as plain char.
    const auto byte = static_cast<unsigned char>(c);
    c = static_cast<char>(caseFormat == RenameOptions::kUpper ? std::toupper(byte)
                                                              : std::tolower(byte));
  }
  return name;
}
