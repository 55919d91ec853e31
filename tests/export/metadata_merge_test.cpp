/*
 * Exports small generated images and reads the written files back to check how metadata from
 * several sources is merged. Most tests start from make(), which fills a document with record
 * fields, an XMP packet, an IPTC block, a rating and tag names, and then change a few of them.
 * write() runs the export, and the result is read through the XMP toolkit, exiftool or both. The
 * sources hold different values for the same property, so the value found tells which one won. The
 * last test sends its jobs through the queue instead of calling the writer directly.
 */
#include "export/metadata_merge.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <tiffio.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "export/iim_block.h"
#include "export/job_queue.h"
#include "export/writer_dispatch.h"
#include "export/xmp_exporter.h"
#include "rawdecoder/record/image_info.h"
#include "tests/export/exiftool_reader.h"
#include "tests/export/metadata_fixtures.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/temp_file.h"

namespace {

using export_test::MetadataDocument;
using export_test::MetadataJob;
using Tags = std::map<std::string, std::string>;

// The values are numerator and denominator pairs for degrees, minutes and seconds. When all
// denominators are 1 the whole numbers are printed, as in 2,21,7E. Otherwise the seconds are
// folded into decimal minutes: 51 minutes and 3050/100 seconds give 51 + 30.5/60 = 51.5083333. A
// fraction of a degree moves into the minutes, so 1225/10 = 122.5 becomes 122,30. A zero
// denominator or a zero reference gives no text.
TEST(FormatGpsCoordinate, DegreesAndDecimalMinutes) {
  struct Case {
    uint8_t reference;
    uint32_t values[6];
    std::optional<std::string> text;
  };
  // In the last case UINT32_MAX/3 is exactly 1431655765, UINT32_MAX/7 is about 613566756.428571,
  // and the third pair is one second, which adds 1/60 of a minute. The exact sum is near
  // 613566756.445238095; the expected text differs after that because a double has no more
  // precision at this size.
  const Case cases[] = {
      {'N', {48, 1, 51, 1, 3050, 100}, "48,51.5083333N"},
      {'E', {2, 1, 21, 1, 7, 1}, "2,21,7E"},
      {'S', {33, 1, 5210, 100, 0, 1}, "33,52.1000000S"},
      {'W', {1225, 10, 0, 1, 0, 1}, "122,30.000000W"},
      {'N', {48, 1, 51, 0, 0, 1}, std::nullopt},
      {0, {48, 1, 51, 1, 7, 1}, std::nullopt},
      // The largest rationals fit the text whole.
      {'S',
       {UINT32_MAX, 3, UINT32_MAX, 7, UINT32_MAX, UINT32_MAX},
       "1431655765,613566756.445238113403320S"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_gps_coordinate(c.reference, c.values), c.text);
}

// What exiftool found under `key`, or a text saying it found nothing.
std::string value(const Tags& tags, const std::string& key) {
  const auto found = tags.find(key);
  // The fallback differs from the values the tests expect, so a missing tag fails the comparison
  // and the message names its key.
  return found == tags.end() ? "(no " + key + ")" : found->second;
}

// The number exiftool found under `key`; NaN when it found none.
double number(const Tags& tags, const std::string& key) {
  const auto found = tags.find(key);
  // NaN fails EXPECT_NEAR whatever the tolerance, so a missing tag cannot pass as a number.
  if (found == tags.end()) return std::nan("");
  char* end = nullptr;
  const double parsed = std::strtod(found->second.c_str(), &end);
  // strtod leaves `end` at the start when it could read no number, so text of another kind becomes
  // NaN instead of 0.
  return end == found->second.c_str() ? std::nan("") : parsed;
}

// The first of `keys` that exiftool found, or "" when none was.
std::string first_of(const Tags& tags, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    if (const auto found = tags.find(key); found != tags.end()) return found->second;
  }
  return "";
}

// The map is sorted, so keys beginning with `prefix` come directly at lower_bound(prefix). Looking
// at that one entry settles whether there is any.
bool has_prefix(const Tags& tags, const std::string& prefix) {
  const auto found = tags.lower_bound(prefix);
  return found != tags.end() && found->first.rfind(prefix, 0) == 0;
}

// A source with everything the merge takes: capture fields, an IPTC block, an XMP packet with
// develop settings, a changed rating and Finder tags.
class MetadataMergeTest : public testing::Test {
 protected:
  // Sources overlap so that the winner can be told. The record says "Maker" and 1/125 s, the
  // packet "Source make" and 1/2 s; the packet's city is Rome, the IPTC block's Paris; the
  // packet's rating is 2, the document's 4. Values with one source, such as the capture date or
  // "Inst", show whether gaps are filled. The tests repeat these literals, so a change here has to
  // be made there too.
  MetadataJob make(QVExportFileType type) {
    MetadataJob made = export_test::make_metadata_job(type);
    MetadataDocument& d = *made.document;
    _QVImageInfo& r = d.record;
    std::strcpy(r.metadata.full_make, "Maker");
    std::strcpy(r.metadata.full_model, "Body");
    d.setText(r.metadata.artist, "Ann");
    // The spaces at both ends must be gone in the exported file, where the tests expect "(c) Ann".
    d.setText(r.metadata.copyright, " (c) Ann ");
    r.metadata.exposure_time[0] = 1;
    r.metadata.exposure_time[1] = 125;
    r.metadata.f_number[0] = 28;
    r.metadata.f_number[1] = 10;
    r.metadata.iso_speed[0] = 400;
    r.metadata.focal_length[0] = 50;
    r.metadata.focal_length[1] = 1;
    r.metadata.focal_length35mm = 75;
    std::strcpy(r.metadata.date_time_org, "2021:03:04 10:30:07");
    std::strcpy(r.metadata.date_time_org_subsecs, "5");
    std::strcpy(r.metadata.date_time, "2021:03:04 10:30:08");
    r.metadata.gps_latitude_ref = 'N';
    // 48 + 51/60 + 30.5/3600 = 48.8584722, the same latitude as in the dictionary below. The two
    // forms have to agree, or the expected position would depend on which one the exporter reads.
    const uint32_t latitude[] = {48, 1, 51, 1, 3050, 100};
    std::memcpy(r.metadata.gps_latitude, latitude, sizeof latitude);
    // The decoder keeps the GPS directory as a dictionary too.
    r.metadata.gps_metadata_dict = plist_new_dict();
    // The document's destructor frees this dictionary, so a test must not free it.
    plist_dict_set_item(r.metadata.gps_metadata_dict, "LatitudeRef", plist_new_string("N"));
    plist_dict_set_item(r.metadata.gps_metadata_dict, "Latitude", plist_new_real(48.8584722));
    plist_dict_set_item(r.metadata.gps_metadata_dict, "LongitudeRef", plist_new_string("E"));
    plist_dict_set_item(r.metadata.gps_metadata_dict, "Longitude", plist_new_real(2.3519444));
    r.metadata.gps_longitude_ref = 'E';
    // 2 + 21/60 + 7/3600 = 2.3519444, again equal to the dictionary's value.
    const uint32_t longitude[] = {2, 1, 21, 1, 7, 1};
    std::memcpy(r.metadata.gps_longitude, longitude, sizeof longitude);
    d.setXmp(export_test::xmp_packet(
        "xmp:Rating=\"2\" crs:Exposure2012=\"+0.5\" photoshop:City=\"Rome\" "
        "tiff:Make=\"Source make\" exif:ExposureTime=\"1/2\"",
        export_test::keywords_element({"Embedded"})));
    d.setIptc(serializeIimBlock(std::vector<IimDataSet>{
        {1, 90, {0x1B, 0x25, 0x47}},
        {2, 90, {'P', 'a', 'r', 'i', 's'}},
        {2, 40, {'I', 'n', 's', 't'}},
    }));
    // The rating overrides the packet's only while `rating_changed` is set: the sidecar test
    // clears the flag, leaves the 4 here, and gets the packet's 2.
    d.rating = 4;
    d.rating_changed = true;
    QVJobQueueItem& job = *made.job;
    job.setEmbedEXIF(true);
    job.setEmbedIPTC(true);
    job.setResolution(240);
    job.setJpegQuality(900);
    job.setSpotlightTagNames(std::vector<std::string>{"Red", "Blue"});
    job.setEmbedSpotlightTagNamesInXMP(true);
    job.setOutputProfile(export_test::rgb_profile("sRGB test profile").get());
    return made;
  }

