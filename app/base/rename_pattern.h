#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <string>

namespace foundation {
class UserDefaults;
}

// What the rename panel composes and the strip renames by: four name parts (free text or
// tokens), a letter case, a date layout and a sequence number.
struct RenameOptions {
  enum Case : int64_t { kAsTyped = 0, kUpper = 1, kLower = 2 };

  std::array<std::string, 4> parts;
  int64_t caseFormat = kAsTyped;
  int64_t dateFormat = 0;     // 0-11
  int64_t dateSeparator = 0;  // 0 none, 100 "_", 200 ".", 300 "-"
  int64_t numberStart = 1;
  int64_t numberIncrement = 1;
  int64_t numberDigits = 3;  // 1-5; anything else means 6

  // The choices from "RenamePart1" ... "RenameNumberDigits", with their fallbacks.
  static RenameOptions fromDefaults(const foundation::UserDefaults& defaults);
  // Stores the choices; a choice at its fallback removes its key.
  void storeInDefaults(foundation::UserDefaults& defaults) const;
};

// The calendar pattern of a date layout and separator; "" for a pair that has none.
std::string renameDateFormatString(int64_t dateFormat, int64_t dateSeparator);
// `number` with at least the digits the choice asks for.
std::string renameSequenceNumber(int64_t number, int64_t digits);

// The image a name is made for; with no file name the panel's stand-ins are used.
struct RenameSubject {
  std::string originalName;  // the file name without its extension
  std::time_t shotDate = 0, modificationDate = 0, creationDate = 0;
};

// The parts joined, every token replaced ("Original Name", "Sequence Number" with `number`,
// the shot, modification and creation dates and times), "/" (which would leave the folder)
// turned into "-", and an empty result made "My Image". Dates in the local time zone.
std::string renameName(const RenameOptions& options, const RenameSubject& subject, int64_t number);
// The panel's example: the name with `extension` ("raw" without a subject), in the chosen case.
std::string renameExample(const RenameOptions& options, const RenameSubject* subject,
                          const std::string& extension);
// Letter case of a whole name by the case choice (ASCII letters).
std::string applyRenameCase(std::string name, int64_t caseFormat);
