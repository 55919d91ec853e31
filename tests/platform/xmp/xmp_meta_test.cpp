/*
 * Checks XmpMeta, a handle to an XMP toolkit object, from parsing through editing to serialising.
 * Most tests parse the shared packet below, which holds one property of each shape, and then query
 * or change it by namespace and path. Failures show as false or an empty optional. Copies of a
 * handle refer to the same object, while clone makes a separate one, and the template test depends
 * on that difference.
 */
#include "platform/xmp/xmp_meta.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

// The same URI that the packet binds to stEvt, used to build paths to an event's fields.
constexpr char kEvent[] = "http://ns.adobe.com/xap/1.0/sType/ResourceEvent#";

// The length is passed along with the pointer, so the text needs no terminator.
XmpMeta parse(std::string_view text) {
  return XmpMeta::parse({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
}

// Properties of several shapes: simple, bag, alternative texts, a structure, a sequence of
// structures, and one in a namespace whose removal is tested.
constexpr std::string_view kPacket = R"(<x:xmpmeta xmlns:x="adobe:ns:meta/">
<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
<rdf:Description rdf:about="" xmlns:xmp="http://ns.adobe.com/xap/1.0/"
 xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:tiff="http://ns.adobe.com/tiff/1.0/"
 xmlns:xmpMM="http://ns.adobe.com/xap/1.0/mm/"
 xmlns:stEvt="http://ns.adobe.com/xap/1.0/sType/ResourceEvent#"
 xmlns:Iptc4xmpCore="http://iptc.org/std/Iptc4xmpCore/1.0/xmlns/"
 xmp:Rating="2" tiff:Make="Maker" tiff:Model="Body">
<dc:subject><rdf:Bag><rdf:li>alpha</rdf:li><rdf:li>beta</rdf:li></rdf:Bag></dc:subject>
<dc:title><rdf:Alt><rdf:li xml:lang="x-default">Title</rdf:li></rdf:Alt></dc:title>
<tiff:BitsPerSample><rdf:Seq><rdf:li>8</rdf:li></rdf:Seq></tiff:BitsPerSample>
<xmpMM:History><rdf:Seq><rdf:li rdf:parseType="Resource"><stEvt:action>saved</stEvt:action>
</rdf:li></rdf:Seq></xmpMM:History>
<Iptc4xmpCore:CreatorContactInfo rdf:parseType="Resource">
<Iptc4xmpCore:CiAdrCity>Rome</Iptc4xmpCore:CiAdrCity></Iptc4xmpCore:CreatorContactInfo>
</rdf:Description></rdf:RDF></x:xmpmeta>)";

TEST(XmpMeta, ParsesAPacketAndRefusesText) {
  const XmpMeta meta = parse(kPacket);
  ASSERT_TRUE(meta);
  EXPECT_EQ(meta.property_text(xmp_ns::kTiff, "Make"), "Maker");
  EXPECT_EQ(meta.property_float(xmp_ns::kXmp, "Rating"), 2.0);
  EXPECT_FALSE(meta.has_property(xmp_ns::kTiff, "Artist"));
  // Both broken markup and text without markup give a handle that tests false.
  EXPECT_FALSE(parse("<x:xmpmeta"));
  EXPECT_FALSE(parse("plain words"));
}

TEST(XmpMeta, SetsTextNumbersAndBooleansAsTheToolkitWritesThem) {
  XmpMeta meta = XmpMeta::make_empty();
  ASSERT_TRUE(meta);
  // The float setter stores six decimals, so 4 is read back below as the text 4.000000 and as the
  // number 4.0.
  EXPECT_TRUE(meta.set_property_float(xmp_ns::kXmp, "Rating", 4));
  // 4000000000 is above 2147483647, the largest signed 32-bit value, so this fails if the number
  // is narrowed on the way.
  EXPECT_TRUE(meta.set_property_int(xmp_ns::kExifEX, "StandardOutputSensitivity", 4000000000));
  EXPECT_TRUE(meta.set_property_bool(xmp_ns::kXmpRights, "Marked", true));
  EXPECT_TRUE(meta.set_property(xmp_ns::kTiff, "Make", "Märk"));
  EXPECT_EQ(meta.property_text(xmp_ns::kXmp, "Rating"), "4.000000");
  EXPECT_EQ(meta.property_float(xmp_ns::kXmp, "Rating"), 4.0);
  EXPECT_EQ(meta.property_text(xmp_ns::kExifEX, "StandardOutputSensitivity"), "4000000000");
  EXPECT_EQ(meta.property_text(xmp_ns::kXmpRights, "Marked"), "True");
  EXPECT_EQ(meta.property_bool(xmp_ns::kXmpRights, "Marked"), true);
  EXPECT_EQ(meta.property_text(xmp_ns::kTiff, "Make"), "Märk");
  // Any text may replace a number. The property still exists, but asking for it as a float then
  // gives nullopt.
  ASSERT_TRUE(meta.set_property(xmp_ns::kXmp, "Rating", "many"));
  EXPECT_EQ(meta.property_float(xmp_ns::kXmp, "Rating"), std::nullopt);
  EXPECT_TRUE(meta.delete_property(xmp_ns::kXmp, "Rating"));
  EXPECT_FALSE(meta.has_property(xmp_ns::kXmp, "Rating"));
  // An object that does not exist answers every question with a failure.
  XmpMeta none;
  // A default-constructed handle has no object behind it, unlike make_empty, which gives one that
  // can be written to.
  EXPECT_FALSE(none.set_property(xmp_ns::kTiff, "Make", "x"));
  EXPECT_EQ(none.property_text(xmp_ns::kTiff, "Make"), std::nullopt);
  EXPECT_EQ(none.serialize(0, 0, "", "", 0), std::nullopt);
}

TEST(XmpMeta, CountsAndAppendsArrayItems) {
  XmpMeta meta = parse(kPacket);
  EXPECT_EQ(meta.count_array_items(xmp_ns::kDc, "subject"), 2);
  // An absent array counts as 0 items, whereas a property that exists but is not an array gives
  // nullopt.
  EXPECT_EQ(meta.count_array_items(xmp_ns::kDc, "creator"), 0);
  EXPECT_EQ(meta.count_array_items(xmp_ns::kTiff, "Make"), std::nullopt);
  // The value alpha is already in the bag. Appending does not look for duplicates, so it becomes
  // item 3.
  EXPECT_TRUE(meta.append_array_item(xmp_ns::kDc, "subject", XMP_PROP_VALUE_IS_ARRAY, "alpha"));
  // There is no creator yet, so the append also creates the array, and the option decides its
  // form.
  EXPECT_TRUE(meta.append_array_item(xmp_ns::kDc, "creator", XMP_PROP_ARRAY_IS_ORDERED, "Ann"));
  EXPECT_EQ(meta.count_array_items(xmp_ns::kDc, "subject"), 3);
  EXPECT_EQ(meta.property_text(xmp_ns::kDc, compose_array_item_path("subject", 3)), "alpha");
  EXPECT_EQ(meta.count_array_items(xmp_ns::kDc, "creator"), 1);
}

TEST(XmpMeta, ComposesStructureFieldPathsWithRegisteredPrefixes) {
  const XmpMeta meta = parse(kPacket);
  // The path is built from the outside in: the array item History[1] first, then its field with
  // the prefix registered for that namespace.
  const std::optional<std::string> path =
      compose_struct_field_path(compose_array_item_path("History", 1), kEvent, "action");
  ASSERT_EQ(path, "History[1]/stEvt:action");
  EXPECT_EQ(meta.property_text(xmp_ns::kXmpMM, *path), "saved");
  // A namespace that was not registered has no prefix to write, so no path can be formed.
  EXPECT_EQ(compose_struct_field_path("S", "http://example.invalid/unknown/", "f"), std::nullopt);
}

TEST(XmpMeta, WalksAndRemovesANamespacesTopLevelProperties) {
  XmpMeta meta = parse(kPacket);
  // Each property is listed once under its prefixed name, in packet order. BitsPerSample is an
  // array, but its items are not listed.
  EXPECT_EQ(meta.top_level_paths(xmp_ns::kTiff),
            (std::vector<std::string>{"tiff:Make", "tiff:Model", "tiff:BitsPerSample"}));
  EXPECT_EQ(meta.top_level_paths(xmp_ns::kCrs), std::vector<std::string>{});
  EXPECT_TRUE(meta.remove_namespace_properties(xmp_ns::kTiff));
  EXPECT_EQ(meta.top_level_paths(xmp_ns::kTiff), std::vector<std::string>{});
  // Properties in other namespaces must come through the removal untouched.
  EXPECT_EQ(meta.count_array_items(xmp_ns::kDc, "subject"), 2);
  EXPECT_TRUE(meta.has_property(xmp_ns::kXmp, "Rating"));
}

TEST(XmpMeta, TemplatesAddWhatIsMissingOrReplaceWholeProperties) {
  const XmpMeta source = parse(kPacket);
  // Both modes share the expectations below, which differ only where the target already had the
  // property.
  for (const XmpTemplateMerge merge :
       {XmpTemplateMerge::kAddNew, XmpTemplateMerge::kReplaceExisting}) {
    XmpMeta target = XmpMeta::make_empty();
    // Make and subject clash with the template, while City exists only in the target and must stay
    // in both modes.
    target.set_property(xmp_ns::kTiff, "Make", "Own");
    target.append_array_item(xmp_ns::kDc, "subject", XMP_PROP_VALUE_IS_ARRAY, "own");
    target.set_property(xmp_ns::kPhotoshop, "City", "Lyon");
    ASSERT_TRUE(target.apply_template(source, merge));
    const bool replaced = merge == XmpTemplateMerge::kReplaceExisting;
    EXPECT_EQ(target.property_text(xmp_ns::kTiff, "Make"), replaced ? "Maker" : "Own");
    // Replacing swaps the whole array: the result is the template's 2 items, not 3 from joining
    // both lists. Adding keeps the target's single item.
    EXPECT_EQ(target.count_array_items(xmp_ns::kDc, "subject"), replaced ? 2 : 1);
    EXPECT_EQ(target.property_text(xmp_ns::kDc, "subject[1]"), replaced ? "alpha" : "own");
    // What only the template has arrives whole: items, fields and qualifiers.
    EXPECT_EQ(target.property_text(xmp_ns::kTiff, "Model"), "Body");
    // The ?xml:lang step addresses the qualifier on the item rather than a field inside it.
    EXPECT_EQ(target.property_text(xmp_ns::kDc, "title[1]/?xml:lang"), "x-default");
    EXPECT_EQ(target.property_text(xmp_ns::kDc, "title[1]"), "Title");
    EXPECT_EQ(target.property_text(xmp_ns::kXmpMM, "History[1]/stEvt:action"), "saved");
    EXPECT_EQ(target.property_text(xmp_ns::kIptcCore, "CreatorContactInfo/Iptc4xmpCore:CiAdrCity"),
              "Rome");
    EXPECT_EQ(target.property_text(xmp_ns::kPhotoshop, "City"), "Lyon");
    // Into an empty object the template arrives node for node, in its own order.
    XmpMeta empty = XmpMeta::make_empty();
    ASSERT_TRUE(empty.apply_template(source, merge));
    EXPECT_EQ(empty.dump_text(), source.dump_text());
    // Applied to itself (or to an object it shares), nothing is lost.
    XmpMeta self = parse(kPacket);
    // A copy shares the object, so the template being read is the very tree being changed.
    // Replacing a property by deleting it first would destroy the value about to be copied.
    const XmpMeta same = self;
    ASSERT_TRUE(self.apply_template(same, merge));
    EXPECT_EQ(self.dump_text(), source.dump_text());
  }
}

TEST(XmpMeta, CopiesShareOneObjectAndClonesDoNot) {
  XmpMeta first = XmpMeta::make_empty();
  XmpMeta second = first;
  EXPECT_TRUE(second.shares_object_with(first));
  // Written through one handle and read through the other, which shows that there is a single
  // object behind both.
  second.set_property(xmp_ns::kTiff, "Artist", "Ann");
  EXPECT_EQ(first.property_text(xmp_ns::kTiff, "Artist"), "Ann");
  // Two empty objects are not shared merely because their contents could match; this compares
  // identity.
  EXPECT_FALSE(XmpMeta::make_empty().shares_object_with(first));
  XmpMeta copy = first.clone();
  EXPECT_FALSE(copy.shares_object_with(first));
  // The clone starts with Ann, so changing it to Bea and finding Ann still in the first shows the
  // two are separate.
  copy.set_property(xmp_ns::kTiff, "Artist", "Bea");
  EXPECT_EQ(first.property_text(xmp_ns::kTiff, "Artist"), "Ann");
  EXPECT_EQ(copy.property_text(xmp_ns::kTiff, "Artist"), "Bea");
}

TEST(XmpMeta, SerialisesAPacketThatParsesBack) {
  const XmpMeta meta = parse(kPacket);
  const std::optional<std::string> packet =
      meta.serialize(XMP_SERIAL_USECOMPACTFORMAT, 0, "", "", 0);
  ASSERT_TRUE(packet);
  // Searching backwards from position 0 can match only at the start, so this is a prefix check.
  EXPECT_EQ(packet->rfind("<?xpacket begin=", 0), 0u);
  const XmpMeta again = parse(*packet);
  // Reads a field inside a structure inside an array, so the nesting has to survive the round
  // trip, not just simple values.
  EXPECT_EQ(again.property_text(xmp_ns::kXmpMM, "History[1]/stEvt:action"), "saved");
  // A dump line holds the namespace, the prefixed path, an equals sign and the value, so beta
  // appears as the second subject.
  EXPECT_NE(meta.dump_text().find(std::string(xmp_ns::kDc) + " dc:subject[2] = beta\n"),
            std::string::npos);
}

}  // namespace