  // A failed export is recorded with EXPECT, since ASSERT needs a function returning void, and the
  // path is returned either way. The 40 by 30 size is what the dimension checks rely on. Files
  // share `folder_`, so names must differ within a test.
  std::filesystem::path write(const MetadataJob& made, const std::string& name, int bits = 32) {
    const std::filesystem::path path = folder_ / name;
    export_test::TestImage image =
        bits == 32 ? export_test::argb_image(40, 30) : export_test::rgb48_image(40, 30);
    EXPECT_EQ(exportImageWithImageIO(image.buffer, *made.job, path, bits), 0) << name;
    return path;
  }

  // The file's XMP as the toolkit reads it (packet scanning where it has no handler).
  static XmpMeta toolkit_reading(const std::filesystem::path& path) {
    // Without an exporter the result is an empty XmpMeta, which tests as false; that is why
    // callers assert on it before reading properties.
    std::unique_ptr<QVXMPExporter> exporter = QVXMPExporter::initWithURL(path, 0, XMP_OPEN_READ);
    return exporter ? exporter->xmpMetadata() : XmpMeta();
  }

  test_support::ScratchDir folder_;
};

struct MergeFormatCase {
  QVExportFileType type;
  const char* name;
  bool native_exif;  // EXIF directories rather than XMP properties
  // The merge test looks at IPTC tags only where this is set; for the other formats it asserts
  // nothing about them.
  bool iptc;
  // The record's fields win over the source's own values, except in the JPEG XL route, whose
  // receiver is the source metadata.
  bool fields_win = true;
};

// The merged XMP is expected to be the same in each listed format: the document's rating, the
// packet's keyword followed by the two tag names, the packet's city, and no develop settings. What
// differs is where the capture fields land and which source wins there, and the flags of the table
// choose the matching checks.
TEST_F(MetadataMergeTest, EveryFormatCarriesTheMergedMetadata) {
  const MergeFormatCase formats[] = {
      {kExportTiff, "out.tif", true, true},
      {kExportJpegFaster, "out.jpg", true, true},
      {kExportJpegSmaller, "small.jpg", true, true},
      {kExportPng, "out.png", false, false},
      {kExportPhotoshopLarge, "out.psb", true, true},
      {kExportPhotoshop, "out.psd", true, true},
      {kExportHeic, "out.heic", true, false},
      {kExportJpeg2000, "out.jp2", false, false},
      {kExportJxlLossless, "out.jxl", true, false, false},
  };
  for (const MergeFormatCase& format : formats) {
    SCOPED_TRACE(format.name);
    const MetadataJob made = make(format.type);
    const std::filesystem::path path = write(made, format.name);

    const XmpMeta xmp = toolkit_reading(path);
    ASSERT_TRUE(xmp);
    EXPECT_EQ(xmp.property_float(xmp_ns::kXmp, "Rating"), 4.0);
    EXPECT_EQ(xmp.count_array_items(xmp_ns::kDc, "subject"), 3);
    // XMP array indexes start at 1, so subject[3] is the last of Embedded, Red and Blue.
    EXPECT_EQ(xmp.property_text(xmp_ns::kDc, "subject[3]"), "Blue");
    EXPECT_EQ(xmp.top_level_paths(xmp_ns::kCrs), std::vector<std::string>{});

    OR_EXIFTOOL_TAGS(tags, path);
    EXPECT_EQ(value(tags, "XMP-xmp:Rating"), "4.000000");
    EXPECT_EQ(value(tags, "XMP-dc:Subject"), "Embedded, Red, Blue");
    EXPECT_EQ(value(tags, "XMP-photoshop:City"), "Rome");
    EXPECT_FALSE(has_prefix(tags, "XMP-crs:"));
    if (format.native_exif) {
      EXPECT_EQ(value(tags, "IFD0:Make"), format.fields_win ? "Maker" : "Source make");
      // The record's 1/125 reads as 0.008 and the packet's 1/2 as 0.5.
      EXPECT_EQ(value(tags, "ExifIFD:ExposureTime"), format.fields_win ? "0.008" : "0.5");
      // The packet has no capture date, ISO or position. These therefore come from the record in
      // JPEG XL as well, although its make and exposure time lose there.
      EXPECT_EQ(value(tags, "ExifIFD:DateTimeOriginal"), "2021:03:04 10:30:07");
      EXPECT_EQ(first_of(tags, {"ExifIFD:ISO"}), "400");
      EXPECT_NEAR(number(tags, "GPS:GPSLatitude"), 48.8584722, 1e-6);
      EXPECT_NEAR(number(tags, "GPS:GPSLongitude"), 2.3519444, 1e-6);
    } else {
      EXPECT_EQ(value(tags, "XMP-tiff:Make"), "Maker");
      EXPECT_EQ(value(tags, "XMP-exif:ExposureTime"), "0.008");
      // The first 19 characters are the date and the time to the second; anything after them, such
      // as a fraction of a second, is left out of the comparison.
      EXPECT_EQ(value(tags, "XMP-exif:DateTimeOriginal").substr(0, 19), "2021:03:04 10:30:07");
      EXPECT_NEAR(number(tags, "XMP-exif:GPSLatitude"), 48.8584722, 1e-6);
    }
    if (format.iptc) {
      // The IPTC block says Paris, so Rome shows that the packet wins over it. "Inst" stands only
      // in the block and still arrives.
      EXPECT_EQ(value(tags, "IPTC:City"), "Rome");
      EXPECT_EQ(value(tags, "IPTC:SpecialInstructions"), "Inst");
      EXPECT_EQ(value(tags, "IPTC:Keywords"), "Embedded, Red, Blue");
    }
  }
}

// With the rating flag and the tag names cleared, just the sidecar and the embedded packet
// compete, and the modification times of sidecar and image decide. For properties both hold, a
// newer sidecar gives rating 5 and "Side", an older one leaves 2 and "Embedded". Keyword lists are
// not joined: the winner's list stands alone, hence the count of 1.
TEST_F(MetadataMergeTest, ANewerSidecarKeepsItsOwnValuesAnOlderOneTakesTheEmbedded) {
  for (const bool sidecar_newer : {true, false}) {
    SCOPED_TRACE(sidecar_newer ? "newer sidecar" : "older sidecar");
    MetadataJob made = make(kExportJpegFaster);
    made.document->rating_changed = false;
    made.job->setSpotlightTagNames(std::nullopt);
    const std::filesystem::path image = folder_ / "source.raw";
    const std::filesystem::path sidecar = folder_ / "source.xmp";
    // The pixels come from write(), so these bytes need not be an image. The file has to exist
    // because its modification time is compared with the sidecar's.
    test_support::write_file_bytes(image, std::vector<uint8_t>{1, 2, 3});
    const std::string packet = export_test::xmp_packet("xmp:Rating=\"5\" photoshop:Credit=\"Side\"",
                                                       export_test::keywords_element({"Side"}));
    test_support::write_file_bytes(
        sidecar, {reinterpret_cast<const uint8_t*>(packet.data()), packet.size()});
    // The times are set after both files are written, since writing would change them again. Being
    // 100 seconds apart, they keep their order even on a file system with coarse timestamps.
    const timespec older[2] = {{1000000000, 0}, {1000000000, 0}};
    const timespec newer[2] = {{1000000100, 0}, {1000000100, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, image.c_str(), sidecar_newer ? older : newer, 0), 0);
    ASSERT_EQ(::utimensat(AT_FDCWD, sidecar.c_str(), sidecar_newer ? newer : older, 0), 0);
    made.document->file = image;

    const XmpMeta xmp = toolkit_reading(write(made, sidecar_newer ? "newer.jpg" : "older.jpg"));
    EXPECT_EQ(xmp.property_float(xmp_ns::kXmp, "Rating"), sidecar_newer ? 5.0 : 2.0);
    EXPECT_EQ(xmp.property_text(xmp_ns::kDc, "subject[1]"), sidecar_newer ? "Side" : "Embedded");
    EXPECT_EQ(xmp.count_array_items(xmp_ns::kDc, "subject"), 1);
    // What only one of them has arrives either way.
    EXPECT_EQ(xmp.property_text(xmp_ns::kPhotoshop, "Credit"), "Side");
    EXPECT_EQ(xmp.property_text(xmp_ns::kPhotoshop, "City"), "Rome");
  }
}

// `rating_changed` is still true from make(), so 0 counts as a change by the user and deletes the
// packet's 2. It is not taken as "no rating given", which would let the 2 through.
TEST_F(MetadataMergeTest, ARatingResetToZeroRemovesTheSourcesRating) {
  MetadataJob made = make(kExportTiff);
  made.document->rating = 0;
  const XmpMeta xmp = toolkit_reading(write(made, "reset.tif"));
  ASSERT_TRUE(xmp);
  EXPECT_FALSE(xmp.has_property(xmp_ns::kXmp, "Rating"));
}

TEST_F(MetadataMergeTest, IptcWithoutExifMergesOnlyTheSourceAndTheUsersValues) {
  MetadataJob made = make(kExportJpegFaster);
  made.job->setEmbedEXIF(false);
  const std::filesystem::path path = write(made, "iptc_only.jpg");
  OR_EXIFTOOL_TAGS(tags, path);
  EXPECT_EQ(value(tags, "XMP-xmp:Rating"), "4.000000");
  EXPECT_EQ(value(tags, "XMP-dc:Subject"), "Embedded, Red, Blue");
  // The packet holds no position, so this one comes from the record even though EXIF is off.
  EXPECT_NEAR(number(tags, "GPS:GPSLatitude"), 48.8584722, 1e-6);
  // The source's own EXIF values, not the record's.
  EXPECT_EQ(value(tags, "IFD0:Make"), "Source make");
  EXPECT_EQ(value(tags, "ExifIFD:ExposureTime"), "0.5");
  // The packet has no capture date, and with EXIF off the record's is not used to fill the gap.
  EXPECT_EQ(tags.count("ExifIFD:DateTimeOriginal"), 0u);

  MetadataJob platform = make(kExportPhotoshop);
  platform.job->setEmbedEXIF(false);
  // This packet replaces the one with tiff:Make, so a make found in the PSD could only have come
  // from the record.
  platform.document->setXmp(export_test::xmp_packet("photoshop:City=\"Rome\""));
  const XmpMeta psd = toolkit_reading(write(platform, "iptc_only.psd"));
  EXPECT_EQ(psd.property_float(xmp_ns::kXmp, "Rating"), 4.0);
  EXPECT_EQ(psd.property_text(xmp_ns::kPhotoshop, "City"), "Rome");
  EXPECT_FALSE(psd.has_property(xmp_ns::kTiff, "Make"));
}

// In the platform route only embedIPTC merges the source, sidecar and the user's values; EXIF
// alone stores the dictionaries, and with neither the file is not opened for metadata at all.
TEST_F(MetadataMergeTest, PlatformFilesMergeTheSourceOnlyWithIptc) {
  const MergeFormatCase formats[] = {
      {kExportPhotoshop, "out.psd", true, true},
      {kExportHeic, "out.heic", true, false},
      {kExportJpeg2000, "out.jp2", false, false},
  };
  for (const MergeFormatCase& format : formats) {
    for (const bool exif : {true, false}) {
      SCOPED_TRACE(std::string(format.name) + (exif ? " with EXIF" : " without metadata"));
      MetadataJob made = make(format.type);
      made.job->setEmbedIPTC(false);
      made.job->setEmbedEXIF(exif);
      // The prefix gives the two passes separate files, so the run without metadata cannot find
      // tags left by the run with EXIF.
      const std::filesystem::path path = write(made, (exif ? "exif_" : "none_") +
                                                         std::string(format.name));
      OR_EXIFTOOL_TAGS(tags, path);
      for (const char* source_or_user :
           {"XMP-photoshop:City", "XMP-dc:Subject", "XMP-xmp:Rating", "IPTC:City"}) {
        EXPECT_EQ(tags.count(source_or_user), 0u) << source_or_user;
      }
      const char* make_key = format.native_exif ? "IFD0:Make" : "XMP-tiff:Make";
      if (exif) {
        EXPECT_EQ(value(tags, make_key), "Maker");
      } else {
        EXPECT_EQ(tags.count(make_key), 0u);
        // A missing tag alone would also fit an empty packet. Searching the raw bytes for the
        // packet's root element shows that none was stored.
        const std::vector<uint8_t> bytes = test_support::read_file_bytes(path);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()).find("x:xmpmeta"), std::string::npos);
      }
    }
  }
}

