/*
 * Feeds QVXMPExporter with packets, EXIF texts, TIFF blocks and files and checks what ends up in
 * the XMP metadata it holds. The common pattern is to build an exporter from a packet with a few
 * chosen attributes, call setters or deletions on it, and read single properties back through
 * xmpMetadata(). Changes accumulate in that metadata, and two exporters can come to share it, so
 * the order of calls inside a test matters. The initialisers answer unusable input with null,
 * except the IPTC one, which gives an empty exporter.
 */
#include "export/xmp_exporter.h"

#include <gtest/gtest.h>

#include "export/metadata_tiff.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/temp_file.h"

namespace {

// The span only borrows the bytes, so the text must outlive each use of it. exporter_of keeps its
// packet in a named string for the length of the call.
std::span<const uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// The attributes land inside the start tag of the Description, so they can give simple properties
// only, and their values must be escaped as XML. A prefix has to be one of those declared here;
// with an undeclared one the packet would not be well-formed.
std::unique_ptr<QVXMPExporter> exporter_of(std::string_view description_attributes) {
  const std::string packet =
      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
      "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\" "
      "xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\" "
      "xmlns:exif=\"http://ns.adobe.com/exif/1.0/\" "
      "xmlns:photoshop=\"http://ns.adobe.com/photoshop/1.0/\" "
      "xmlns:crs=\"http://ns.adobe.com/camera-raw-settings/1.0/\" "
      "xmlns:xmpMM=\"http://ns.adobe.com/xap/1.0/mm/\" "
      "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
      "xmlns:Iptc4xmpCore=\"http://iptc.org/std/Iptc4xmpCore/1.0/xmlns/\" " +
      std::string(description_attributes) + "/></rdf:RDF></x:xmpmeta>";
  std::unique_ptr<QVXMPExporter> exporter = QVXMPExporter::initWithDataXMP(bytes_of(packet));
  // EXPECT and not ASSERT, because a fatal assertion returns void and does not compile in a
  // function with a result.
  EXPECT_NE(exporter, nullptr);
  return exporter;
}

// An empty optional never equals a text, so the comparisons below need no separate check that
// there is a value.
std::optional<std::string> text(const QVXMPExporter& exporter, const char* ns, const char* path) {
  return exporter.xmpMetadata().property_text(ns, path);
}

TEST(QVXMPExporter, StarRating) {
  std::unique_ptr<QVXMPExporter> exporter = exporter_of("");
  EXPECT_FALSE(exporter->hasStarRating());
  // The unreadable rating "many" at the end gives 0.0 as well, so a zero from the getter does not
  // prove that there is no rating; hasStarRating answers that.
  EXPECT_EQ(exporter->getStarRating(), 0.0);
  exporter->setStarRating(4);
  EXPECT_EQ(exporter->getStarRating(), 4.0);
  const std::optional<std::vector<uint8_t>> packet = exporter->serializeXmpToData();
  ASSERT_TRUE(packet);
  // The rating is stored with six decimals, so 4 appears in the packet as 4.000000.
  EXPECT_NE(std::string(packet->begin(), packet->end()).find("4.000000"), std::string::npos);
  exporter->deleteStarRating();
  EXPECT_FALSE(exporter->hasStarRating());
  EXPECT_EQ(exporter_of("xmp:Rating=\"many\"")->getStarRating(), 0.0);
}

TEST(QVXMPExporter, DateTextsFromExifTexts) {
  struct Case {
    std::optional<std::string_view> date;
    std::optional<std::string_view> sub_seconds;
    std::optional<std::string> text;
  };
  // A date needs exactly 19 characters; its first two colons become dashes and its space a T. The
  // sub-seconds are digits after the point, not a number: trailing zeros go, so "120" gives .12
  // and "0" gives no fraction at all, while the leading zeros of "000123456" have to stay.
  // Sub-seconds without a date give nothing.
  const Case cases[] = {
      {"2021:03:04 10:30:00", std::nullopt, "2021-03-04T10:30:00"},
      {"2021:03:04 10:30:00", "120", "2021-03-04T10:30:00.12"},
      {"2021:03:04 10:30:07", "0", "2021-03-04T10:30:07"},
      {"2021:03:04 00:00:00", "", "2021-03-04T00:00:00"},
      {"2021:03:04 10:30:07", "5", "2021-03-04T10:30:07.5"},
      {"2021:03:04 10:30:07", "000123456", "2021-03-04T10:30:07.000123456"},
      // Digits below a nanosecond are dropped instead of overflowing.
      {"2021:03:04 10:30:07", "99999999999999999999", "2021-03-04T10:30:07.999999999"},
      {"2021:03:04 10:30:0", std::nullopt, std::nullopt},
      {"2021:03:04 10:30:000", std::nullopt, std::nullopt},
      {std::nullopt, "5", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(xmpDateFromExif(c.date, c.sub_seconds), c.text) << c.date.value_or("none");
  }
}

TEST(QVXMPExporter, DateSettersWriteTheirMirrorOnlyWhenItExists) {
  std::unique_ptr<QVXMPExporter> plain = exporter_of("");
  plain->setExifDateTimeOriginal("2021:03:04 10:30:00", std::nullopt);
  EXPECT_EQ(text(*plain, xmp_ns::kExif, "DateTimeOriginal"), "2021-03-04T10:30:00");
  // The setter must not create the mirror: a packet without DateCreated stays without it.
  EXPECT_FALSE(plain->xmpMetadata().has_property(xmp_ns::kPhotoshop, "DateCreated"));

  // The 1999 values only make the mirrors exist. Each has to be replaced by the setter that
  // belongs to it.
  std::unique_ptr<QVXMPExporter> mirrored =
      exporter_of("photoshop:DateCreated=\"1999\" xmp:ModifyDate=\"1999\" xmp:CreateDate=\"1999\"");
  // The original date is mirrored in photoshop:DateCreated, the TIFF date in xmp:ModifyDate and
  // the digitized date in xmp:CreateDate. The three dates differ, so a mix-up between the setters
  // would show.
  mirrored->setExifDateTimeOriginal("2021:03:04 10:30:00", "5");
  mirrored->setTiffDateTime("2022:01:02 03:04:05", std::nullopt);
  mirrored->setExifDateTimeDigitized("2020:01:02 03:04:05", std::nullopt);
  EXPECT_EQ(text(*mirrored, xmp_ns::kPhotoshop, "DateCreated"), "2021-03-04T10:30:00.5");
  EXPECT_EQ(text(*mirrored, xmp_ns::kTiff, "DateTime"), "2022-01-02T03:04:05");
  EXPECT_EQ(text(*mirrored, xmp_ns::kXmp, "ModifyDate"), "2022-01-02T03:04:05");
  EXPECT_EQ(text(*mirrored, xmp_ns::kXmp, "CreateDate"), "2020-01-02T03:04:05");
  // A text of the wrong length writes nothing.
  mirrored->setTiffDateTime("2023:01:02 03:04:05 ", std::nullopt);
  // The trailing space makes 20 characters instead of 19, so the date set before must still stand.
  EXPECT_EQ(text(*mirrored, xmp_ns::kTiff, "DateTime"), "2022-01-02T03:04:05");
}

TEST(QVXMPExporter, FieldSetters) {
  std::unique_ptr<QVXMPExporter> exporter = exporter_of("");
  // A focal length of 0 counts as unknown and is not written, and the same goes for the ISO speed
  // of 0 below. The call with 50 at the end shows that a real value is.
  exporter->setExifDimensions(640, 480, 0);
  exporter->setExifISOSpeed(0);
  // Above 2147483647, so a detour through a signed 32-bit integer would come out as a negative
  // text.
  exporter->setExifStandardOutputSensitivity(4000000000u);
  exporter->setTiffCopyright("(c) Ann");
  exporter->setTiffResolution(300, 2);
  EXPECT_EQ(text(*exporter, xmp_ns::kExif, "PixelXDimension"), "640");
  EXPECT_EQ(text(*exporter, xmp_ns::kExif, "PixelYDimension"), "480");
  EXPECT_FALSE(exporter->xmpMetadata().has_property(xmp_ns::kExif, "FocalLenIn35mmFilm"));
  EXPECT_FALSE(exporter->xmpMetadata().has_property(xmp_ns::kExifEX, "ISOSpeed"));
  EXPECT_EQ(text(*exporter, xmp_ns::kExifEX, "StandardOutputSensitivity"), "4000000000");
  EXPECT_EQ(text(*exporter, xmp_ns::kDc, "rights[?xml:lang=\"x-default\"]"), "(c) Ann");
  EXPECT_EQ(text(*exporter, xmp_ns::kXmpRights, "Marked"), "True");
  EXPECT_EQ(text(*exporter, xmp_ns::kTiff, "XResolution"), "300.000000");
  EXPECT_EQ(text(*exporter, xmp_ns::kTiff, "ResolutionUnit"), "2");
  exporter->setExifDimensions(640, 480, 50);
  EXPECT_EQ(text(*exporter, xmp_ns::kExif, "FocalLenIn35mmFilm"), "50");
}

// A copyright over rights the packet has (which the toolkit keeps as alternative texts) takes
// their default item, and the toolkit says nothing on stderr.
TEST(QVXMPExporter, CopyrightReplacesTheDefaultRights) {
  std::unique_ptr<QVXMPExporter> exporter = exporter_of("dc:rights=\"(c) Old\"");
  // Capturing starts after the packet was parsed, so only what the setter itself causes is
  // counted.
  testing::internal::CaptureStderr();
  exporter->setTiffCopyright("(c) Ann");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(text(*exporter, xmp_ns::kDc, "rights[?xml:lang=\"x-default\"]"), "(c) Ann");
  // One item means that the new text took the place of the old one and was not put beside it.
  EXPECT_EQ(exporter->xmpMetadata().count_array_items(xmp_ns::kDc, "rights"), 1);
  EXPECT_EQ(text(*exporter, xmp_ns::kXmpRights, "Marked"), "True");
}

TEST(QVXMPExporter, TagNamesAreAppendedAsKeywordsEvenWhenPresent) {
  std::unique_ptr<QVXMPExporter> exporter = exporter_of("");
  exporter->appendSpotlightTagNamesToKeywords(std::vector<std::string>{"Red"});
  exporter->appendSpotlightTagNamesToKeywords(std::vector<std::string>{"Blue", "Red"});
  exporter->appendSpotlightTagNamesToKeywords(std::nullopt);
  const XmpMeta& meta = exporter->xmpMetadata();
  // 1 + 2 + 0 items: "Red" is kept twice and nullopt adds nothing. XMP arrays count from 1, so
  // subject[3] is the last one appended.
  EXPECT_EQ(meta.count_array_items(xmp_ns::kDc, "subject"), 3);
  EXPECT_EQ(meta.property_text(xmp_ns::kDc, "subject[3]"), "Red");
}

TEST(QVXMPExporter, Deletions) {
  std::unique_ptr<QVXMPExporter> dates = exporter_of("xmp:ModifyDate=\"2020\" tiff:Make=\"M\"");
  dates->deleteDateTimeInfo();
  EXPECT_FALSE(dates->xmpMetadata().has_property(xmp_ns::kXmp, "ModifyDate"));
  // A property that is no date has to survive, even though the TIFF namespace also holds DateTime.
  EXPECT_EQ(text(*dates, xmp_ns::kTiff, "Make"), "M");

  // One packet goes through three deletions in turn, each working on what the one before left. The
  // rating belongs to none of them and is checked last to show that it outlived all three.
  std::unique_ptr<QVXMPExporter> raw = exporter_of(
      "crs:Exposure2012=\"+1\" crs:Temperature=\"5000\" xmpMM:DocumentID=\"d\" dc:format=\"f\" "
      "tiff:Make=\"M\" exif:FNumber=\"28/10\" Iptc4xmpCore:Location=\"L\" xmp:Rating=\"1\"");
  raw->deleteAdobeCameraRawSettings();
  EXPECT_EQ(raw->xmpMetadata().top_level_paths(xmp_ns::kCrs), std::vector<std::string>{});
  // Deleting the Camera Raw settings takes more than the crs properties: the xmpMM ones and
  // dc:format go as well.
  EXPECT_EQ(raw->xmpMetadata().top_level_paths(xmp_ns::kXmpMM), std::vector<std::string>{});
  EXPECT_FALSE(raw->xmpMetadata().has_property(xmp_ns::kDc, "format"));
  raw->removeExifFromXMP();
  EXPECT_FALSE(raw->xmpMetadata().has_property(xmp_ns::kTiff, "Make"));
  EXPECT_FALSE(raw->xmpMetadata().has_property(xmp_ns::kExif, "FNumber"));
  raw->deleteIptcMetadata();
  EXPECT_FALSE(raw->xmpMetadata().has_property(xmp_ns::kIptcCore, "Location"));
  EXPECT_EQ(raw->getStarRating(), 1.0);
}

TEST(QVXMPExporter, SharedMetadataAndTemplates) {
  std::unique_ptr<QVXMPExporter> first = exporter_of("tiff:Make=\"First\"");
  std::unique_ptr<QVXMPExporter> second = exporter_of("tiff:Make=\"Second\" tiff:Model=\"B\"");
  // A fresh exporter for each kind of merge, so that both start from "First". Here Make exists and
  // keeps its value while Model is new and is added; the replacing merge below overwrites Make.
  std::unique_ptr<QVXMPExporter> only_new = exporter_of("tiff:Make=\"First\"");
  only_new->appendMetadataOnlyNewFromXMPExporter(*second);
  EXPECT_EQ(text(*only_new, xmp_ns::kTiff, "Make"), "First");
  EXPECT_EQ(text(*only_new, xmp_ns::kTiff, "Model"), "B");
  std::unique_ptr<QVXMPExporter> replacing = exporter_of("tiff:Make=\"First\"");
  replacing->appendMetadataReplacingExistingFromXMPExporter(*second);
  EXPECT_EQ(text(*replacing, xmp_ns::kTiff, "Make"), "Second");

  // From here on both exporters work on the same metadata, not on a copy: the artist set through
  // first is read through second.
  first->setXMPMetadataFromXMPExporter(*second);
  first->setTiffArtist("Ann");
  EXPECT_EQ(text(*second, xmp_ns::kTiff, "Artist"), "Ann");
}

TEST(QVXMPExporter, InitialisersOnBytes) {
  EXPECT_EQ(QVXMPExporter::initWithDataXMP(bytes_of("not a packet")), nullptr);
  // Bytes that are no IPTC block still make an exporter, with nothing in it.
  std::unique_ptr<QVXMPExporter> iptc = QVXMPExporter::initWithDataIPTC(bytes_of("8BIM"));
  ASSERT_NE(iptc, nullptr);
  // With nothing to write the serializers return nullopt, not an empty block, so a caller must
  // test the result before using it.
  EXPECT_EQ(iptc->serializeIptcToData(), std::nullopt);
  EXPECT_EQ(iptc->serializeExifToData(), std::nullopt);

  MetadataTiff fields;
  // Numerator and denominator of one rational. XMP keeps the fraction as text, so it reads back as
  // 1/125 and not as 0.008.
  const uint32_t exposure[] = {1, 125};
  // The directory matters as well as the tag: 0x010F in the primary one becomes tiff:Make, and
  // 0x829A in the Exif one becomes exif:ExposureTime.
  fields.primary = {tiffAsciiEntry(0x010F, std::string_view("Maker"))};
  fields.exif = {tiffRationalEntry(0x829A, exposure)};
  std::unique_ptr<QVXMPExporter> tiff =
      QVXMPExporter::initWithDataTIFF(writeMetadataTiff(fields));
  ASSERT_NE(tiff, nullptr);
  EXPECT_EQ(text(*tiff, xmp_ns::kTiff, "Make"), "Maker");
  EXPECT_EQ(text(*tiff, xmp_ns::kExif, "ExposureTime"), "1/125");
  EXPECT_EQ(QVXMPExporter::initWithDataTIFF(bytes_of("not a TIFF stream")), nullptr);
}

TEST(QVXMPExporter, InitialiserOnAFileNamesItsFormatOnlyWhenTheHintDoes) {
  const test_support::ScratchDir folder;
  MetadataTiff image;
  const uint32_t one[] = {1};
  const uint16_t eight[] = {8};
  const uint16_t grey[] = {1};
  // The smallest complete grey image: width 1, height 1, 8 bits per sample and one strip of 1 * 1
  // * 8 / 8 = 1 byte. The Maker entry is what the test looks for after opening.
  image.primary = {tiffLongEntry(256, one), tiffLongEntry(257, one),
                   tiffShortEntry(258, eight), tiffShortEntry(262, grey),
                   tiffAsciiEntry(0x010F, std::string_view("Maker"))};
  image.strip = {0};
  test_support::write_file_bytes(folder / "image.tif", writeMetadataTiff(image));
  for (const int hint : {0, 1, 7, 8, 10}) {
    std::unique_ptr<QVXMPExporter> exporter =
        QVXMPExporter::initWithURL(folder / "image.tif", hint, XMP_OPEN_READ);
    ASSERT_NE(exporter, nullptr) << hint;
    EXPECT_EQ(text(*exporter, xmp_ns::kTiff, "Make"), "Maker");
  }
  // The very file that opened under the hints above gives null under 2, so a hint that does not
  // fit is not made good by looking at the content.
  EXPECT_EQ(QVXMPExporter::initWithURL(folder / "image.tif", 2, XMP_OPEN_READ), nullptr);
  EXPECT_EQ(QVXMPExporter::initWithURL(folder / "missing.tif", 0, XMP_OPEN_READ), nullptr);
  EXPECT_EQ(QVXMPExporter::initWithURL("", 0, XMP_OPEN_READ), nullptr);
}

TEST(QVXMPExporter, Diagnostics) {
  std::unique_ptr<QVXMPExporter> exporter =
      exporter_of("tiff:Make=\"M\" Iptc4xmpCore:Location=\"L\"");
  // Has to come before the print calls, since only output written after it is captured.
  testing::internal::CaptureStdout();
  exporter->printTiffFields();
  exporter->printIptcFields();
  // The lists name properties without their values, and the IPTC Ext heading is printed even with
  // nothing under it.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "TIFF fields:\ntiff:Make\nTIFF fields END\nIPTC Core fields:\n"
            "Iptc4xmpCore:Location\nIPTC Ext fields:\nIPTC END\n");
}

}  // namespace
