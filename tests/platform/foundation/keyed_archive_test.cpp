/*
 * Checks the keyed-archive encoder and decoder against each other and against layouts written out
 * by hand. Values go through encode_keyed_archive and back, while the encoder's bytes and a fixed
 * XML archive are each compared with a literal tree, so a mistake shared by both directions still
 * shows. The refusal tests start from one small valid archive, alter it, serialise it and expect
 * no result. An archive is a table of objects that point to each other by index, so the numbers
 * given to uid() must match positions in $objects.
 */
#include "platform/foundation/keyed_archive.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/platform/foundation/plist_printer.h"
#include "tests/platform/foundation/text_bytes.h"

namespace foundation {
namespace {

using Array = ArchiveValue::Array;
using Dictionary = ArchiveValue::Dictionary;
using Object = ArchiveValue::Object;

// A reference is a one-key dictionary, the form it has in the XML archive below and in the parsed
// output of the encoder, so expected trees can be compared directly.
PlistValue uid(int64_t index) { return PlistDictionary{{"CF$UID", index}}; }

// Mixes data and text keys with nil, scalar, date, container and custom-object values. The count
// of -2^40 does not fit in 32 bits, and the list holds an immutable array inside a mutable one.
// Entry order matters, because the round-trip test picks "fixed" by its index.
ArchiveValue every_kind() {
  return Dictionary{{
      {PlistData{0x01, 0x02}, "IMG_0001.CR2.qmsf"},
      {"null", ArchiveValue()},
      {"flag", true},
      {"count", int64_t{-1} << 40},
      {"gain", 0.1},
      {"when", PlistDate{123456.5}},
      {"list", Array{{1, "two", Array{{}, false}}, true}},
      {"fixed", Dictionary{{{3, 4.5}}, false}},
      {"object", Object{"ORThing", {{"name", "x"}, {"inner", Array{{PlistData{}}, true}}}}},
  }};
}

TEST(KeyedArchive, RoundTripKeepsEveryKindAndMutability) {
  const ArchiveValue root = every_kind();
  const auto bytes = encode_keyed_archive(root);
  ASSERT_TRUE(bytes);
  const auto back = decode_keyed_archive(*bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, root);
  // Entry 7 is "fixed", built with false. Checking the flag by itself means the test does not rely
  // on the comparison above to notice it.
  EXPECT_FALSE(back->as_dictionary()->entries[7].second.as_dictionary()->is_mutable);
  // A scalar or nil root works as well.
  for (const ArchiveValue& scalar : {ArchiveValue(), ArchiveValue("text"), ArchiveValue(7)}) {
    const auto encoded = encode_keyed_archive(scalar);
    ASSERT_TRUE(encoded);
    EXPECT_EQ(decode_keyed_archive(*encoded), scalar);
  }
}

// The layout the platform's archiver gives a mutable dictionary with one data key: contents
// first, the class after them.
TEST(KeyedArchive, EncoderWritesThePlatformLayout) {
  const auto bytes = encode_keyed_archive(Dictionary{{{PlistData{0xAB}, "photo.nef.qmsf"}}, true});
  ASSERT_TRUE(bytes);
  ASSERT_GE(bytes->size(), 8u);
  // Just the six letters are compared, which leaves the format version after them open. The size
  // check above keeps this range inside the buffer.
  EXPECT_EQ(std::string(bytes->begin(), bytes->begin() + 6), "bplist");
  const auto plist = parse_property_list(*bytes);
  ASSERT_TRUE(plist);
  // Positions in $objects are 0 for $null, 1 for the dictionary, 2 for its key, 3 for its value
  // and 4 for the class. A class written before the contents would shift these numbers and fail
  // the comparison.
  const PlistValue expected = PlistDictionary{
      {"$archiver", "NSKeyedArchiver"},
      {"$version", 100000},
      {"$top", PlistDictionary{{"root", uid(1)}}},
      {"$objects",
       PlistArray{
           "$null",
           PlistDictionary{{"$class", uid(4)},
                           {"NS.keys", PlistArray{uid(2)}},
                           {"NS.objects", PlistArray{uid(3)}}},
           PlistData{0xAB},
           "photo.nef.qmsf",
           PlistDictionary{
               {"$classname", "NSMutableDictionary"},
               {"$classes", PlistArray{"NSMutableDictionary", "NSDictionary", "NSObject"}}},
       }},
  };
  EXPECT_EQ(*plist, expected);
}

// An archive as the platform writes it, in XML form: shared class objects, a mutable string
// and mutable data, a date, and nil in an array.
TEST(KeyedArchive, DecodesAPinnedLiteralArchive) {
  // Positions in $objects, counted from 0: 1 is the root dictionary, 2 plain data, 3 mutable data,
  // 4 a mutable string, 7 an array and 8 a date. The class objects sit between and after them at
  // 5, 6, 9, 10 and 11, so references point both forward and back. Inserting an entry means
  // renumbering the references to those behind it.
  const std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
  <key>$archiver</key><string>NSKeyedArchiver</string>
  <key>$objects</key>
  <array>
    <string>$null</string>
    <dict>
      <key>$class</key><dict><key>CF$UID</key><integer>6</integer></dict>
      <key>NS.keys</key><array>
        <dict><key>CF$UID</key><integer>2</integer></dict>
        <dict><key>CF$UID</key><integer>3</integer></dict>
      </array>
      <key>NS.objects</key><array>
        <dict><key>CF$UID</key><integer>4</integer></dict>
        <dict><key>CF$UID</key><integer>7</integer></dict>
      </array>
    </dict>
    <data>AAEC</data>
    <dict>
      <key>$class</key><dict><key>CF$UID</key><integer>9</integer></dict>
      <key>NS.bytes</key><data>/w==</data>
    </dict>
    <dict>
      <key>$class</key><dict><key>CF$UID</key><integer>5</integer></dict>
      <key>NS.string</key><string>a.CR2.qmsf</string>
    </dict>
    <dict>
      <key>$classname</key><string>NSMutableString</string>
      <key>$classes</key><array><string>NSMutableString</string><string>NSString</string><string>NSObject</string></array>
    </dict>
    <dict>
      <key>$classname</key><string>NSMutableDictionary</string>
      <key>$classes</key><array><string>NSMutableDictionary</string><string>NSDictionary</string><string>NSObject</string></array>
    </dict>
    <dict>
      <key>$class</key><dict><key>CF$UID</key><integer>10</integer></dict>
      <key>NS.objects</key><array>
        <dict><key>CF$UID</key><integer>8</integer></dict>
        <dict><key>CF$UID</key><integer>0</integer></dict>
      </array>
    </dict>
    <dict>
      <key>$class</key><dict><key>CF$UID</key><integer>11</integer></dict>
      <key>NS.time</key><real>-86400.25</real>
    </dict>
    <dict>
      <key>$classname</key><string>NSMutableData</string>
      <key>$classes</key><array><string>NSMutableData</string><string>NSData</string><string>NSObject</string></array>
    </dict>
    <dict>
      <key>$classname</key><string>NSArray</string>
      <key>$classes</key><array><string>NSArray</string><string>NSObject</string></array>
    </dict>
    <dict>
      <key>$classname</key><string>NSDate</string>
      <key>$classes</key><array><string>NSDate</string><string>NSObject</string></array>
    </dict>
  </array>
  <key>$top</key><dict><key>root</key><dict><key>CF$UID</key><integer>1</integer></dict></dict>
  <key>$version</key><integer>100000</integer>
</dict>
</plist>
)";
  // bytes_of gives a view into xml, so the string has to outlive this call.
  const auto root = decode_keyed_archive(bytes_of(xml));
  ASSERT_TRUE(root);
  // Object 1 pairs keys 2 and 3 with values 4 and 7. Mutable data and the mutable string come back
  // as plain data and text, while containers keep the difference: NSMutableDictionary gives true
  // and NSArray gives false. Reference 0 inside the array becomes nil.
  const ArchiveValue expected =
      Dictionary{{{PlistData{0x00, 0x01, 0x02}, "a.CR2.qmsf"},
                  {PlistData{0xFF}, Array{{PlistDate{-86400.25}, ArchiveValue()}, false}}},
                 true};
  EXPECT_EQ(*root, expected);
}

// An empty class name and names starting with a dollar sign are refused, since the archive uses
// such keys for its own bookkeeping. The third case hides the reserved field name in an object
// inside an array, so the check has to reach nested values. The last one shows that "class"
// without the dollar sign is allowed.
TEST(KeyedArchive, EncoderRefusesReservedNames) {
  EXPECT_FALSE(encode_keyed_archive(Object{"", {}}));
  EXPECT_FALSE(encode_keyed_archive(Object{"$thing", {}}));
  EXPECT_FALSE(encode_keyed_archive(Array{{Object{"ORThing", {{"$class", 1}}}}, true}));
  EXPECT_TRUE(encode_keyed_archive(Object{"ORThing", {{"class", 1}}}));
}

// A small valid archive as a property list: root array [ "s", dictionary {1: "v"} ].
PlistDictionary valid_archive() {
  // Positions in $objects: 1 is the root array, 2 its class, 3 "s", 4 the dictionary, 5 its class,
  // 6 the key 1 and 7 "v". The refusal cases address objects by these numbers. Class 5 has no
  // $classes list, so the archive also shows that $classname alone is enough.
  return PlistDictionary{
      {"$archiver", "NSKeyedArchiver"},
      {"$version", 100000},
      {"$top", PlistDictionary{{"root", uid(1)}}},
      {"$objects",
       PlistArray{
           "$null",
           PlistDictionary{{"$class", uid(2)}, {"NS.objects", PlistArray{uid(3), uid(4)}}},
           PlistDictionary{{"$classname", "NSMutableArray"},
                           {"$classes", PlistArray{"NSMutableArray", "NSArray", "NSObject"}}},
           "s",
           PlistDictionary{{"$class", uid(5)},
                           {"NS.keys", PlistArray{uid(6)}},
                           {"NS.objects", PlistArray{uid(7)}}},
           PlistDictionary{{"$classname", "NSDictionary"}},
           1,
           "v",
       }},
  };
}

// Returns a reference into the archive, so assigning to it replaces the object in place. $objects
// must be an array that reaches past the index; nothing is checked here.
PlistValue& object_at(PlistDictionary& archive, int index) {
  return (*archive["$objects"].as_array())[index];
}

// `count` nested arrays, each holding the next one `width` times.
PlistDictionary chain_archive(int count, int width) {
  // Array i sits at position i + 1 and refers to position i + 2; the last array is empty and the
  // shared class follows at count + 1. For count 3 and width 2 the table is $null, [2, 2], [3, 3],
  // [] and the class at 4.
  PlistDictionary archive = valid_archive();
  PlistArray objects{"$null"};
  for (int i = 0; i < count; ++i) {
    PlistArray refs;
    if (i + 1 < count)
      for (int k = 0; k < width; ++k) refs.push_back(uid(i + 2));
    objects.push_back(PlistDictionary{{"$class", uid(count + 1)}, {"NS.objects", refs}});
  }
  objects.push_back(PlistDictionary{{"$classname", "NSArray"}});
  archive["$objects"] = std::move(objects);
  return archive;
}

std::optional<ArchiveValue> decode(const PlistDictionary& archive) {
  // Goes through the binary form, so an altered archive is read from bytes just as a real one
  // would be.
  return decode_keyed_archive(to_binary_property_list(archive));
}

TEST(KeyedArchive, RefusesHostileArchives) {
  // Both starting points must decode, otherwise the refusals below would prove nothing. The chain
  // is the deepest one accepted; the "too deep" case adds one more level to it.
  ASSERT_TRUE(decode(valid_archive()));
  ASSERT_TRUE(decode(chain_archive(kMaxArchiveDepth + 1, 1)));
  // Each entry names a defect and alters the archive it is given. The cycles come in two lengths:
  // object 1 holding itself, and object 4 holding object 1, which already holds object 4.
  const std::vector<std::pair<const char*, std::function<void(PlistDictionary&)>>> cases = {
      {"root out of range",
       [](auto& a) {
         // The table has eight objects, 0 to 7, so 8 is the first index past its end.
         a["$top"] = PlistDictionary{{"root", uid(8)}};
       }},
      {"member out of range",
       [](auto& a) {
         // The class reference stays valid, which leaves the member as the one reason to refuse.
         object_at(a, 1) = PlistDictionary{{"$class", uid(2)}, {"NS.objects", PlistArray{uid(99)}}};
       }},
      {"class out of range",
       [](auto& a) { (*object_at(a, 4).as_dictionary())["$class"] = uid(40); }},
      {"array holds itself",
       [](auto& a) { (*object_at(a, 1).as_dictionary())["NS.objects"] = PlistArray{uid(1)}; }},
      {"dictionary holds its array",
       [](auto& a) { (*object_at(a, 4).as_dictionary())["NS.objects"] = PlistArray{uid(1)}; }},
      {"keys and values differ in number",
       [](auto& a) {
         (*object_at(a, 4).as_dictionary())["NS.keys"] = PlistArray{uid(6), uid(3)};
       }},
      {"class without a name", [](auto& a) { object_at(a, 5) = PlistDictionary{}; }},
      {"object without a class",
       [](auto& a) {
         object_at(a, 4) = PlistDictionary{{"x", 1}};
       }},
      {"plain array as an object", [](auto& a) { object_at(a, 3) = PlistArray{1}; }},
      {"reference stored as an object", [](auto& a) { object_at(a, 3) = uid(3); }},
      {"no $null first", [](auto& a) { object_at(a, 0) = "null"; }},
      {"another archiver", [](auto& a) { a["$archiver"] = "NSArchiver"; }},
      {"no version", [](auto& a) { a.erase("$version"); }},
      {"no root",
       [](auto& a) {
         // $top is still a dictionary with a valid reference, but under a key other than "root".
         a["$top"] = PlistDictionary{{"top", uid(1)}};
       }},
      {"negative reference",
       [](auto& a) {
         a["$top"] = PlistDictionary{{"root", uid(-1)}};
       }},
      {"too deep", [](auto& a) { a = chain_archive(kMaxArchiveDepth + 2, 1); }},
  };
  for (const auto& [name, mutate] : cases) {
    // Every case gets a fresh copy, so one alteration cannot hide the effect of the next.
    PlistDictionary archive = valid_archive();
    mutate(archive);
    EXPECT_FALSE(decode(archive)) << name;
  }
  EXPECT_FALSE(decode_keyed_archive(bytes_of("not a property list")));
  // A well-formed property list whose top value is an array instead of the archive's dictionary.
  EXPECT_FALSE(decode_keyed_archive(to_binary_property_list(PlistArray{1, 2})));
}

// Forty arrays that each hold the next one twice describe 2^40 values in a few hundred
// bytes; the decoder gives up after its budget instead of expanding them.
TEST(KeyedArchive, SharedObjectsCannotExpandWithoutBound) {
  // Depth is 40 here, and the size check below shows that the bytes stay few although the
  // expansion doubles at each level.
  const auto bytes = to_binary_property_list(chain_archive(40, 2));
  ASSERT_LT(bytes.size(), 4096u);
  // 2^40 values if expanded: refused from the archive's shape, without expanding it (a
  // decoder that expands hangs here until the test's time-out).
  EXPECT_FALSE(decode_keyed_archive(bytes));
  // The same doubling with 12 levels decodes, so sharing an object is allowed as long as the total
  // stays within the budget.
  EXPECT_TRUE(decode(chain_archive(12, 2)));  // 8191 values
}

}  // namespace
}  // namespace foundation