// A libtiff warning handler is a plain function without a user pointer, so the messages have to
// collect in a global, which a test clears before it starts listening.
std::vector<std::string> tiff_warnings;
void keep_tiff_warning(const char* module, const char* format, va_list arguments) {
  char text[512];
  // vsnprintf stops at 511 characters and a terminator, so a longer warning is cut short and does
  // not overrun `text`.
  std::vsnprintf(text, sizeof text, format, arguments);
  tiff_warnings.push_back(std::string(module ? module : "") + ": " + text);
}

// libtiff reads the exported TIFF's EXIF directory without a warning, dimensions included.
TEST_F(MetadataMergeTest, TiffExifOpensWithoutALibtiffWarning) {
  const std::filesystem::path path = write(make(kExportTiff), "exif.tif");
  // Clearing the list and installing the handler after the export keeps warnings raised while
  // writing out of the result. The handler applies to the whole process, so the previous one is
  // put back once the file is closed.
  tiff_warnings.clear();
  const TIFFErrorHandler previous = TIFFSetWarningHandler(keep_tiff_warning);
  TIFF* tiff = TIFFOpen(path.c_str(), "r");
  ASSERT_NE(tiff, nullptr);
  // libtiff stores a 64-bit offset through this pointer, so the variable must be a `toff_t`; a
  // 32-bit one would be overrun.
  toff_t exif = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  EXPECT_EQ(TIFFGetField(tiff, TIFFTAG_EXIFIFD, &exif), 1);
  // This call makes the EXIF directory the current one. The two dimension tags are looked up
  // there, so it has to come before them.
  EXPECT_EQ(TIFFReadEXIFDirectory(tiff, exif), 1);
  EXPECT_EQ(TIFFGetField(tiff, EXIFTAG_PIXELXDIMENSION, &width), 1);
  EXPECT_EQ(TIFFGetField(tiff, EXIFTAG_PIXELYDIMENSION, &height), 1);
  TIFFClose(tiff);
  TIFFSetWarningHandler(previous);
  EXPECT_EQ(width, 40u);
  EXPECT_EQ(height, 30u);
  EXPECT_EQ(tiff_warnings, std::vector<std::string>{});
}

