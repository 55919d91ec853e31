/*
 * Checks the conversions between an XMP object and metadata blocks: IPTC in both directions, Exif
 * from XMP only. source_iim() serialises known data sets, the import fills an XmpMeta from them,
 * and exported blocks are read back with the IIM and TIFF parsers and with ExifTool. packet_of()
 * turns an object into text, so a call that must not change it can be checked by comparing before
 * and after. The last test runs the whole chain on eight threads and compares each result with a
 * single-threaded run.
 */
#include "export/metadata_blocks.h"

#include <gtest/gtest.h>

#include <thread>

#include "export/iim_block.h"
#include "export/metadata_tiff.h"
#include "tests/export/exiftool_reader.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/temp_file.h"

namespace {

IimDataSet text_set(uint8_t record, uint8_t number, std::string_view text) {
  return {record, number, std::vector<uint8_t>(text.begin(), text.end())};
}

// A raw file's IPTC block: UTF-8 declared, keywords, title, caption, dates, by-line, city.
std::vector<uint8_t> source_iim() {
  // ESC % G in set 1:90 announces UTF-8, which the two-byte ü in "Grün" needs to be read
  // correctly. Set 2:25 appears twice because each keyword is a data set of its own.
  const IimDataSet sets[] = {
      text_set(1, 90, "\x1B%G"),   {2, 0, {0, 4}},
      text_set(2, 25, "Red"),      text_set(2, 25, "Grün"),
      text_set(2, 5, "Title"),     text_set(2, 120, "Caption"),
      text_set(2, 55, "20210304"), text_set(2, 60, "103007+0100"),
      text_set(2, 80, "Ann"),      text_set(2, 90, "Paris"),
  };
  return serializeIimBlock(sets);
}

// Fixed options make packets comparable as text. A failed serialisation gives an empty string.
std::string packet_of(const XmpMeta& meta) {
  return meta.serialize(XMP_SERIAL_USECOMPACTFORMAT, 0, "", "", 0).value_or("");
}

TEST(ImportIPTCToXMP, MapsDataSetsAsTheToolkitDoesAndKeepsWhatTheObjectHas) {
  XmpMeta meta = XmpMeta::make_empty();
  // Differs from the "Paris" in the block, so finding Lyon after the import shows that an existing
  // property wins.
  meta.set_property(xmp_ns::kPhotoshop, "City", "Lyon");
  const std::vector<uint8_t> block = source_iim();
  ImportIPTCToXMP(meta, block.data(), static_cast<int32_t>(block.size()));
  EXPECT_EQ(meta.count_array_items(xmp_ns::kDc, "subject"), 2);
  // XMP arrays count from 1, so this is the second keyword.
  EXPECT_EQ(meta.property_text(xmp_ns::kDc, "subject[2]"), "Grün");
  EXPECT_EQ(meta.property_text(xmp_ns::kDc, "title[1]"), "Title");
  EXPECT_EQ(meta.property_text(xmp_ns::kDc, "description[1]"), "Caption");
  EXPECT_EQ(meta.property_text(xmp_ns::kDc, "creator[1]"), "Ann");
  // Joins sets 2:55 and 2:60: 20210304 and 103007+0100 become one ISO 8601 value.
  EXPECT_EQ(meta.property_text(xmp_ns::kPhotoshop, "DateCreated"), "2021-03-04T10:30:07+01:00");
  EXPECT_EQ(meta.property_text(xmp_ns::kPhotoshop, "City"), "Lyon");
  // Nothing of the scratch image the block travelled in.
  EXPECT_EQ(meta.top_level_paths(xmp_ns::kTiff), std::vector<std::string>{});
}

TEST(ImportIPTCToXMP, ImportsTheDataSetsBeforeDamageAndNothingFromOtherBytes) {
  std::vector<uint8_t> damaged = serializeIimBlock(std::vector{text_set(2, 25, "Kept")});
  // A keyword set with an extended length: the high bit in 0x80 0x04 says that the next four bytes
  // hold the length. They claim 0x7FFFFFFF bytes, and one follows.
  const std::vector<uint8_t> lying = {0x1C, 2, 25, 0x80, 0x04, 0x7F, 0xFF, 0xFF, 0xFF, 'x'};
  damaged.insert(damaged.end(), lying.begin(), lying.end());
  XmpMeta meta = XmpMeta::make_empty();
  ImportIPTCToXMP(meta, damaged.data(), static_cast<int32_t>(damaged.size()));
  EXPECT_EQ(meta.property_text(xmp_ns::kDc, "subject[1]"), "Kept");
  EXPECT_EQ(meta.count_array_items(xmp_ns::kDc, "subject"), 1);

  // The import accepts a const object, so const alone does not prove that nothing changed, and the
  // packets are compared instead.
  const XmpMeta untouched = XmpMeta::make_empty();
  const std::string before = packet_of(untouched);
  // Three inputs that must have no effect: bytes without the 0x1C that starts a data set, a
  // negative size, and a null pointer with a positive size.
  const uint8_t not_iim[] = {'8', 'B', 'I', 'M', 0x04, 0x04};
  ImportIPTCToXMP(untouched, not_iim, sizeof not_iim);
  ImportIPTCToXMP(untouched, not_iim, -1);
  ImportIPTCToXMP(untouched, nullptr, 10);
  EXPECT_EQ(packet_of(untouched), before);
}

TEST(ExportXMPToIPTC, GivesTheBlockThatImportsBack) {
  XmpMeta meta = XmpMeta::make_empty();
  meta.append_array_item(xmp_ns::kDc, "subject", XMP_PROP_VALUE_IS_ARRAY, "Red");
  meta.append_array_item(xmp_ns::kDc, "subject", XMP_PROP_VALUE_IS_ARRAY, "Grün");
  meta.set_property(xmp_ns::kPhotoshop, "City", "Paris");
  meta.set_property_float(xmp_ns::kXmp, "Rating", 3);
  const std::string before = packet_of(meta);
  std::vector<uint8_t> block;
  ExportXMPToIPTC(meta, &block);
  EXPECT_EQ(packet_of(meta), before);
  const std::vector<IimDataSet> sets = parseIimBlock(block);
  EXPECT_NE(std::find(sets.begin(), sets.end(), text_set(2, 25, "Grün")), sets.end());
  EXPECT_NE(std::find(sets.begin(), sets.end(), text_set(2, 90, "Paris")), sets.end());

  XmpMeta back = XmpMeta::make_empty();
  ImportIPTCToXMP(back, block.data(), static_cast<int32_t>(block.size()));
  EXPECT_EQ(back.property_text(xmp_ns::kDc, "subject[2]"), "Grün");
  EXPECT_EQ(back.property_text(xmp_ns::kPhotoshop, "City"), "Paris");

  // Metadata that maps to no data set leaves no block.
  std::vector<uint8_t> none = {1, 2, 3};
  // The vector starts with three bytes, so an empty result shows that the export clears old
  // content.
  ExportXMPToIPTC(XmpMeta::make_empty(), &none);
  EXPECT_TRUE(none.empty());
}

TEST(ExportXMPToExif, GivesALittleEndianStreamThatExiftoolReads) {
  XmpMeta meta = XmpMeta::make_empty();
  meta.set_property(xmp_ns::kTiff, "Make", "Maker");
  meta.set_property(xmp_ns::kExif, "ExposureTime", "1/125");
  meta.set_property(xmp_ns::kExif, "DateTimeOriginal", "2021-03-04T10:30:07.5");
  // 48 degrees and 51.5083333 minutes: 51.5083333 / 60 = 0.858472, which gives the 48.858472
  // expected below.
  meta.set_property(xmp_ns::kExif, "GPSLatitude", "48,51.5083333N");
  // The toolkit writes the EXIF 2.3 fields only into an EXIF 2.3 block.
  meta.set_property(xmp_ns::kExif, "ExifVersion", "0230");
  meta.set_property_int(xmp_ns::kExifEX, "SensitivityType", 3);
  // Larger than 65535, so the value does not fit a 16-bit field.
  meta.set_property_int(xmp_ns::kExifEX, "ISOSpeed", 102400);
  const std::string before = packet_of(meta);
  std::vector<uint8_t> block;
  ExportXMPToExif(meta, &block);
  EXPECT_EQ(packet_of(meta), before);
  ASSERT_GE(block.size(), 8u);
  EXPECT_EQ(std::vector<uint8_t>(block.begin(), block.begin() + 4),
            (std::vector<uint8_t>{'I', 'I', 42, 0}));
  const std::optional<MetadataTiff> tiff = readMetadataTiff(block);
  ASSERT_TRUE(tiff);
  const auto exposure = std::find_if(tiff->exif.begin(), tiff->exif.end(),
                                     [](const MetadataTiffEntry& e) { return e.tag == 0x829A; });
  ASSERT_NE(exposure, tiff->exif.end());
  // Tag 0x829A is the exposure time, a rational of two 32-bit numbers with the low byte first: 1,
  // then 125.
  EXPECT_EQ(exposure->value, (std::vector<uint8_t>{1, 0, 0, 0, 125, 0, 0, 0}));

  const test_support::TempFile file(block, ".exif");
  OR_EXIFTOOL_TAGS(tags, file.path());
  EXPECT_EQ(tags.at("IFD0:Make"), "Maker");
  EXPECT_EQ(tags.at("ExifIFD:ExposureTime"), "0.008");
  // Exif keeps whole seconds in this tag, so the .5 of the XMP value moves to SubSecTimeOriginal
  // as the digit 5.
  EXPECT_EQ(tags.at("ExifIFD:DateTimeOriginal"), "2021:03:04 10:30:07");
  EXPECT_EQ(tags.at("ExifIFD:SubSecTimeOriginal"), "5");
  EXPECT_EQ(tags.at("ExifIFD:ISOSpeed"), "102400");
  EXPECT_EQ(tags.at("GPS:GPSLatitudeRef"), "N");
  EXPECT_NEAR(std::stod(tags.at("GPS:GPSLatitude")), 48.858472, 1e-6);

  std::vector<uint8_t> none = {1};
  ExportXMPToExif(XmpMeta::make_empty(), &none);
  EXPECT_TRUE(none.empty());
}

// Exporters run on the job worker and on file-opening threads at once: each conversion has its
// own metadata object and scratch file, and gives what it gives on one thread.
TEST(MetadataBlocks, ConversionsOnEightThreadsAgreeWithOne) {
  const std::vector<uint8_t> iim = source_iim();
  // The captured block is only read, and everything written is local to the call, so threads can
  // share this lambda.
  const auto convert = [&iim] {
    XmpMeta meta = XmpMeta::make_empty();
    ImportIPTCToXMP(meta, iim.data(), static_cast<int32_t>(iim.size()));
    meta.set_property(xmp_ns::kTiff, "Make", "Maker");
    std::vector<uint8_t> exif, iptc;
    ExportXMPToExif(meta, &exif);
    ExportXMPToIPTC(meta, &iptc);
    return std::make_pair(exif, iptc);
  };
  const auto expected = convert();
  // Without these two checks, conversions that all gave empty blocks would agree with each other
  // and pass.
  ASSERT_FALSE(expected.first.empty());
  ASSERT_FALSE(expected.second.empty());
  // Gets its full size before the threads start. The elements do not move afterwards, so each
  // captured reference stays valid, and each thread writes to a slot of its own.
  std::vector<std::pair<std::vector<uint8_t>, std::vector<uint8_t>>> results(8);
  std::vector<std::thread> threads;
  for (auto& result : results) {
    threads.emplace_back([&result, &convert] {
      // Each round overwrites the one before, so the comparison sees the fifth.
      for (int i = 0; i < 5; ++i) result = convert();
    });
  }
  // Joining has to come before the results are read, and before the vector is destroyed, since
  // destroying a joinable std::thread ends the program.
  for (std::thread& thread : threads) thread.join();
  for (const auto& result : results) EXPECT_EQ(result, expected);
}

}  // namespace
