/*
 * Checks how an image record and the export inputs become the property dictionaries written with
 * an exported image, and how missing exposure values are worked out from related ones. The
 * fixture's inputs point at its own record, so a test edits the record, asks for a dictionary
 * again and sees the change. Source dictionaries are libplist objects placed in the record, and
 * they decide whether a built dictionary is kept, replaced, edited or left out.
 */
#include "export/export_properties.h"

#include <gtest/gtest.h>
#include <plist/plist.h>

#include <cstring>

#include "rawdecoder/record/image_info.h"
#include "tests/export/metadata_fixtures.h"

namespace {

using foundation::PlistArray;
using foundation::PlistDictionary;
using foundation::PlistValue;

// Holds one record and one set of inputs for a test. Both embed switches start on, so a dictionary
// that is missing from the result is missing because of the record or the form, unless the test
// turns a switch off.
class ExportPropertiesTest : public testing::Test {
 protected:
  ExportPropertiesTest() {
    inputs_.embedEXIF = true;
    inputs_.embedIPTC = true;
    inputs_.resolution = 300;
    inputs_.record = &document_.record;
    inputs_.exifColorSpace = 1;
    // 2021-03-04 10:30:07.37 UTC.
    inputs_.exportMoment =
        std::chrono::system_clock::from_time_t(1614853807) + std::chrono::milliseconds(370);
  }
  _QVImageInfo& record() { return document_.record; }
  // Builds the properties afresh on each call and picks one dictionary out. A missing name and a
  // value that is no dictionary both give an empty result, so tests that must tell absent from
  // empty call exportProperties directly.
  PlistDictionary dictionary(const char* name,
                             ExportPropertyForm form = ExportPropertyForm::kPlatform) {
    const PlistDictionary properties = exportProperties(inputs_, form);
    const auto found = properties.find(name);
    if (found == properties.end() || !found->second.as_dictionary()) return {};
    return *found->second.as_dictionary();
  }