// With the packet, the IPTC block and the IPTC switch all taken away, the expected tags can come
// only from the record, the image and the export itself.
TEST_F(MetadataMergeTest, FieldsAloneGiveDatesDimensionsCopyrightAndGps) {
  MetadataJob made = make(kExportTiff);
  made.document->setXmp("");
  // setXmp("") leaves the pointer on an empty string, so null is set separately.
  // `iptc_data_length` below keeps its old value: it is the null pointer that says there is no
  // block.
  made.document->record.metadata.xmp_data = nullptr;
  made.document->record.metadata.iptc_data = nullptr;
  std::strcpy(made.document->record.metadata.date_time_org, "");
  made.job->setEmbedIPTC(false);
  const std::time_t before = std::time(nullptr);
  const std::filesystem::path path = write(made, "fields.tif");
  OR_EXIFTOOL_TAGS(tags, path);
  // Without a capture date the digitising date stands for both.
  EXPECT_EQ(value(tags, "ExifIFD:DateTimeOriginal"), "2021:03:04 10:30:08");
  // Width and height are those of the 40 by 30 image that write() exports; make() puts no
  // dimensions in the record.
  EXPECT_EQ(value(tags, "ExifIFD:ExifImageWidth"), "40");
  EXPECT_EQ(value(tags, "ExifIFD:ExifImageHeight"), "30");
  EXPECT_EQ(value(tags, "IFD0:Copyright"), "(c) Ann");
  EXPECT_EQ(value(tags, "XMP-xmpRights:Marked"), "True");
  EXPECT_NEAR(number(tags, "GPS:GPSLatitude"), 48.8584722, 1e-6);
  EXPECT_FALSE(has_prefix(tags, "XMP-crs:"));
  // The toolkit derives IPTC from the fields (the copyright) but none of the source's.
  EXPECT_EQ(tags.count("IPTC:City"), 0u);
  // The file's date is the export's.
  std::tm parts{};
  // If the tag is missing, value() returns a text that does not match the pattern and strptime
  // gives null, so the test stops before using `parts`.
  ASSERT_NE(::strptime(value(tags, "IFD0:ModifyDate").c_str(), "%Y:%m:%d %H:%M:%S", &parts),
            nullptr);
  // The tag is read as local time without a zone, and -1 lets mktime work out whether daylight
  // saving applies on that date. The two minutes of tolerance below leave room for a slow export.
  parts.tm_isdst = -1;
  EXPECT_LE(std::abs(std::difftime(std::mktime(&parts), before)), 120.0);
}

