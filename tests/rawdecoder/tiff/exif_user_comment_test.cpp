/*
 * Decodes EXIF user comments from raw value bytes and compares the result with the expected UTF-8
 * text. The first 8 bytes name the character code and the rest is the text. Each table row becomes
 * a test of its own, and a row without expected text means that the value holds no usable comment.
 */
#include "rawdecoder/tiff/exif_user_comment.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/codec/byte_order.h"

namespace {

struct CommentCase {
  const char* name;
  std::string value;  // the 8-byte code and the text
  // The file's byte order decides how UTF-16 is read unless the text starts with a byte order
  // mark, which wins.
  int16_t order;
  // nullopt means no comment at all, which differs from an empty text.
  std::optional<std::string> text;
};

// The length is given because the constructor would otherwise stop at the first NUL and lose the
// padding.
const std::string kAscii("ASCII\0\0\0", 8);
const std::string kUnicode("UNICODE\0", 8);
const std::string kJis("JIS\0\0\0\0\0", 8);
const std::string kUndefined(8, '\0');

// The rows build on the code strings above, which must stay defined before them. Texts with NULs
// inside also need explicit lengths.
const CommentCase kCases[] = {
    {"Ascii", kAscii + "Hello", kByteOrderIntel, "Hello"},
    {"AsciiEndsAtItsFirstNul", kAscii + std::string("Hi\0there", 8), kByteOrderIntel, "Hi"},
    {"AsciiKeepsTrailingSpaces", kAscii + "Hi  ", kByteOrderIntel, "Hi  "},
    {"AsciiStartingWithASpaceIsNone", kAscii + " Hi", kByteOrderIntel, std::nullopt},
    {"AsciiStartingWithNulIsNone", kAscii + std::string("\0Hi", 3), kByteOrderIntel, std::nullopt},
    {"AsciiWithAHighByteIsNone", kAscii + "Caf\xE9", kByteOrderIntel, std::nullopt},
    {"Utf16InTheFilesOrderII", kUnicode + std::string("H\0i\0", 4), kByteOrderIntel, "Hi"},
    {"Utf16InTheFilesOrderMM", kUnicode + std::string("\0H\0i", 4), kByteOrderMotorola, "Hi"},
    {"Utf16LittleEndianMarkInABigEndianFile", kUnicode + std::string("\xFF\xFEH\0\xE9\0", 6),
     kByteOrderMotorola, "H\xC3\xA9"},
    {"Utf16BigEndianMarkInALittleEndianFile", kUnicode + std::string("\xFE\xFF\0H\0i", 6),
     kByteOrderIntel, "Hi"},
    {"Utf16EndsAtItsFirstNulUnit", kUnicode + std::string("H\0i\0\0\0x\0", 8), kByteOrderIntel,
     "Hi"},
    {"Utf16MayStartWithASpace", kUnicode + std::string(" \0i\0", 4), kByteOrderIntel, " i"},
    {"Utf16OfNulsIsNone", kUnicode + std::string(6, '\0'), kByteOrderIntel, std::nullopt},
    {"JisX0208", kJis + "\x30\x21\x30\x22", kByteOrderIntel, "\xE4\xBA\x9C\xE5\x94\x96"},
    {"JisOfAnOddLengthIsNone", kJis + "\x30\x21\x30", kByteOrderIntel, std::nullopt},
    {"UnnamedCodeIsMacRoman", kUndefined + "Caf\x8E", kByteOrderIntel, "Caf\xC3\xA9"},
    {"UnnamedCodeStartingWithNulIsNone", kUndefined + std::string("\0abc", 4), kByteOrderIntel,
     std::nullopt},
    {"OtherCodeIsMacRoman", std::string("XYZ\0\0\0\0\0", 8) + "Na\x95ve", kByteOrderIntel,
     "Na\xC3\xAFve"},
    {"CodeWithoutText", kAscii, kByteOrderIntel, std::nullopt},
};

class ExifUserComment : public ::testing::TestWithParam<CommentCase> {};

TEST_P(ExifUserComment, DecodesTheTextInItsCharacterCode) {
  const CommentCase& c = GetParam();
  // Copying by iterators keeps NULs inside the value.
  const std::vector<uint8_t> value(c.value.begin(), c.value.end());
  EXPECT_EQ(exif_user_comment_text(value, c.order), c.text);
}

// Row names become test names, so they must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ExifUserComment, ::testing::ValuesIn(kCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
