/*
 * Checks the lens name tables of five makers and the reader that builds such a table from
 * tab-separated text. The first test looks up sampled keys through lens_dictionary and then
 * compares the size of each table, so a row lost or added elsewhere shows up even when the samples
 * still match. The second test gives read_lens_dictionary a small in-memory stream and compares
 * the whole result, which settles which lines are skipped and which of two rows with the same key
 * wins.
 */
#include "app/metadata/lens_dictionaries.h"

#include <sstream>
#include <utility>

#include <gtest/gtest.h>

namespace {

TEST(LensDictionaries, TheShippedTablesHoldEveryNumberWithTheSettledNamesFirst) {
  struct Row {
    LensMaker maker;
    const char* key;
    const char* name;
  };
  // Keys are compared as text, so spacing and leading zeros count. Their form differs by maker:
  // one number, two, three, or eight two-digit groups. Different keys may share a name, as the
  // first two Nikon rows do.
  const Row rows[] = {
      {LensMaker::Canon, "1", "EF 50mm f/1.8"},
      {LensMaker::Canon, "2", "EF 28mm f/2.8"},
      {LensMaker::Canon, "3", "EF 135mm f/2.8 Softfocus"},
      {LensMaker::Canon, "4", "EF 35-105mm f/3.5-4.5"},
      {LensMaker::Canon, "5", "EF 35-70mm f/3.5-4.5"},
      {LensMaker::Nikon, "01 58 50 50 14 14 02 00", "AF Nikkor 50mm f/1.8"},
      {LensMaker::Nikon, "01 58 50 50 14 14 05 00", "AF Nikkor 50mm f/1.8"},
      {LensMaker::Nikon, "02 42 44 5C 2A 34 02 00", "AF Zoom-Nikkor 35-70mm f/3.3-4.5"},
      {LensMaker::Nikon, "02 42 44 5C 2A 34 08 00", "AF Zoom-Nikkor 35-70mm f/3.3-4.5"},
      {LensMaker::Nikon, "0E 48 5C 81 30 30 05 00", "AF Zoom-Nikkor 70-210mm f/4"},
      {LensMaker::SonyMinolta, "0", "AF 28-85mm F3.5-4.5"},
      {LensMaker::SonyMinolta, "1", "AF 80-200mm F2.8 HS-APO G"},
      {LensMaker::SonyMinolta, "2", "AF 28-70mm F2.8 G"},
      {LensMaker::SonyMinolta, "3", "AF 28-80mm F4-5.6"},
      {LensMaker::SonyMinolta, "5", "AF 35-70mm F3.5-4.5"},
      {LensMaker::Pentax, "1 0", "K,M Lens"},
      {LensMaker::Pentax, "2 0", "A Series Lens"},
      {LensMaker::Pentax, "3 0", "SIGMA"},
      {LensMaker::Pentax, "3 17", "smc FA SOFT 85mm F2.8"},
      {LensMaker::Pentax, "3 18", "smc F 1.7X AF ADAPTER"},
      {LensMaker::Olympus, "0 1 0", "Zuiko Digital ED 50mm F2.0 Macro"},
      {LensMaker::Olympus, "0 1 1", "Zuiko Digital 40-150mm F3.5-4.5"},
      {LensMaker::Olympus, "0 2 0", "Zuiko Digital ED 150mm F2.0"},
      {LensMaker::Olympus, "0 3 0", "Zuiko Digital ED 300mm F2.8"},
      {LensMaker::Olympus, "0 5 0", "Zuiko Digital 14-54mm F2.8-3.5"},
  };
  for (const Row& row : rows) {
    const LensDictionary& dictionary = lens_dictionary(row.maker);
    const auto found = dictionary.find(row.key);
    // This has to stop the test, because the next check dereferences found, which must not be done
    // with end().
    ASSERT_NE(found, dictionary.end()) << row.key;
    EXPECT_EQ(found->second, row.name);
  }
  // Every lens number of the makers' tables is there, once.
  const std::pair<LensMaker, size_t> sizes[] = {{LensMaker::Canon, 229},
                                                {LensMaker::Nikon, 604},
                                                {LensMaker::SonyMinolta, 154},
                                                {LensMaker::Pentax, 265},
                                                {LensMaker::Olympus, 141}};
  for (const auto& [maker, size] : sizes)
    EXPECT_EQ(lens_dictionary(maker).size(), size) << static_cast<int>(maker);
}

TEST(LensDictionaries, ReadingPassesOverOtherMakersAndBrokenLines) {
  std::istringstream file(
      "# comment\tx\ty\n"
      "canon\t7\tFirst\n"
      "canonical\t8\tNot Canon\n"
      "nikon\t01 02\tA Nikon\n"
      "canon\tno name\n"
      "\n"
      "canon\t9\tSecond\twith a tab\n"
      "canon\t7\tA later row of the same number\n");
  // Of the eight lines only two survive. "canonical" shows that the maker's word is matched whole
  // and not as a prefix, and "no name" lacks the third field. The name is all that follows the
  // second tab, so a further tab stays in it. For key 7 the first row is kept.
  const LensDictionary canon = read_lens_dictionary(file, LensMaker::Canon);
  EXPECT_EQ(canon, (LensDictionary{{"7", "First"}, {"9", "Second\twith a tab"}}));
}

}  // namespace