// Date tags leave the timestamp 1 as a mark even when their text is empty: that mark is no
// capture time, while a real timestamp is one.
// The record's copyright becomes the default item of dc:rights, which the source's IPTC
// copyright notice and XMP have made already: the toolkit's own refusal never reaches stderr.
TEST_F(MetadataMergeTest, TheCopyrightJoinsTheRightsTheSourceAlreadyHas) {
  MetadataJob made = make(kExportTiff);
  // Being a reference, this stores a newly made dictionary in the record itself, where the
  // document's destructor finds and frees it.
  plist_t& iptc = made.document->record.metadata.iptc_metadata_dict;
  if (iptc == nullptr) iptc = plist_new_dict();
  plist_dict_set_item(iptc, "CopyrightNotice", plist_new_string("(c) Old"));
  plist_dict_set_item(iptc, "City", plist_new_string("Paris"));
  made.document->setXmp(
      export_test::xmp_packet("",
                              "<dc:rights><rdf:Alt><rdf:li xml:lang=\"x-default\">(c) Old</rdf:li>"
                              "<rdf:li xml:lang=\"fr\">(c) Vieux</rdf:li></rdf:Alt></dc:rights>"));
  // The capture spans the export alone, so messages from building the source or reading the file
  // are not counted. Fetching the text also ends the capture.
  testing::internal::CaptureStderr();
  const std::filesystem::path path = write(made, "rights.tif");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  const XmpMeta xmp = toolkit_reading(path);
  ASSERT_TRUE(xmp);
  // The item is chosen by language, not by position. The record's trimmed text has replaced "(c)
  // Old", which both the dictionary and the packet gave.
  EXPECT_EQ(xmp.property_text(xmp_ns::kDc, "rights[?xml:lang=\"x-default\"]"), "(c) Ann");
  EXPECT_EQ(xmp.property_text(xmp_ns::kXmpRights, "Marked"), "True");
}

