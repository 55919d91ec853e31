/*
 * Pins down how file names are built from rename options: date patterns, padded sequence numbers,
 * token replacement, letter case and the fallbacks for missing input. The later tests fill in a
 * RenameOptions, pass it to the naming functions and compare whole strings. The last one sends the
 * options through a preferences file and back.
 */
#include "app/base/rename_pattern.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "platform/foundation/user_defaults.h"
#include "tests/support/local_time.h"
#include "tests/support/scratch_dir.h"

namespace {

TEST(RenamePattern, DatePatternsByLayoutAndSeparator) {
  struct Case {
    int64_t format, separator;
    const char* pattern;
  };
  // The format picks the fields and their order, and the separator picks the character between
  // them: 0 none, 100 underscore, 200 dot, 300 hyphen. So 2 with 300 gives %Y-%m-%d. A value
  // outside either set, such as 12 or 50, gives an empty pattern.
  const Case cases[] = {
      {0, 0, "%m%d%Y"},     {0, 100, "%m_%d_%Y"}, {0, 200, "%m.%d.%Y"}, {0, 300, "%m-%d-%Y"},
      {2, 300, "%Y-%m-%d"}, {5, 100, "%d_%m_%y"}, {7, 200, "%m.%y"},    {8, 300, "%Y"},
      {11, 100, "%d"},      {12, 0, ""},          {-1, 0, ""},          {0, 400, ""},
      {0, 50, ""},          {0, -100, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(renameDateFormatString(c.format, c.separator), c.pattern)
        << c.format << " + " << c.separator;
  // Every layout and separator together give the 36 distinct patterns.
  std::set<std::string> all;
  // These 48 calls give fewer patterns because a layout of one field, such as 8 or 11, has nothing
  // to separate and repeats itself for all four separators.
  for (int64_t format = 0; format < 12; ++format)
    for (int64_t separator = 0; separator <= 300; separator += 100)
      all.insert(renameDateFormatString(format, separator));
  EXPECT_EQ(all.size(), 36u);
}

TEST(RenamePattern, SequenceNumberDigits) {
  struct Case {
    int64_t number, digits;
    const char* text;
  };
  // Digits are a minimum width, so 1234567 is not cut to three. Widths 0 and 9 fall back to six,
  // and a minus sign stands outside the padding.
  const Case cases[] = {
      {7, 1, "7"},      {7, 2, "07"},     {7, 3, "007"},           {7, 5, "00007"},
      {7, 0, "000007"}, {7, 9, "000007"}, {1234567, 3, "1234567"}, {-5, 3, "-005"}};
  for (const Case& c : cases) EXPECT_EQ(renameSequenceNumber(c.number, c.digits), c.text);
}

TEST(RenamePattern, NamesFromTokensCaseAndFallbacks) {
  RenameOptions options;
  // The three times are the shot, modification and creation dates, in that order; different years
  // show which one a token took.
  const RenameSubject shot{"IMG_0001", test_support::local_midday(2024, 3, 5),
                           test_support::local_midday(2023, 1, 2),
                           test_support::local_midday(2022, 12, 31)};
  options.parts = {"Shot Date", "_", "Sequence Number", ""};
  options.dateFormat = 2;
  options.dateSeparator = 300;
  options.numberDigits = 4;
  options.numberStart = 7;
  EXPECT_EQ(renameExample(options, &shot, "JPG"), "2024-03-05_0007.JPG");

  options.parts = {"IMG-Original Name", " Shot Time", " Modification Date", " Creation Date"};
  options.dateFormat = 8;
  // Tokens are replaced inside typed text, so "IMG-" stays in front of the original name. Layout 8
  // leaves just the year of each date.
  EXPECT_EQ(renameName(options, shot, 1), "IMG-IMG_0001 12.34.56 2023 2022");

  options.parts = {"", "", "", ""};
  options.caseFormat = RenameOptions::kLower;
  EXPECT_EQ(renameExample(options, &shot, "jpg"), "my image.jpg");
  options.caseFormat = RenameOptions::kUpper;
  // Without a subject the example ends in raw, whatever extension is passed, and the case choice
  // changes the extension too.
  EXPECT_EQ(renameExample(options, nullptr, "jpg"), "MY IMAGE.RAW");
  options.parts = {"Original Name", "", "", ""};
  options.caseFormat = RenameOptions::kAsTyped;
  EXPECT_EQ(renameExample(options, nullptr, ""), "OriginalName.raw");
}

// Typed text is free, but a name must stay inside the image's folder.
TEST(RenamePattern, SlashesNeverReachAName) {
  RenameOptions options;
  options.parts = {"../", "Original Name", "/x/", "Sequence Number"};
  const std::string name = renameName(options, {"a", 0, 0, 0}, 3);
  // Each slash becomes a hyphen: "../" gives "..-" and "/x/" gives "-x-".
  EXPECT_EQ(name, "..-a-x-003");
  EXPECT_EQ(name.find('/'), std::string::npos);
}

TEST(RenamePattern, PreferencesHoldOnlyChoicesAwayFromTheirFallbacks) {
  test_support::ScratchDir scratch;
  foundation::UserDefaults defaults(scratch / "defaults.plist");
  RenameOptions options;
  options.parts = {"Original Name", "-", "Sequence Number", ""};
  options.storeInDefaults(defaults);
  for (const char* key : {"RenameCaseFormat", "RenameDateFormat", "RenameDateSeparator",
                          "RenameNumberStart", "RenameNumberIncrement", "RenameNumberDigits"})
    EXPECT_FALSE(defaults.object(key)) << key;

  options.caseFormat = RenameOptions::kUpper;
  options.dateFormat = 3;
  options.dateSeparator = 200;
  options.numberStart = 10;
  options.numberIncrement = 5;
  options.numberDigits = 6;
  options.storeInDefaults(defaults);
  const RenameOptions read = RenameOptions::fromDefaults(defaults);
  EXPECT_EQ(read.parts, options.parts);
  EXPECT_EQ(read.caseFormat, RenameOptions::kUpper);
  EXPECT_EQ(read.dateFormat, 3);
  EXPECT_EQ(read.dateSeparator, 200);
  EXPECT_EQ(read.numberStart, 10);
  EXPECT_EQ(read.numberIncrement, 5);
  EXPECT_EQ(read.numberDigits, 6);
}

}  // namespace
