/*
 * Checks that convert_text_encoding returns the whole converted text or std::nullopt, with no
 * partial result for malformed or cut-off input, characters the target cannot hold, or an unknown
 * encoding name. An empty input is a success and gives an empty string.
 */
#include "rawdecoder/tiff/text_encoding.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(TextEncoding, ConvertsAndRefusesInvalidText) {
  EXPECT_EQ(convert_text_encoding("plain", "UTF-8", "UTF-8"), "plain");
  EXPECT_EQ(convert_text_encoding("", "UTF-8", "UTF-8"), "");
  EXPECT_EQ(convert_text_encoding(std::string("A\0\xE9\0", 4), "UTF-16LE", "UTF-8"), "A\xC3\xA9");
  EXPECT_EQ(convert_text_encoding("\x1b$B\x30\x21\x1b(B", "ISO-2022-JP", "UTF-8"), "\xE4\xBA\x9C");
  EXPECT_EQ(convert_text_encoding("\x8E", "MACINTOSH", "UTF-8"), "\xC3\xA9");
  // Long text needs more than the first output guess.
  const std::string jis(3000, '\x21');
  // The 3000 bytes form 1500 two-byte characters, each taking three bytes in UTF-8.
  EXPECT_EQ(convert_text_encoding("\x1b$B" + jis + "\x1b(B", "ISO-2022-JP", "UTF-8")->size(),
            1500u * 3);

  EXPECT_EQ(convert_text_encoding("\xFF\xFE", "UTF-8", "UTF-8"), std::nullopt);
  EXPECT_EQ(convert_text_encoding("\xC3", "UTF-8", "UTF-8"), std::nullopt);  // cut short
  EXPECT_EQ(convert_text_encoding("\xE2\x82\xAC", "UTF-8", "ISO-8859-1"), std::nullopt);
  EXPECT_EQ(convert_text_encoding("x", "NO-SUCH-ENCODING", "UTF-8"), std::nullopt);
}

}  // namespace