// Both date texts are emptied, which leaves the timestamp to date the picture. 1614853807 seconds
// after the start of 1970 is 10:30:07 UTC on 4 March 2021, and the expected text carries no zone
// and none of the subseconds "5" set by make(). For 0 and 1 all three properties must be missing,
// which property_text reports as nullopt.
TEST_F(MetadataMergeTest, CaptureDatesFromARealTimestampNeverFromTheDateTagMark) {
  struct Case {
    int64_t timestamp;
    std::optional<std::string> date;
  };
  const Case cases[] = {{1, std::nullopt}, {0, std::nullopt}, {1614853807, "2021-03-04T10:30:07"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.timestamp);
    MetadataJob made = make(kExportTiff);
    made.document->setXmp("");
    made.document->record.metadata.xmp_data = nullptr;
    made.document->record.metadata.iptc_data = nullptr;
    made.job->setEmbedIPTC(false);
    made.document->record.metadata.date_time_org[0] = 0;
    made.document->record.metadata.date_time[0] = 0;
    made.document->record.metadata.timestamp = c.timestamp;
    const XmpMeta xmp = toolkit_reading(write(made, std::to_string(c.timestamp) + ".tif"));
    ASSERT_TRUE(xmp);
    EXPECT_EQ(xmp.property_text(xmp_ns::kExif, "DateTimeOriginal"), c.date);
    EXPECT_EQ(xmp.property_text(xmp_ns::kExif, "DateTimeDigitized"), c.date);
    EXPECT_EQ(xmp.property_text(xmp_ns::kXmp, "CreateDate"), c.date);
  }
}