  export_test::MetadataDocument document_;
  ExportPropertyInputs inputs_;
};

// A libplist dictionary of string values.
plist_t string_dictionary(std::initializer_list<std::pair<const char*, const char*>> entries) {
  // The new strings pass into the ownership of the dictionary, and the dictionary into that of the
  // caller. Tests store it in the record and free it with plist_free before putting another in its
  // place.
  plist_t dictionary = plist_new_dict();
  for (const auto& [key, value] : entries) {
    plist_dict_set_item(dictionary, key, plist_new_string(value));
  }
  return dictionary;
}

TEST_F(ExportPropertiesTest, CompletesExposureApertureAndSensitivity) {
  // A shutter value of 7 means 2^-7 s, or 7.8125 ms, which rounds to 8/1000. The f-number 28/10
  // gives 2 * log2(2.8) = 2.97085, stored as 2970/1000 with the rest dropped.
  record().metadata.shutter_speed[0] = 7;
  record().metadata.shutter_speed[1] = 1;
  record().metadata.f_number[0] = 28;
  record().metadata.f_number[1] = 10;
  record().metadata.iso_speed[0] = 102400;
  const CompletedExposure c = completeExposure(record());
  EXPECT_EQ(c.exposure_time[0], 8u);
  EXPECT_EQ(c.exposure_time[1], 1000u);
  EXPECT_EQ(c.aperture[0], 2970u);
  EXPECT_EQ(c.aperture[1], 1000u);
  EXPECT_EQ(c.sensitivity_type, 3);
  EXPECT_EQ(c.iso_speed_v23, 102400u);
  // The record itself stays as the decoder left it.
  EXPECT_EQ(record().metadata.exposure_time[1], 0u);

  // The record still lacks an exposure time, so the 0.008 s shows that the dictionary is built
  // from the completed values. The sensitivity of 102400 does not fit in 16 bits: ISOSpeedRatings
  // stops at 65535 while ISOSpeed carries the full number.
  const PlistDictionary exif = dictionary(kPropertyExifDictionary);
  EXPECT_FLOAT_EQ(*exif.at("ExposureTime").to_real(), 0.008f);
  EXPECT_EQ(exif.at("ISOSpeedRatings"), PlistValue(PlistArray{65535}));
  EXPECT_EQ(exif.at("ISOSpeed"), PlistValue(102400));
  EXPECT_EQ(exif.at("SensitivityType"), PlistValue(3));
  EXPECT_FLOAT_EQ(*exif.at("ApertureValue").to_real(), 2.97f);
}

TEST_F(ExportPropertiesTest, CompletionStaysOutOfRangesItCannotFill) {
  struct Case {
    const char* what;
    uint32_t exposure[2];
    int32_t shutter[2];
    uint32_t f_number[2];
    uint32_t aperture[2];
    CompletedExposure expected;
  };
  // Each expected value starts from a default CompletedExposure and gets just the pairs that
  // should be present: those the record gave and those that can be derived from them.
  CompletedExposure fast;
  // 2^-13 s is 122.07 microseconds. In thousandths of a second it would round to 0, so the
  // denominator becomes 1000000.
  fast.exposure_time[0] = 122;  // 1/8192 s in microseconds, not 0 ms
  fast.exposure_time[1] = 1000000;
  fast.shutter_speed[0] = 13;
  fast.shutter_speed[1] = 1;
  // The given 0/1 is passed on, but the shutter value stays unfilled because the logarithm of 0 is
  // not finite.
  CompletedExposure zero_exposure;
  zero_exposure.exposure_time[1] = 1;
  // The exposure would be 2 to the power 2147483648, which is beyond a double, so it stays
  // unfilled.
  CompletedExposure long_exposure;
  long_exposure.shutter_speed[0] = INT32_MIN;
  long_exposure.shutter_speed[1] = 1;
  // An f-number is 2 to the power of half the aperture value, here 2^2000000000, so none is filled
  // in.
  CompletedExposure huge_aperture;
  huge_aperture.aperture[0] = 4000000000u;
  huge_aperture.aperture[1] = 1;
  // An f-number of 0.5 gives 2 * log2(0.5) = -2, which the unsigned aperture pair cannot hold.
  CompletedExposure bright_lens;
  bright_lens.f_number[0] = 1;
  bright_lens.f_number[1] = 2;
  const Case cases[] = {
      {"a 1/8192 s shutter", {0, 0}, {13, 1}, {0, 0}, {0, 0}, fast},
      {"an exposure of 0 s (log2 of 0)", {0, 1}, {0, 0}, {0, 0}, {0, 0}, zero_exposure},
      {"a shutter value whose power overflows",
       {0, 0},
       {INT32_MIN, 1},
       {0, 0},
       {0, 0},
       long_exposure},
      {"an aperture value whose power overflows",
       {0, 0},
       {0, 0},
       {0, 0},
       {4000000000u, 1},
       huge_aperture},
      {"an f-number below 1 (negative aperture)", {0, 0}, {0, 0}, {1, 2}, {0, 0}, bright_lens},
  };
  for (const Case& c : cases) {
    // All four pairs are overwritten for each case, zeros included, so nothing is carried over
    // from the case before.
    std::memcpy(record().metadata.exposure_time, c.exposure, sizeof c.exposure);
    std::memcpy(record().metadata.shutter_speed, c.shutter, sizeof c.shutter);
    std::memcpy(record().metadata.f_number, c.f_number, sizeof c.f_number);
    std::memcpy(record().metadata.aperture, c.aperture, sizeof c.aperture);
    const CompletedExposure got = completeExposure(record());
    // The pairs are copied into vectors because comparing plain arrays would compare their
    // addresses.
    EXPECT_EQ(std::vector(got.exposure_time, got.exposure_time + 2),
              std::vector(c.expected.exposure_time, c.expected.exposure_time + 2))
        << c.what;
    EXPECT_EQ(std::vector(got.shutter_speed, got.shutter_speed + 2),
              std::vector(c.expected.shutter_speed, c.expected.shutter_speed + 2))
        << c.what;
    EXPECT_EQ(std::vector(got.f_number, got.f_number + 2),
              std::vector(c.expected.f_number, c.expected.f_number + 2))
        << c.what;
    EXPECT_EQ(std::vector(got.aperture, got.aperture + 2),
              std::vector(c.expected.aperture, c.expected.aperture + 2))
        << c.what;
  }
}

TEST_F(ExportPropertiesTest, PlatformAndPlaceholderForms) {
  std::strcpy(record().metadata.full_make, "Maker");
  // The white space around the text must survive: it matters only when the text holds nothing
  // else.
  document_.setText(record().metadata.copyright, "  (c) Ann \n");
  std::strcpy(record().metadata.date_time_org, "2021:03:04 10:30:07");
  std::strcpy(record().metadata.date_time_org_subsecs, "5");
  record().metadata.focal_plane_x_resolution[0] = 4000;
  record().metadata.focal_plane_x_resolution[1] = 1;
  // With the unit absent but a focal plane resolution present, the unit is expected to fall back
  // to 2, which is inches in Exif.
  record().metadata.focal_plane_units = kExifShortAbsent;

  const PlistDictionary tiff = dictionary(kPropertyTIFFDictionary);
  EXPECT_EQ(tiff.at("Make"), PlistValue("Maker"));
  EXPECT_EQ(tiff.at("Copyright"), PlistValue("  (c) Ann \n"));
  EXPECT_EQ(tiff.at("ResolutionUnit"), PlistValue(2));
  EXPECT_EQ(tiff.at("XResolution"), PlistValue(300.0));
  const PlistDictionary exif = dictionary(kPropertyExifDictionary);
  EXPECT_EQ(exif.at("ExifVersion"), PlistValue(PlistArray{2, 3, 0, 0}));
  EXPECT_EQ(exif.at("ColorSpace"), PlistValue(1));
  EXPECT_EQ(exif.at("DateTimeOriginal"), PlistValue("2021:03:04 10:30:07"));
  EXPECT_EQ(exif.at("SubsecTimeOriginal"), PlistValue("5"));
  // This comes from the 370 ms of the export moment, whereas SubsecTimeOriginal above is the text
  // of the record.
  EXPECT_EQ(exif.at("SubsecTime"), PlistValue("37"));
  // Neither a digitized date nor a timestamp was set, and the original date does not stand in for
  // it.
  EXPECT_EQ(exif.count("DateTimeDigitized"), 0u);
  EXPECT_EQ(exif.at("FocalPlaneResolutionUnit"), PlistValue(2));
  EXPECT_EQ(exif.count("Flash"), 0u);

  EXPECT_TRUE(dictionary(kPropertyTIFFDictionary, ExportPropertyForm::kPlaceholder).empty());
  const PlistDictionary placeholder =
      dictionary(kPropertyExifDictionary, ExportPropertyForm::kPlaceholder);
  // The placeholder form has a version of three numbers instead of four, and it leaves out the
  // dates even though the record still holds them.
  EXPECT_EQ(placeholder.at("ExifVersion"), PlistValue(PlistArray{2, 3, 0}));
  EXPECT_EQ(placeholder.count("DateTimeOriginal"), 0u);
  EXPECT_EQ(placeholder.count("SubsecTime"), 0u);

  // A copyright of white space only is left out.
  document_.setText(record().metadata.copyright, " \t\n");
  EXPECT_EQ(dictionary(kPropertyTIFFDictionary).count("Copyright"), 0u);
  // This one switch removes the TIFF dictionary as well as the Exif one.
  inputs_.embedEXIF = false;
  const PlistDictionary properties = exportProperties(inputs_, ExportPropertyForm::kPlatform);
  EXPECT_EQ(properties.count(kPropertyTIFFDictionary), 0u);
  EXPECT_EQ(properties.count(kPropertyExifDictionary), 0u);
}

TEST_F(ExportPropertiesTest, CaptureDatesFromTheTimestamp) {
  record().metadata.timestamp = 1614853807;
  // No date text is set in this test, so both dates are derived from the timestamp and read as
  // UTC.
  PlistDictionary exif = dictionary(kPropertyExifDictionary);
  EXPECT_EQ(exif.at("DateTimeOriginal"), PlistValue("2021:03:04 10:30:07"));
  EXPECT_EQ(exif.at("DateTimeDigitized"), PlistValue("2021:03:04 10:30:07"));
  // 0 is no time, nor is 1, which date tags leave whether or not their text held a date.
  for (const int64_t none : {0, 1}) {
    record().metadata.timestamp = none;
    exif = dictionary(kPropertyExifDictionary);
    EXPECT_EQ(exif.count("DateTimeOriginal"), 0u) << none;
    EXPECT_EQ(exif.count("DateTimeDigitized"), 0u) << none;
    EXPECT_EQ(exif.at("SubsecTime"), PlistValue("37"));
  }
}

TEST_F(ExportPropertiesTest, AuxiliaryAndGpsDictionaries) {
  document_.lens_text = "Document lens";
  inputs_.documentLens = document_.lens_text;
  // Just the eight characters are copied, without a terminating null, and all eight must come out.
  std::memcpy(record().metadata.lensID, "12345678", 8);
  record().metadata.max_focal_length[0] = 70;
  record().metadata.max_focal_length[1] = 1;
  PlistDictionary aux = dictionary(kPropertyExifAuxDictionary);
  EXPECT_EQ(aux.at("LensModel"), PlistValue("Document lens"));
  EXPECT_EQ(aux.at("LensID"), PlistValue("12345678"));
  // The longest focal length, 70/1, lands in second place; the three values not set here read as
  // 0.
  EXPECT_EQ(aux.at("LensInfo"), PlistValue(PlistArray{0.0, 70.0, 0.0, 0.0}));
  // A binary lens code (a Canon lens type of 0xFF01) is not written as text.
  std::memcpy(record().metadata.lensID, "\xFF\x01", 3);
  EXPECT_EQ(dictionary(kPropertyExifAuxDictionary).count("LensID"), 0u);
  std::memcpy(record().metadata.lensID, "12345678", 8);

  // A source auxiliary dictionary of one entry keeps the one built here; of two it replaces it.
  record().metadata.exif_aux_metadata_dict = string_dictionary({{"Firmware", "1.0"}});
  EXPECT_EQ(dictionary(kPropertyExifAuxDictionary).at("LensModel"), PlistValue("Document lens"));
  plist_free(record().metadata.exif_aux_metadata_dict);
  record().metadata.exif_aux_metadata_dict =
      string_dictionary({{"Firmware", "1.0"}, {"OwnerName", "Ann"}});
  EXPECT_EQ(dictionary(kPropertyExifAuxDictionary),
            (PlistDictionary{{"Firmware", "1.0"}, {"OwnerName", "Ann"}}));

  // A GPS dictionary with a single entry is not exported. Once Latitude joins it there are two,
  // and both are written with their types kept.
  record().metadata.gps_metadata_dict = string_dictionary({{"LatitudeRef", "N"}});
  EXPECT_TRUE(dictionary(kPropertyGPSDictionary).empty());
  plist_dict_set_item(record().metadata.gps_metadata_dict, "Latitude", plist_new_real(48.5));
  EXPECT_EQ(dictionary(kPropertyGPSDictionary),
            (PlistDictionary{{"LatitudeRef", "N"}, {"Latitude", 48.5}}));
}

TEST_F(ExportPropertiesTest, IptcDictionaryFollowsTheRating) {
  struct Case {
    const char* what;
    bool changed;
    double rating;
    bool source;  // a source dictionary of two entries
    std::optional<PlistDictionary> expected;
  };
  const PlistDictionary source = {{"City", "Paris"}, {"StarRating", 2.0}};
  // The rating counts only when it is marked as changed, so an unchanged 4 leaves the source's 2.0
  // alone. A changed 4 replaces that 2.0 and keeps City, while a changed 0 removes StarRating.
  // What remains is written even if it is a single entry; with nothing left there is no
  // dictionary, which std::nullopt stands for.
  const Case cases[] = {
      {"unchanged with a source", false, 4, true, source},
      {"unchanged without one", false, 4, false, std::nullopt},
      {"changed with a source", true, 4, true,
       PlistDictionary{{"City", "Paris"}, {"StarRating", 4.0}}},
      {"reset with a source", true, 0, true, PlistDictionary{{"City", "Paris"}}},
      {"changed without one", true, 4, false, PlistDictionary{{"StarRating", 4.0}}},
      {"reset without one", true, 0, false, std::nullopt},
  };
  for (const Case& c : cases) {
    if (record().metadata.iptc_metadata_dict != nullptr)
      plist_free(record().metadata.iptc_metadata_dict);
    record().metadata.iptc_metadata_dict = nullptr;
    if (c.source) {
      record().metadata.iptc_metadata_dict = string_dictionary({{"City", "Paris"}});
      plist_dict_set_item(record().metadata.iptc_metadata_dict, "StarRating", plist_new_real(2));
    }
    inputs_.starRatingChanged = c.changed;
    inputs_.starRating = c.rating;
    const PlistDictionary properties = exportProperties(inputs_, ExportPropertyForm::kPlatform);
    const auto found = properties.find(kPropertyIPTCDictionary);
    if (!c.expected) {
      EXPECT_EQ(found, properties.end()) << c.what;
    } else {
      ASSERT_NE(found, properties.end()) << c.what;
      EXPECT_EQ(found->second, PlistValue(*c.expected)) << c.what;
    }
  }
}

}  // namespace
