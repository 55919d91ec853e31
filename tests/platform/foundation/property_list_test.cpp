/*
 * Exercises the property-list reader and writer in XML and binary form, along with file access,
 * number coercions and lookups. Input from the project's writer, from libplist or from hand-made
 * bytes must give an equal tree, and malformed or oversized input must give no result. The binary
 * helpers write header, objects, offset table and 32-byte trailer themselves, which lets the tests
 * produce references, counts and nesting that an ordinary writer would not.
 */
#include "platform/foundation/property_list.h"

#include <gtest/gtest.h>
#include <plist/plist.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "tests/platform/foundation/plist_printer.h"
#include "tests/platform/foundation/text_bytes.h"
#include "tests/support/scratch_dir.h"

namespace foundation {
namespace {

// The name holds UTF-8 text as well as characters that XML must escape. The tree also has empty
// containers and an integer of 2^40, which does not fit in 32 bits.
PlistValue sample_tree() {
  return PlistDictionary{
      {"kvtQuillmarkSettingsVersion", "1.1.0"},
      {"name", "Caf\xc3\xa9 <night> & \"day\""},
      {"processingDisabled", true},
      {"srcProfileType", -3},
      {"big", int64_t{1} << 40},
      {"exposure", 0.1f},
      {"gamma", 2.2},
      {"colorMatrix", PlistData{0x3F, 0x80, 0x00, 0x00, 0xFF}},
      {"created", PlistDate{86400.0}},  // the XML form keeps whole seconds
      {"tags", PlistArray{"red", 7, PlistArray{}, PlistDictionary{}}},
      {"nested", PlistDictionary{{"inner", PlistDictionary{{"x", false}}}}},
  };
}

TEST(PropertyList, XmlRoundTripKeepsEveryType) {
  const PlistValue tree = sample_tree();
  const std::string xml = to_xml_property_list(tree);
  EXPECT_NE(xml.find("<plist version=\"1.0\">"), std::string::npos);
  const auto back = parse_property_list(bytes_of(xml));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, tree);
  // A float keeps its exact value through the text form.
  EXPECT_EQ(static_cast<float>(*back->find("exposure")->to_real()), 0.1f);
}

TEST(PropertyList, DatesCountFrom2001) {
  // A date is a number of seconds, negative before the start of 2001: -86400 is one day of 24 *
  // 3600 seconds earlier.
  const std::string xml = to_xml_property_list(PlistArray{PlistDate{0.0}, PlistDate{-86400.0}});
  EXPECT_NE(xml.find("<date>2001-01-01T00:00:00Z</date>"), std::string::npos);
  EXPECT_NE(xml.find("<date>2000-12-31T00:00:00Z</date>"), std::string::npos);
}

TEST(PropertyList, FileRoundTrip) {
  test_support::ScratchDir dir;
  const auto path = dir / "look.kwsf";
  ASSERT_TRUE(write_property_list(path, sample_tree()));
  EXPECT_EQ(read_property_list(path), sample_tree());
  // A missing file and a directory both give an empty result instead of an exception.
  EXPECT_FALSE(read_property_list(dir / "missing.kwsf"));
  EXPECT_FALSE(read_property_list(dir.path()));
}

// libplist's own binary writer makes the bytes; our reader must see the same tree.
TEST(PropertyList, ReadsBinaryWrittenByLibplist) {
  // plist_dict_set_item and plist_array_append_item hand the new node to its container, so freeing
  // root later frees the whole tree, list included.
  plist_t root = plist_new_dict();
  plist_dict_set_item(root, "name", plist_new_string("Portrait"));
  // The cast gives 2^64 - 7, the same 64 bits as -7, and the reader must return the signed value.
  plist_dict_set_item(root, "count", plist_new_uint(static_cast<uint64_t>(-7)));
  plist_dict_set_item(root, "amount", plist_new_real(-0.25));
  plist_dict_set_item(root, "enabled", plist_new_bool(1));
  plist_dict_set_item(root, "bytes", plist_new_data("\x01\x00\x02", 3));
  // The arguments are seconds and microseconds: 1000 and 250000 make 1000.25, so the binary form
  // keeps the fraction that the XML form drops.
  plist_dict_set_item(root, "when", plist_new_date(1000, 250000));
  plist_t list = plist_new_array();
  plist_array_append_item(list, plist_new_uint(1));
  plist_array_append_item(list, plist_new_string("two"));
  plist_dict_set_item(root, "list", list);
  char* raw = nullptr;
  uint32_t length = 0;
  plist_to_bin(root, &raw, &length);
  plist_free(root);
  ASSERT_NE(raw, nullptr);
  // The bytes are copied because libplist owns the raw buffer, which is released on the next line.
  const std::vector<uint8_t> binary(raw, raw + length);
  plist_to_bin_free(raw);
  ASSERT_EQ(std::string(binary.begin(), binary.begin() + 8), "bplist00");

  const PlistValue expected = PlistDictionary{
      {"name", "Portrait"},
      {"count", -7},
      {"amount", -0.25},
      {"enabled", true},
      {"bytes", PlistData{1, 0, 2}},
      {"when", PlistDate{1000.25}},
      {"list", PlistArray{1, "two"}},
  };
  EXPECT_EQ(parse_property_list(binary), expected);
}

// {"b": true, "i": -2, "r": 0.5} written out by hand, byte by byte.
const std::vector<uint8_t> kLiteralBinary = {
    'b',  'p',  'l',  'i',  's',  't',  '0',  '0',  0xD3,
    0x01, 0x02, 0x03, 0x04, 0x05, 0x06,                    // dict: keys 1-3, values 4-6
    0x51, 'b',  0x51, 'i',  0x51, 'r',                     // three one-letter strings
    0x09,                                                  // true
    0x13, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE,  // 8-byte integer -2
    0x23, 0x3F, 0xE0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // 8-byte real 0.5
    0x08, 0x0F, 0x11, 0x13, 0x15, 0x16, 0x1F,              // offset table
    0,    0,    0,    0,    0,    0,    1,    1,           // offset and ref sizes
    0,    0,    0,    0,    0,    0,    0,    7,           // 7 objects
    0,    0,    0,    0,    0,    0,    0,    0,           // top object 0
    0,    0,    0,    0,    0,    0,    0,    0x28,        // offset table at 40
};

// The offsets follow from the object sizes. The dictionary starts at 8 after the header and takes
// 1 + 6 bytes, so the strings begin at 15, 17 and 19, true is at 21, the integer at 22 and the
// real at 31. The real ends at 40, which is where the table starts.
TEST(PropertyList, ReadsAPinnedBinaryPlist) {
  const PlistValue expected = PlistDictionary{{"b", true}, {"i", -2}, {"r", 0.5}};
  EXPECT_EQ(parse_property_list(kLiteralBinary), expected);
}

TEST(PropertyList, RefusesMalformedInput) {
  // Every cut of the literal loses its trailer or an object.
  for (size_t size = 0; size < kLiteralBinary.size(); ++size) {
    EXPECT_FALSE(parse_property_list(std::span(kLiteralBinary.data(), size))) << size;
  }
  std::vector<uint8_t> bad_ref = kLiteralBinary;
  // Byte 8 is the dictionary's marker, so byte 9 is its first key reference. The value 0x40 is 64,
  // while the table has seven objects.
  bad_ref[9] = 0x40;  // a key reference past the object table
  EXPECT_FALSE(parse_property_list(bad_ref));
  for (const char* text : {"", "not a plist", "<plist><dict><key>a</key>",
                           "<plist version=\"1.0\"><unknown/></plist>"}) {
    EXPECT_FALSE(parse_property_list(bytes_of(text))) << text;
  }
}

TEST(PropertyList, RefusesDeepNesting) {
  std::string xml = "<plist version=\"1.0\">";
  // The tags balance, so depth is the one thing wrong with this text.
  for (int i = 0; i < 600; ++i) xml += "<array>";
  for (int i = 0; i < 600; ++i) xml += "</array>";
  xml += "</plist>";
  EXPECT_FALSE(parse_property_list(bytes_of(xml)));
}

// A binary property list of arrays only: object i holds references to children[i].
std::vector<uint8_t> binary_arrays(const std::vector<std::vector<uint32_t>>& children) {
  // References and offsets are both four bytes wide, which leaves room for the 200000-level chain.
  // References are written as given and not checked, so callers can make cycles and dangling ones.
  std::vector<uint8_t> out = {'b', 'p', 'l', 'i', 's', 't', '0', '0'};
  // Writes the most significant byte first: put(0x0102, 4) gives 00 00 01 02.
  auto put = [&](uint64_t value, int size) {
    for (int k = size - 1; k >= 0; --k) out.push_back(static_cast<uint8_t>(value >> (8 * k)));
  };
  std::vector<uint64_t> offsets;
  for (const auto& refs : children) {
    offsets.push_back(out.size());
    // Counts up to 14 fit in the low half of the marker. From 15 on the marker is 0xAF, followed
    // by an integer object with the count: 16 references give AF 12 00 00 00 10.
    if (refs.size() < 15) {
      out.push_back(static_cast<uint8_t>(0xA0 | refs.size()));
    } else {
      out.push_back(0xAF);
      out.push_back(0x12);
      put(refs.size(), 4);
    }
    for (uint32_t r : refs) put(r, 4);
  }
  const uint64_t table = out.size();
  for (uint64_t offset : offsets) put(offset, 4);
  // The trailer is 32 bytes: six unused, the offset size, the reference size, then the object
  // count, the top object and the table's position in eight bytes each.
  put(0, 6);
  out.push_back(4);
  out.push_back(4);
  put(children.size(), 8);
  put(0, 8);
  put(table, 8);
  return out;
}

// chain(3, 2) gives {{1, 1}, {2, 2}, {}}; the last level stays empty and ends the chain. Comparing
// i + 1 with levels keeps zero levels from wrapping around in unsigned arithmetic.
std::vector<std::vector<uint32_t>> chain(uint32_t levels, uint32_t copies) {
  std::vector<std::vector<uint32_t>> children(levels);
  for (uint32_t i = 0; i + 1 < levels; ++i) children[i].assign(copies, i + 1);
  return children;
}

TEST(PropertyList, BoundsBinaryNestingAndSharing) {
  // The accepted 400 levels and the refused 600 enclose the limit. With 200000 levels, a reader
  // that checked depth too late in a recursion could run out of stack.
  EXPECT_TRUE(parse_property_list(binary_arrays(chain(400, 1))));
  EXPECT_FALSE(parse_property_list(binary_arrays(chain(600, 1))));
  EXPECT_FALSE(parse_property_list(binary_arrays(chain(200000, 1))));
  // Each level shared twice: 2^12 nodes are fine, 2^40 would never finish.
  const auto small = parse_property_list(binary_arrays(chain(12, 2)));
  ASSERT_TRUE(small);
  // Sharing must not drop copies: the root still has both references to its child as separate
  // elements.
  EXPECT_EQ(small->as_array()->size(), 2u);
  EXPECT_FALSE(parse_property_list(binary_arrays(chain(40, 2))));
  // Objects that hold themselves, or point past the table.
  EXPECT_FALSE(parse_property_list(binary_arrays({{1}, {0}})));
  // Object 1 refers to object 2, but the table holds just objects 0 and 1.
  EXPECT_FALSE(parse_property_list(binary_arrays({{1}, {2}})));
  // An object count the offset table cannot hold.
  auto wide = binary_arrays({{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {}});
  // Sixteen references use the long count form, and the list must parse before it is damaged.
  EXPECT_TRUE(parse_property_list(wide));
  // The last 16 bytes hold the top object and the table position, so the byte 17 from the end is
  // the lowest of the object count. It changes the count from 2 to 127, which would need 508 bytes
  // of offsets where there are 8.
  wide[wide.size() - 17] = 0x7F;
  EXPECT_FALSE(parse_property_list(wide));
}

// A binary list of one dictionary whose only key is the text object `key` (marker and bytes)
// and whose value is true.
std::vector<uint8_t> binary_dictionary_with_key(const std::vector<uint8_t>& key) {
  // The dictionary's marker is at 8, with references to key 1 and value 2 after it, so the key
  // always starts at 11.
  std::vector<uint8_t> out = {'b', 'p', 'l', 'i', 's', 't', '0', '0', 0xD1, 1, 2};
  out.insert(out.end(), key.begin(), key.end());
  out.push_back(0x09);
  // Offsets are one byte wide here, so the key must be short enough for the table to start below
  // 256. A four-byte key puts true at 15 and the table at 16.
  const auto table = static_cast<uint8_t>(out.size());
  out.insert(out.end(), {8, 11, static_cast<uint8_t>(table - 1)});
  out.insert(out.end(), {0, 0, 0, 0, 0, 0, 1, 1});
  out.insert(out.end(), {0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0});
  out.insert(out.end(), {0, 0, 0, 0, 0, 0, 0, table});
  return out;
}

// A key holding a NUL character is refused before the library sees it, which would abort.
TEST(PropertyList, RefusesDictionaryKeysHoldingNul) {
  struct Case {
    const char* name;
    std::vector<uint8_t> key;
    bool parses;
  };
  // In 0x53 the low half is the length of an ASCII string, in 0x62 the number of UTF-16 units. The
  // valid UTF-16 key has zero bytes but no zero unit, so the check must go by units. 0x5E claims
  // 14 characters where two follow.
  const Case cases[] = {
      {"ASCII", {0x53, 'a', 'b', 'c'}, true},
      {"ASCII with NUL", {0x53, 'a', 0, 'c'}, false},
      {"UTF-16", {0x62, 0x00, 0xE9, 0x01, 0x00}, true},
      {"UTF-16 with NUL", {0x62, 0x00, 0xE9, 0x00, 0x00}, false},
      {"length past the table", {0x5E, 'a', 'b'}, false},
  };
  for (const Case& c : cases) {
    const auto parsed = parse_property_list(binary_dictionary_with_key(c.key));
    EXPECT_EQ(parsed.has_value(), c.parses) << c.name;
  }
}

TEST(PropertyList, BoundsXmlNodeCount) {
  std::string xml = "<plist version=\"1.0\"><array>";
  // Over two million elements in a single array: the depth stays small, so nesting is not what
  // gets this refused.
  for (int i = 0; i < (1 << 21); ++i) xml += "<true/>";
  xml += "</array></plist>";
  EXPECT_FALSE(parse_property_list(bytes_of(xml)));
}

TEST(PropertyList, RefusesFilesAboveTheSizeLimit) {
  test_support::ScratchDir dir;
  const auto path = dir / "huge.plist";
  { std::ofstream(path) << to_xml_property_list(sample_tree()); }
  // Extends the valid file with zero bytes to one byte above the limit, without writing them all
  // out.
  ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(kMaxPropertyListBytes + 1)), 0);
  EXPECT_FALSE(read_property_list(path));
}