// The document's rating is expected here although IPTC is off, unlike in the platform formats,
// where the same switch keeps it out.
TEST_F(MetadataMergeTest, JpegXlWithoutSourceMetadataCarriesTheFieldDatesInItsExifBox) {
  MetadataJob made = make(kExportJxlLossy);
  // Only the pointers are cleared and both lengths keep their old values, so the null pointer
  // alone has to be enough to mean "no source metadata".
  made.document->record.metadata.xmp_data = nullptr;
  made.document->record.metadata.iptc_data = nullptr;
  made.job->setEmbedIPTC(false);
  const std::filesystem::path path = write(made, "fields.jxl");
  OR_EXIFTOOL_TAGS(tags, path);
  EXPECT_EQ(value(tags, "ExifIFD:DateTimeOriginal"), "2021:03:04 10:30:07");
  EXPECT_EQ(value(tags, "ExifIFD:SubSecTimeOriginal"), "5");
  EXPECT_TRUE(tags.count("IFD0:ModifyDate"));
  // The EXIF values live in the EXIF box only.
  EXPECT_FALSE(has_prefix(tags, "XMP-exif:"));
  EXPECT_EQ(value(tags, "XMP-xmp:Rating"), "4.000000");
}

// The whole road: the numbered pattern rendered by the fake processor goes through the job queue
// into every format, and each file carries its profile and its metadata.
TEST(MetadataThroughTheQueue, EveryFormatCarriesItsProfileAndMetadata) {
  const test_support::ScratchDir folder;
  auto services = std::make_shared<export_test::RecordingServices>();
  // `services` holds a plain pointer to this object, so it has to outlive the exports. It is
  // declared before the queue and the jobs, which are therefore destroyed first.
  XmpExportMetadata steps;
  services->metadata = &steps;
  auto queue = std::make_unique<QVJobQueue>(std::make_shared<export_test::FakeProcessor>());
  // The records point straight at these bytes without owning them, so the packet must outlive the
  // jobs; static storage takes care of that. The cast below is there because the record's pointer
  // is not const.
  static const std::string packet =
      export_test::xmp_packet("xmp:Rating=\"3\"", export_test::keywords_element({"Source"}));
  const std::pair<QVExportFileType, const char*> formats[] = {
      {kExportTiff, "tif"},     {kExportJpegFaster, "jpg"},     {kExportJpegSmaller, "jpg"},
      {kExportPng, "png"},      {kExportPhotoshopLarge, "psb"}, {kExportPhotoshop, "psd"},
      {kExportHeic, "heic"},    {kExportJpeg2000, "jp2"},       {kExportJxlLossless, "jxl"},
      {kExportJxlLossy, "jxl"},
  };
  std::vector<std::shared_ptr<QVJobQueueItem>> jobs;
  // Jobs are added in table order, so `formats[i]` describes `jobs[i]` in the checks below. The
  // two jpg entries ask for the same path, and so do the two jxl ones, so those checks use the
  // path each job reports, not the one requested here.
  for (const auto& [type, extension] : formats) {
    auto job = export_test::make_pattern_job(services, type, 24, 16,
                                             folder / ("out." + std::string(extension)));
    _QVImageInfo& r = export_test::document_of(*job).record;
    std::strcpy(r.metadata.full_make, "Maker");
    std::strcpy(r.metadata.date_time_org, "2021:03:04 10:30:07");
    r.metadata.xmp_data = reinterpret_cast<uint8_t*>(const_cast<char*>(packet.data()));
    r.metadata.xmp_data_length = static_cast<uint32_t>(packet.size());
    job->setEmbedEXIF(true);
    job->setEmbedIPTC(true);
    job->setSpotlightTagNames(std::vector<std::string>{"Red"});
    job->setEmbedSpotlightTagNamesInXMP(true);
    jobs.push_back(job);
  }
  queue->postJobsToQueue(jobs);
  // The wait ends when as many paths have been removed as jobs were posted; ASSERT keeps the
  // checks from reading files if that count is not reached.
  ASSERT_TRUE(
      export_test::pump_until([&] { return services->removedPaths().size() == jobs.size(); }));
  queue.reset();

  for (size_t i = 0; i < jobs.size(); ++i) {
    ASSERT_TRUE(jobs[i]->outputFilePath());
    const std::filesystem::path path = *jobs[i]->outputFilePath();
    SCOPED_TRACE(path.filename().string() + " " + std::to_string(i));
    OR_EXIFTOOL_TAGS(tags, path);
    // The packet's own text "3" comes through as it stands, whereas a rating changed in the
    // document reads "4.000000" in the tests above.
    EXPECT_EQ(value(tags, "XMP-xmp:Rating"), "3");
    EXPECT_EQ(value(tags, "XMP-dc:Subject"), "Source, Red");
    // Depending on the format, the date and make are in EXIF directories or in XMP properties, so
    // whichever exiftool finds first in this order is compared.
    EXPECT_EQ(first_of(tags, {"ExifIFD:DateTimeOriginal", "XMP-exif:DateTimeOriginal"}),
              "2021:03:04 10:30:07");
    EXPECT_EQ(first_of(tags, {"IFD0:Make", "XMP-tiff:Make"}), "Maker");
    // JPEG XL keeps its profile inside the codestream, out of exiftool's sight (the decoder
    // finds it: the queue's own tests).
    if (formats[i].first != kExportJxlLossy && formats[i].first != kExportJxlLossless) {
      EXPECT_TRUE(has_prefix(tags, "ICC")) << "no profile";
    }
  }
}

}  // namespace
