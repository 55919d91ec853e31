// The binary property-list reader on hand-made object tables: what it reads, and the hostile
// shapes it refuses before anything else sees them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/property_list.h"
#include "platform/foundation/whole_file.h"
#include "tests/support/test_paths.h"

namespace foundation {
namespace {

using Bytes = std::vector<uint8_t>;

// A binary property list of the given objects (marker and contents, references one byte
// wide, offsets two); object 0 is the top.
Bytes binary_of(const std::vector<Bytes>& objects) {
  Bytes out = {'b', 'p', 'l', 'i', 's', 't', '0', '0'};
  Bytes offsets;
  const auto put16 = [](Bytes& to, size_t value) {
    to.push_back(static_cast<uint8_t>(value >> 8));
    to.push_back(static_cast<uint8_t>(value));
  };
  for (const Bytes& object : objects) {
    put16(offsets, out.size());
    out.insert(out.end(), object.begin(), object.end());
  }
  const size_t table = out.size();
  out.insert(out.end(), offsets.begin(), offsets.end());
  Bytes trailer = {0, 0, 0, 0, 0, 0, 2, 1, 0, 0, 0, 0, 0, 0, 0};
  trailer.push_back(static_cast<uint8_t>(objects.size()));
  trailer.resize(trailer.size() + 14, 0);
  put16(trailer, table);
  out.insert(out.end(), trailer.begin(), trailer.end());
  return out;
}

// {"k": value}: the one-member dictionary whose value is object 2.
Bytes one_member(const Bytes& key, const Bytes& value) {
  return binary_of({{0xD1, 1, 2}, key, value});
}

const Bytes kKeyK = {0x51, 'k'};

TEST(BinaryPropertyList, ReadsEveryKind) {
  struct Case {
    const char* name;
    Bytes value;
    PlistValue expected;
  };
  const Case cases[] = {
      {"false", {0x08}, false},
      {"one-byte integer", {0x10, 0xFF}, 255},
      {"16-byte integer keeps its low 64 bits",
       {0x14, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
       -1},
      {"32-bit real", {0x22, 0x3F, 0xC0, 0x00, 0x00}, 1.5},
      {"date", {0x33, 0x40, 0x59, 0, 0, 0, 0, 0, 0}, PlistDate{100.0}},
      {"data with a following count", {0x4F, 0x10, 0x02, 0xAB, 0xCD}, PlistData{0xAB, 0xCD}},
      {"UTF-16 with a surrogate pair",
       {0x63, 0x00, 0xE9, 0xD8, 0x3D, 0xDE, 0x00},
       "\xC3\xA9\xF0\x9F\x98\x80"},
      {"UID", {0x81, 0x01, 0x02}, uid_value(0x0102)},
  };
  for (const Case& c : cases) {
    const auto parsed = parse_property_list(one_member(kKeyK, c.value));
    ASSERT_TRUE(parsed) << c.name;
    EXPECT_EQ(*parsed, PlistValue(PlistDictionary{{"k", c.expected}})) << c.name;
  }
  // A UTF-16 key reads as its UTF-8 text.
  EXPECT_EQ(parse_property_list(one_member({0x61, 0x00, 0xE9}, {0x09})),
            PlistValue(PlistDictionary{{"\xC3\xA9", true}}));
}

TEST(BinaryPropertyList, RefusesWhatNoReaderCanHold) {
  struct Case {
    const char* name;
    Bytes key;
    Bytes value;
  };
  const Case cases[] = {
      {"UTF-16 key holding U+0000", {0x62, 0x00, 0xE9, 0x00, 0x00}, {0x09}},
      {"ASCII key holding NUL", {0x52, 'a', 0x00}, {0x09}},
      {"string holding U+0000", kKeyK, {0x61, 0x00, 0x00}},
      {"lone high surrogate", kKeyK, {0x61, 0xD8, 0x3D}},
      {"lone low surrogate", kKeyK, {0x62, 0xDE, 0x00, 0x00, 0x41}},
      {"integer key", {0x10, 0x01}, {0x09}},
      {"null", kKeyK, {0x00}},
      {"set", kKeyK, {0xC0}},
      {"real of two bytes", kKeyK, {0x21, 0x3F, 0xC0}},
      {"UTF-16 string longer than the file", kKeyK, {0x6F, 0x12, 0x7F, 0xFF, 0xFF, 0xFF}},
      {"data longer than the file", kKeyK, {0x4F, 0x11, 0xFF, 0xFF}},
      {"integer cut short", kKeyK, {0x13, 0x01}},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(parse_property_list(one_member(c.key, c.value))) << c.name;
  }
}

// One data object shared by every slot of nested arrays: a million nodes are allowed, but the
// data's bytes at each use would pass the size of the largest file read.
TEST(BinaryPropertyList, BoundsTheBytesOfSharedData) {
  std::vector<Bytes> objects;
  for (uint8_t level = 0; level < 3; ++level) {
    Bytes refs = {0xAF, 0x10, 100};
    refs.insert(refs.end(), 100, static_cast<uint8_t>(level + 1));
    objects.push_back(refs);
  }
  Bytes data = {0x4F, 0x11, 0x00, 0x80};  // 128 bytes, used 100^3 times
  data.resize(data.size() + 128, 0x55);
  objects.push_back(data);
  EXPECT_FALSE(parse_property_list(binary_of(objects)));
  objects[0] = {0xA1, 3};  // used once
  const auto once = parse_property_list(binary_of(objects));
  ASSERT_TRUE(once);
  EXPECT_EQ(once->as_array()->at(0).as_data()->size(), 128u);
}

TEST(BinaryPropertyList, HostileSettingsFileWithANulInAKeyIsRefused) {
  OR_REQUIRE_SAMPLE(path, "hostile/plist-utf16-key-with-nul.kwsf");
  const auto bytes = read_whole_file(path, kMaxPropertyListBytes);
  ASSERT_TRUE(bytes);
  EXPECT_FALSE(parse_property_list(*bytes));
  EXPECT_FALSE(read_property_list(path));
}

}  // namespace
}  // namespace foundation