// nullopt means that the value has no reading as that type.
struct Coercion {
  PlistValue value;
  std::optional<int64_t> integer;
  std::optional<double> real;
  std::optional<bool> boolean;
};

TEST(PropertyList, NumberCoercions) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Reals are cut toward zero, so -2.9 gives -2, and those beyond the 64-bit range stop at its
  // ends. The text "1" is not parsed as a number.
  const Coercion cases[] = {
      {2.9, 2, 2.9, true},
      {-2.9, -2, -2.9, true},
      {0.0, 0, 0.0, false},
      {1e300, std::numeric_limits<int64_t>::max(), 1e300, true},
      {-1e300, std::numeric_limits<int64_t>::min(), -1e300, true},
      {5, 5, 5.0, true},
      {0, 0, 0.0, false},
      {true, 1, 1.0, true},
      {false, 0, 0.0, false},
      {"1", std::nullopt, std::nullopt, std::nullopt},
      {PlistData{1}, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Coercion& c : cases) {
    SCOPED_TRACE(to_xml_property_list(c.value));
    EXPECT_EQ(c.value.to_integer(), c.integer);
    EXPECT_EQ(c.value.to_real(), c.real);
    EXPECT_EQ(c.value.to_bool(), c.boolean);
  }
  // NaN is kept out of the table because it never equals itself, so the comparison of to_real
  // would fail.
  EXPECT_EQ(PlistValue(nan).to_integer(), 0);
  EXPECT_EQ(PlistValue(nan).to_bool(), true);
}

TEST(PropertyList, FindLooksOnlyInDictionaries) {
  const PlistValue tree = sample_tree();
  ASSERT_NE(tree.find("name"), nullptr);
  EXPECT_EQ(tree.find("absent"), nullptr);
  // "red" is an element of this array, yet find does not search elements and returns null.
  EXPECT_EQ(tree.find("tags")->find("red"), nullptr);
  // The chained results are dereferenced unchecked, so these keys must stay in sample_tree.
  EXPECT_EQ(tree.find("nested")->find("inner")->find("x")->to_bool(), false);
}

}  // namespace
}  // namespace foundation
