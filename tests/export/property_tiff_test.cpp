/*
 * Checks how property dictionaries become TIFF metadata at three depths: one number to a rational,
 * a set of dictionaries to an EXIF block, and the same set to a placeholder TIFF. The two block
 * tests share sample_properties, so a value changed there has to be followed up in both sets of
 * expectations. Each block is first parsed back with readMetadataTiff. After that the EXIF block
 * goes to exiftool through a temporary file, while the placeholder stays in memory and is read as
 * XMP through QVXMPExporter.
 */
#include "export/property_tiff.h"

#include <gtest/gtest.h>

#include <cmath>

#include "export/export_properties.h"
#include "export/metadata_tiff.h"
#include "export/xmp_exporter.h"
#include "tests/export/exiftool_reader.h"
#include "tests/support/temp_file.h"

namespace {

using foundation::PlistArray;
using foundation::PlistDictionary;

TEST(PropertyTiff, RationalsOfNumbers) {
  struct Case {
    double value;
    bool is_signed;
    std::optional<TiffRational> expected;
  };
  // 0.008f widened to double is not exactly 1/125, yet the short fraction must come back. The
  // refused values are a negative number for an unsigned field, 5e9 above the unsigned 32-bit
  // limit of 4294967295, 3e9 above the signed limit of 2147483647, and NaN.
  const Case cases[] = {
      {static_cast<float>(0.008), false, TiffRational{1, 125}},
      {static_cast<float>(2.8), false, TiffRational{14, 5}},
      {300, false, TiffRational{300, 1}},
      {0, false, TiffRational{0, 1}},
      {-1.0 / 3, true, TiffRational{-1, 3}},
      {-1, false, std::nullopt},
      {5e9, false, std::nullopt},
      {3e9, true, std::nullopt},
      {NAN, false, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(tiffRationalOf(c.value, c.is_signed), c.expected) << c.value;
  // Values between convergents keep float precision.
  const std::optional<TiffRational> pi = tiffRationalOf(M_PI, false);
  ASSERT_TRUE(pi);
  // The tolerance is relative, about 3.1e-7 here.
  EXPECT_NEAR(static_cast<double>(pi->numerator) / pi->denominator, M_PI, M_PI * 1e-7);
}

PlistDictionary sample_properties() {
  return {
      {kPropertyTIFFDictionary, PlistDictionary{{"Make", "Maker"}, {"XResolution", 300.0}}},
      {kPropertyExifDictionary,
       PlistDictionary{{"ExifVersion", PlistArray{2, 3, 0, 0}},
                       {"ExposureTime", static_cast<double>(0.008f)},
                       {"ExposureBiasValue", -0.5},
                       {"ISOSpeedRatings", PlistArray{400}},
                       {"SceneType", 1},
                       {"UserComment", "Grüße"},
                       {"LensSpecification", PlistArray{24.0, 70.0, 2.8, 2.8}},
                       {"Flash", 70000}}},  // too large for its field: left out
      {kPropertyGPSDictionary, PlistDictionary{{"GPSVersion", PlistArray{2, 2, 0, 0}},
                                               {"LatitudeRef", "N"},
                                               {"Latitude", 48.8584722},
                                               {"TimeStamp", "10:30:07.50"},
                                               {"AltitudeRef", 0}}},
      {kPropertyExifAuxDictionary,
       PlistDictionary{{"LensModel", "EF 24-70"}, {"LensInfo", PlistArray{24.0, 70.0, 2.8, 2.8}}}},
      {kPropertyIPTCDictionary, PlistDictionary{{"Keywords", PlistArray{"Red", "Grün"}},
                                                {"City", "Paris"},
                                                {kPropertyIPTCStarRating, 4.0}}},
  };
}

TEST(PropertyTiff, ExifBlockThatExiftoolReads) {
  const std::vector<uint8_t> block = exifBlockOfProperties(sample_properties());
  const std::optional<MetadataTiff> tiff = readMetadataTiff(block);
  ASSERT_TRUE(tiff);
  // 0x9209 is the Flash tag. A SHORT ends at 65535, so 70000 must drop the entry instead of being
  // cut to 4464.
  EXPECT_TRUE(std::none_of(tiff->exif.begin(), tiff->exif.end(),
                           [](const MetadataTiffEntry& e) { return e.tag == 0x9209; }));
  // No properties give no bytes at all, not a TIFF header with empty directories.
  EXPECT_EQ(exifBlockOfProperties({}), std::vector<uint8_t>{});

  const test_support::TempFile file(block, ".exif");
  OR_EXIFTOOL_TAGS(tags, file.path());
  EXPECT_EQ(tags.at("IFD0:Make"), "Maker");
  EXPECT_EQ(tags.at("IFD0:XResolution"), "300");
  // The array 2, 3, 0, 0 becomes four ASCII digits here, whereas the GPS version below stays four
  // numeric bytes.
  EXPECT_EQ(tags.at("ExifIFD:ExifVersion"), "0230");
  EXPECT_EQ(tags.at("ExifIFD:ExposureTime"), "0.008");
  // exiftool reports under its own names: ExposureBiasValue is ExposureCompensation and
  // ISOSpeedRatings is ISO.
  EXPECT_EQ(tags.at("ExifIFD:ExposureCompensation"), "-0.5");
  EXPECT_EQ(tags.at("ExifIFD:ISO"), "400");
  EXPECT_EQ(tags.at("ExifIFD:SceneType"), "1");
  EXPECT_EQ(tags.at("ExifIFD:UserComment"), "Grüße");
  EXPECT_EQ(tags.at("ExifIFD:LensInfo"), "24 70 2.8 2.8");
  EXPECT_EQ(tags.at("GPS:GPSVersionID"), "2 2 0 0");
  EXPECT_NEAR(std::stod(tags.at("GPS:GPSLatitude")), 48.8584722, 1e-7);
  EXPECT_EQ(tags.at("GPS:GPSTimeStamp"), "10:30:07.5");
  EXPECT_EQ(tags.at("GPS:GPSAltitudeRef"), "0");
}

TEST(PropertyTiff, PlaceholderCarriesEveryDictionaryToTheToolkit) {
  const std::vector<uint8_t> placeholder = placeholderTiffOfProperties(sample_properties());
  const std::optional<MetadataTiff> tiff = readMetadataTiff(placeholder);
  ASSERT_TRUE(tiff);
  // 256 is ImageWidth, the lowest tag in the directory, because TIFF entries are sorted by tag.
  EXPECT_EQ(tiff->primary.front().tag, 256);
  std::unique_ptr<QVXMPExporter> exporter = QVXMPExporter::initWithDataTIFF(placeholder);
  ASSERT_NE(exporter, nullptr);
  const XmpMeta& meta = exporter->xmpMetadata();
  EXPECT_EQ(meta.property_text(xmp_ns::kTiff, "Make"), "Maker");
  EXPECT_EQ(meta.property_text(xmp_ns::kTiff, "ImageWidth"), "16");
  EXPECT_EQ(meta.property_text(xmp_ns::kExif, "ExposureTime"), "1/125");
  // 48.8584722 degrees is 48 degrees and 0.8584722 * 60 = 51.5083 minutes; the N comes from
  // LatitudeRef.
  EXPECT_EQ(meta.property_text(xmp_ns::kExif, "GPSLatitude"), "48,51.5083N");
  EXPECT_EQ(meta.property_text(xmp_ns::kExifAux, "Lens"), "EF 24-70");
  EXPECT_EQ(meta.property_text(xmp_ns::kExifAux, "LensInfo"), "24/1 70/1 14/5 14/5");
  // XMP arrays count from 1, so this is the second keyword.
  EXPECT_EQ(meta.property_text(xmp_ns::kDc, "subject[2]"), "Grün");
  EXPECT_EQ(meta.property_text(xmp_ns::kPhotoshop, "City"), "Paris");
  EXPECT_EQ(exporter->getStarRating(), 4.0);
}

}  // namespace
