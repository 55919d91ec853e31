// Standard images whose EXIF, GPS and IPTC properties another program (exiftool) wrote: the
// document, the info command, the shot date and the export's dictionaries all see them.
#include "app/document/standard_image_metadata.h"

#include <gtest/gtest.h>
#include <plist/plist.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/base/rename_pattern.h"
#include "app/document/image_document.h"
#include "app/document/info_command.h"
#include "app/metadata/document_metadata.h"
#include "tests/app/quillmark_fixture.h"
#include "tests/platform/imageio/standard_image_files.h"
#include "tests/support/tiff_builder.h"

namespace {

namespace fs = std::filesystem;

// A ramp along x that stays within 8 bits: the last column holds 31 x 7 = 217.
test_support::SampleImage grey_image() {
  return test_support::make_sample_image(32, 20, 3, 8, false,
                                         [](uint32_t x, uint32_t, uint32_t) { return x * 7.0; });
}

// The tags a camera with a GPS unit writes, set by exiftool into `path`.
void tag_with_exiftool(const fs::path& path) {
  // A "#" after a tag name makes exiftool take the raw number, so ExposureProgram is stored as 3,
  // which the info command shows as Aperture Priority. The two Keywords arguments add up to a list
  // of two, and -overwrite_original keeps exiftool from leaving a backup beside the image. The
  // single quotes hold values with spaces together in the shell.
  const std::string command =
      "exiftool -q -overwrite_original -Make=Canon '-Model=Canon EOS 5D Mark IV' "
      "-ExposureTime=1/250 -FNumber=5.6 -ISO=400 -FocalLength=35 -ExposureCompensation=-0.7 "
      "-ExposureProgram#=3 -MeteringMode#=5 -Flash#=16 '-DateTimeOriginal=2024:05:17 14:03:21' "
      "'-CreateDate=2024:05:17 14:03:22' '-LensModel=EF24-70mm f/2.8L II USM' "
      "-EXIF:SerialNumber=012345678 -GPSLatitude=48.858222 -GPSLatitudeRef=N "
      "-GPSLongitude=2.2945 -GPSLongitudeRef=E -GPSAltitude=35 -GPSAltitudeRef=0 "
      "-IPTC:Keywords=tower -IPTC:Keywords=iron -IPTC:City=Paris '" +
      path.string() + "'";
  // A missing exiftool also gives a nonzero status. The ASSERT leaves only this helper: the test
  // is marked failed, but tagged_images goes on and returns its paths.
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// The same picture and tags in two containers, so each test that loops over the result checks the
// JPEG and the TIFF route alike.
std::vector<fs::path> tagged_images(const fs::path& folder) {
  const fs::path jpeg = folder / "tower.jpg";
  const fs::path tiff = folder / "tower.tif";
  test_support::write_jpeg(jpeg, grey_image());
  test_support::write_tiff(tiff, grey_image());
  tag_with_exiftool(jpeg);
  tag_with_exiftool(tiff);
  return {jpeg, tiff};
}

// A null dictionary, a missing key and a value that is no string all give "(none)", so a failed
// comparison prints a readable text instead of crashing. The item still belongs to the dictionary
// and is not freed here.
std::string item_text(plist_t dictionary, const char* key) {
  plist_t item = dictionary ? plist_dict_get_item(dictionary, key) : nullptr;
  if (item == nullptr || plist_get_node_type(item) != PLIST_STRING) return "(none)";
  char* text = nullptr;
  plist_get_string_val(item, &text);
  // plist_get_string_val allocates the text for its caller, so it is copied before being freed.
  std::string result = text;
  std::free(text);
  return result;
}

class StandardImageMetadataTest : public app_test::QuillmarkTest {};

TEST_F(StandardImageMetadataTest, InfoShowsExposureDateLensAndPosition) {
  for (const fs::path& path : tagged_images(root_)) {
    SCOPED_TRACE(path.filename().string());
    const app_test::RunResult info = run({"--info", path.string()});
    ASSERT_EQ(info.status, 0) << info.err;
    // A line ending in "\n" fixes the value to its last character; the others check only how it
    // begins. The position is worked out from the decimal degrees: 0.858222 x 60 = 51.49332
    // minutes, and 0.49332 x 60 = 29.60 seconds. The model is shown without "Canon", which the tag
    // does contain.
    for (const char* line : {"Original Date: ", "Make: Canon\n", "Model: EOS 5D Mark IV\n",
                             "Lens: EF24-70mm f/2.8L II USM\n", "Serial Number: 012345678\n",
                             "Shutter Speed: 1/250\n", "Aperture: f/5.6\n", "ISO Speed: 400\n",
                             "Focal Length: 35", "Exposure Program: Aperture Priority\n",
                             "Location: 48\u00B051'29.60\" N, 2\u00B017'40.20\" E\n"})
      EXPECT_NE(info.out.find(line), std::string::npos) << line << "\n" << info.out;
    // The bare "Original Date: " looked for above would also match an empty date shown as "--", so
    // that is ruled out separately.
    EXPECT_EQ(info.out.find("Original Date: --"), std::string::npos) << info.out;
  }
}

TEST_F(StandardImageMetadataTest, TheRecordHoldsTheDictionariesAndTheShotDate) {
  for (const fs::path& path : tagged_images(root_)) {
    SCOPED_TRACE(path.filename().string());
    auto document = QVImageDocument::initWithContentsOfURL(path, {});
    ASSERT_TRUE(document);
    const _QVImageInfo& info = *document->info();
    // The two dates were written one second apart, so a mix-up of original and creation date shows
    // here.
    EXPECT_STREQ(info.metadata.date_time_org, "2024:05:17 14:03:21");
    EXPECT_STREQ(info.metadata.date_time, "2024:05:17 14:03:22");
    EXPECT_EQ(info.metadata.exposure_time[0], 1u);  // 1/250 as written
    EXPECT_EQ(info.metadata.exposure_time[1], 250u);
    EXPECT_EQ(info.metadata.exposure_bias[0], -699);  // -0.7 x 1000 + 0.5, truncated toward zero
    EXPECT_EQ(info.metadata.iso_speed[0], 400u);
    // The dictionary's key drops the GPS prefix of the tag exiftool wrote, GPSLatitudeRef.
    EXPECT_EQ(item_text(info.metadata.gps_metadata_dict, "LatitudeRef"), "N");
    EXPECT_EQ(item_text(info.metadata.exif_aux_metadata_dict, "LensModel"),
              "EF24-70mm f/2.8L II USM");
    EXPECT_EQ(item_text(info.metadata.iptc_metadata_dict, "City"), "Paris");
    plist_t keywords = plist_dict_get_item(info.metadata.iptc_metadata_dict, "Keywords");
    ASSERT_NE(keywords, nullptr);
    EXPECT_EQ(plist_array_get_size(keywords), 2u);

    // The tag's text names no time zone and is read as local time, so the expected value comes
    // from mktime in the same process. Months count from 0, which makes 4 May, and tm_isdst = -1
    // lets the library decide on summer time for that day.
    std::tm shot{};
    shot.tm_year = 2024 - 1900;
    shot.tm_mon = 4;
    shot.tm_mday = 17;
    shot.tm_hour = 14;
    shot.tm_min = 3;
    shot.tm_sec = 21;
    shot.tm_isdst = -1;
    EXPECT_EQ(document->shotDate(), std::mktime(&shot));
    RenameOptions options;
    // Only the first of the four parts is filled, so the new name is the date alone, without the
    // old name "tower".
    options.parts = {"Shot Date", "", "", ""};
    options.dateFormat = 2;
    options.dateSeparator = 300;
    EXPECT_EQ(renameName(options, {"tower", document->shotDate(), 0, 0}, 1), "2024-05-17");
  }
}

// Shutter speeds as short as cameras set them are shown as written, on the command line and in
// the record the window's information reads.
TEST_F(StandardImageMetadataTest, ShortExposureTimesShowAsWritten) {
  // The fraction has to arrive with both its numbers intact. Kept in ten-thousandths of a second,
  // 1/12800 would be 0.78 and 1/32000 would be 0.31, and neither could be shown as written.
  const struct {
    test_support::URational time;
    std::string shown;
  } cases[] = {
      {{1, 8000}, "1/8000"},
      {{1, 6400}, "1/6400"},
      {{1, 12800}, "1/12800"},
      {{1, 32000}, "1/32000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    // The EXIF block is built in memory with the exposure time as the one tag set, so this test
    // does not need exiftool.
    test_support::TiffBuilder exif;
    exif.add_ifd().exif_ifd().set_rationals(TiffTag::kExposureTime, {c.time});
    test_support::JpegOptions options;
    options.exif = exif.bytes();
    const fs::path path = root_ / "short.jpg";
    test_support::write_jpeg(path, grey_image(), options);
    const app_test::RunResult info = run({"--info", path.string()});
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("Shutter Speed: " + c.shown + "\n"), std::string::npos) << info.out;
    // The same file is opened a second time as a document, since the command's output and
    // shutterSpeed are two separate ways to the text.
    auto document = QVImageDocument::initWithContentsOfURL(path, {});
    ASSERT_TRUE(document);
    EXPECT_EQ(document_metadata::shutterSpeed(*document->info()), c.shown);
  }
}

// Bytes Exiv2 refuses or cannot follow give nothing, and a record gets nothing from them.
TEST(StandardImageMetadata, UnreadableBytesGiveNothing) {
  // In turn: no bytes at all; a JPEG whose EXIF segment announces 16 bytes but ends after 10 of
  // its data bytes; a TIFF header whose first directory lies at 0x7FFFFFFF, far past the 8 bytes
  // given; and 64 equal bytes that form no image header.
  const std::vector<std::vector<uint8_t>> inputs = {
      {},
      {0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x10, 'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0},
      {'I', 'I', 42, 0, 0xFF, 0xFF, 0xFF, 0x7F},
      std::vector<uint8_t>(64, 0x5A),
  };
  for (const auto& bytes : inputs) {
    const std::optional<ImageMetadata> metadata = read_image_metadata(bytes);
    // Either outcome is accepted: no metadata at all, or metadata that leaves the record empty
    // when it is stored.
    if (!metadata) continue;
    // Starting from a zeroed record, any value or dictionary found below can only have come from
    // the store; an exposure denominator of 0 means that none was written.
    _QVImageInfo info{};
    ImageSourceProperties properties;
    store_standard_image_metadata(*metadata, properties, &info);
    EXPECT_FALSE(properties.has_tiff_dictionary);
    EXPECT_EQ(info.metadata.exposure_time[1], 0u);
    EXPECT_EQ(info.metadata.gps_metadata_dict, nullptr);
    EXPECT_EQ(info.metadata.iptc_metadata_dict, nullptr);
    EXPECT_EQ(info.metadata.exif_aux_metadata_dict, nullptr);
  }
}

}  // namespace
