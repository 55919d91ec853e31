/*
 * Opens raw, TIFF, JPEG, PNG, HEIF and damaged files as image documents and checks what each one
 * then reports: marks, orientation, trims, thumbnails and the image record. Inputs are mostly made
 * on the spot in a scratch folder, with a few tests needing a sample from disk. Read options go in
 * when a document is opened, either set by hand or read from preferences. Later loads hand their
 * results back through setInfo, and the last tests fix what that may replace and what it must
 * leave alone.
 */
#include "app/document/image_document.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <thread>

#include "app/launch/app_startup.h"
#include "export/xmp_exporter.h"
#include "platform/foundation/user_defaults.h"
#include "settings/qv_settings.h"
#include "tests/platform/imageio/standard_image_files.h"
#include "tests/support/fax_g4_page.h"
#include "tests/support/synthetic_dng.h"
#include "tests/support/temp_file.h"
#include "tests/support/test_paths.h"

namespace {

namespace fs = std::filesystem;

class ImageDocumentTest : public ::testing::Test {
 protected:
  // The XMP library has to be initialised before a document reads a sidecar; once for the suite is
  // enough.
  static void SetUpTestSuite() { QVXMPExporter::initializeXMP_SDK(); }
  void SetUp() override {
    // A folder per process, emptied before and after each test, so files of the same name from
    // different tests do not meet.
    root_ = fs::temp_directory_path() / ("image_document_" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_);
    ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", test_support::process_config_dir().c_str(), 1);
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path root_;
};

// Writes a small XMP packet holding nothing but a rating. The stream is a temporary that closes at
// the end of the statement, so the file is complete when the function returns.
void write_sidecar(const fs::path& path, int rating) {
  std::ofstream(path)
      << "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
         "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
         "<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" "
         "xmp:Rating=\""
      << rating << "\"/></rdf:RDF></x:xmpmeta>";
}

TEST_F(ImageDocumentTest, NewDocumentMarksAndRating) {
  QVImageDocument doc;
  EXPECT_EQ(doc.currentSettingsType(), kSettingsCameraDefault);
  EXPECT_EQ(doc.starRating(), 0);
  EXPECT_FALSE(doc.starRatingChanged());
  EXPECT_EQ(doc.labelValue(), 0);
  EXPECT_FALSE(doc.hasCheckMark());
  // Setting a mark to the value it already has must leave the document unedited.
  doc.setLabelValue(0);
  doc.setHasCheckMark(false);
  EXPECT_FALSE(doc.isDocumentEdited());
  // A negative rating still marks the document as edited, but it reads back as 0 and does not
  // count as a changed rating. The 2 set afterwards does both.
  doc.setStarRating(-5);
  EXPECT_TRUE(doc.isDocumentEdited());
  EXPECT_EQ(doc.starRating(), 0);
  EXPECT_FALSE(doc.starRatingChanged());
  doc.setStarRating(2);
  EXPECT_EQ(doc.starRating(), 2);
  EXPECT_TRUE(doc.starRatingChanged());
  // Order numbers grow with creation, so a document made later sorts after an earlier one.
  QVImageDocument later;
  EXPECT_GT(later.imageOrderNumber(), doc.imageOrderNumber());
}

TEST_F(ImageDocumentTest, ChromaticAberrationCacheAnswersOnlyItsMethod) {
  QVImageDocument doc;
  // A new document has no cached correction and answers 0, even for a demosaic type no method
  // would use.
  EXPECT_EQ(doc.autoTCARedForDemosaicType(-999), 0);
  doc.setAutoTCARed(0.5, 3);
  doc.setAutoTCABlue(-0.25, 3);
  EXPECT_EQ(doc.autoTCARedForDemosaicType(3), 0.5);
  EXPECT_EQ(doc.autoTCABlueForDemosaicType(3), -0.25);
  // The values were stored for type 3, so type 2 gets 0 and not a correction measured with another
  // method.
  EXPECT_EQ(doc.autoTCARedForDemosaicType(2), 0);
}

// The document keeps the settings object itself, so the edits made below after it was set show in
// the document's answers without setting it again.
TEST_F(ImageDocumentTest, CustomOrientationComesFromTheSettings) {
  QVImageDocument doc;
  auto settings = std::make_shared<QVSettings>();
  settings->setRotationAdjustmentDegrees(10);
  settings->setFlipVertical(true);
  doc.setCurrentImageSettings(settings, kSettingsCustom);
  EXPECT_EQ(doc.rotationAdjustmentDegrees(), 0);  // not counted without a custom orientation
  EXPECT_FALSE(doc.flipVertical());
  settings->setUseCustomOrientation(true);
  // A rotation of -1 reads as 0 degrees, while the fine adjustment of 10 and the flip now count.
  // Before the custom orientation was switched on, neither did.
  settings->setRotationDegrees(-1);
  EXPECT_EQ(doc.rotationDegrees(), 0);
  EXPECT_EQ(doc.rotationAdjustmentDegrees(), 10);
  EXPECT_TRUE(doc.flipVertical());
  settings->setRotationDegrees(90);
  settings->setRotationAdjustmentDegrees(0);
  EXPECT_EQ(doc.rotationDegrees(), 90);
  EXPECT_EQ(doc.currentSettingsType(), kSettingsCustom);
  EXPECT_EQ(doc.customSettings(), settings);
}

TEST(ImageDocumentOrientation, ExifCodes) {
  using O = QVImageDocument::Orientation;
  // Each entry pairs an EXIF code with degrees, horizontal flip and vertical flip. The mirrored
  // quarter turns, 5 and 7, are expressed as a turn with a vertical flip. Codes 0 and 9 lie
  // outside the standard's 1 to 8 and give the default, with no turn or flip.
  const std::pair<uint16_t, O> cases[] = {{1, {0, false, false}},
                                          {2, {0, true, false}},
                                          {3, {180, false, false}},
                                          {4, {0, false, true}},
                                          {5, {270, false, true}},
                                          {6, {90, false, false}},
                                          {7, {90, false, true}},
                                          {8, {270, false, false}},
                                          {0, {}},
                                          {9, {}}};
  for (const auto& [code, expected] : cases)
    EXPECT_EQ(QVImageDocument::orientationForCode(code), expected) << code;
}

// A document nobody looks at makes no load-time thumbnail; the embedded preview's bytes are
// released either way.
TEST_F(ImageDocumentTest, TheLoadTimeThumbnailIsMadeOnlyWhenAsked) {
  OR_REQUIRE_SAMPLE(path, "camera/canon_eos6d_lossy_linear.dng");
  for (const bool asked : {true, false}) {
    ImageReadOptions options;
    options.loadTimeThumbnail = asked;
    const auto document = QVImageDocument::initWithContentsOfURL(path, options);
    ASSERT_TRUE(document);
    // The thumbnail's presence must match the option in both directions, so the loop covers a
    // document that asked and one that did not.
    EXPECT_EQ(document->thumbImage() != nullptr, asked);
    EXPECT_EQ(document->info()->thumbnail.thumb_data, nullptr) << asked;
  }
}

// An export's document keeps the bytes its open read for one load, exactly the file's; an
// interactive one keeps none.
TEST_F(ImageDocumentTest, TheRawFilesBytesAreKeptForOneLoadOnlyWhenAsked) {
  // A uniform grey picture, 64 by 48 with three samples per pixel at 128 of 255, is enough to make
  // a DNG that opens.
  test_support::RgbImage chart{64, 48, 255, std::vector<uint16_t>(64 * 48 * 3, 128)};
  test_support::TempFile file(test_support::write_synthetic_dng(chart, {}), ".dng");
  const std::vector<uint8_t> content = test_support::read_file_bytes(file.path());
  for (const bool asked : {true, false}) {
    ImageReadOptions options;
    options.keepRawFileForLoad = asked;
    const auto document = QVImageDocument::initWithContentsOfURL(file.path(), options);
    ASSERT_TRUE(document);
    // Taking the bytes hands them over and leaves the document without them, which is why the
    // second call below gives null even when they were asked for.
    const std::shared_ptr<const FileBytes> kept = document->takeRawFile();
    ASSERT_EQ(kept != nullptr, asked);
    if (kept) {
      // Comparing with both end positions also fails when the lengths differ, so a shortened
      // buffer cannot pass.
      EXPECT_TRUE(std::equal(content.begin(), content.end(), kept->bytes().begin(),
                             kept->bytes().end()));
    }
    EXPECT_EQ(document->takeRawFile(), nullptr) << asked;
  }
}

TEST_F(ImageDocumentTest, UnreadableAndStandardFilesDoNotOpen) {
  // The first bytes are those of a JPEG, but no picture follows, so a check of the signature alone
  // would accept it.
  std::ofstream(root_ / "photo.jpg") << "\xFF\xD8\xFF\xE0 not much of a JPEG";
  std::ofstream(root_ / "empty.cr2");
  // The last two names are never created, so they stand for absent files, one with a raw's
  // extension and one with a package's.
  for (const char* name : {"photo.jpg", "empty.cr2", "missing.dng", "pack.EIP"})
    EXPECT_FALSE(QVImageDocument::initWithContentsOfURL(root_ / name, {})) << name;
}

// A TIFF opens as a standard image; the same bytes under a raw's name are a raw the decoder
// rejects, and never show as a picture.
TEST_F(ImageDocumentTest, ARawTheDecoderRejectsIsNotReadAsAStandardImage) {
  const test_support::SampleImage grey = test_support::make_sample_image(
      16, 8, 3, 8, false, [](uint32_t x, uint32_t, uint32_t) { return 10.0 * x; });
  test_support::write_tiff(root_ / "scan.tif", grey);
  // Copying keeps the bytes identical, so the extension alone decides between the two outcomes
  // below.
  fs::copy_file(root_ / "scan.tif", root_ / "frame.KDC");
  EXPECT_TRUE(QVImageDocument::initWithContentsOfURL(root_ / "scan.tif", {}));
  EXPECT_FALSE(QVImageDocument::initWithContentsOfURL(root_ / "frame.KDC", {}));
}

// A standard image saved under a camera raw's name, in which the raw decoder finds no raw, opens
// as the image its bytes are; so does one under a package's name, which is no zip archive.
TEST_F(ImageDocumentTest, AStandardImageUnderARawsNameOpensAsItsImage) {
  const test_support::SampleImage picture = test_support::make_sample_image(
      24, 16, 3, 8, false, [](uint32_t x, uint32_t y, uint32_t c) { return 8.0 * x + y + c; });
  test_support::write_jpeg(root_ / "export.nef", picture);
  test_support::write_png(root_ / "render.ARW", picture);
  // A fax page in a TIFF that names a camera maker: neither the maker tag nor the raw extension
  // may turn it into a raw.
  test_support::write_file_bytes(root_ / "scan.kdc",
                                 test_support::fax_document_tiff({.make = "Kodak"}));
  test_support::write_jpeg(root_ / "export.eip", picture);
  test_support::write_png(root_ / "render.EIP", picture);
  // The list covers more than one image format under a package's name, since the content and not
  // the extension has to choose the reader.
  test_support::write_heif(root_ / "phone.eip", {picture});
  test_support::write_file_bytes(root_ / "scan.eip",
                                 test_support::fax_document_tiff({.make = "Kodak"}));
  const struct {
    const char* name;
    uint32_t width, height;
  } cases[] = {
      {"export.nef", 24, 16},
      {"render.ARW", 24, 16},
      {"scan.kdc", test_support::kFaxPageWidth, test_support::kFaxPageHeight},
      {"export.eip", 24, 16},
      {"render.EIP", 24, 16},
      {"phone.eip", 24, 16},
      {"scan.eip", test_support::kFaxPageWidth, test_support::kFaxPageHeight},
  };
  for (const auto& c : cases) {
    const auto document = QVImageDocument::initWithContentsOfURL(root_ / c.name, {});
    EXPECT_TRUE(document) << c.name;
    // A failed opening is recorded and skipped, so the remaining names are still tried and the
    // null document is not read.
    if (!document) continue;
    EXPECT_TRUE(document->info()->is_standard_image) << c.name;
    // The size must be that of the picture written, 24 by 16 or the fax page, which shows that the
    // image itself was read.
    EXPECT_EQ(document->info()->geometry.width, static_cast<int32_t>(c.width)) << c.name;
    EXPECT_EQ(document->info()->geometry.height, static_cast<int32_t>(c.height)) << c.name;
  }
}

// A document opened by a relative path keeps the absolute one, which stays right after the
// working folder changes.
TEST_F(ImageDocumentTest, ARelativePathIsKeptAbsolute) {
  test_support::write_tiff(root_ / "scan.tif",
                           test_support::make_sample_image(
                               4, 4, 3, 8, false, [](uint32_t, uint32_t, uint32_t) { return 1.0; }));
  const fs::path before = fs::current_path();
  fs::current_path(root_);
  auto doc = QVImageDocument::initWithContentsOfURL("scan.tif", {});
  // The working folder belongs to the whole process, so it is put back before the assertion below
  // can leave the test.
  fs::current_path(before);
  ASSERT_TRUE(doc);
  // Compared after the folder was restored, when the relative name alone would no longer lead to
  // the file.
  EXPECT_EQ(doc->fileURL(), root_ / "scan.tif");
}

TEST_F(ImageDocumentTest, RealDngOpensWithItsCameraAndSidecarRating) {
  OR_REQUIRE_SAMPLE(sample, "colorchart.dng");
  // The link gives the image a place where a sidecar can be written beside it without touching the
  // sample's own folder.
  fs::path link = root_ / "chart.dng";
  fs::create_symlink(sample, link);
  write_sidecar(root_ / "chart.xmp", 4);
  auto doc = QVImageDocument::initWithContentsOfURL(link, {});
  ASSERT_TRUE(doc);
  EXPECT_FALSE(doc->getCameraMakeString().empty());
  // The opened model name carries this suffix for a DNG, so code that compares model names has to
  // allow for it.
  EXPECT_NE(doc->getCameraModelString().find(" (DNG-RAW)"), std::string::npos);
  EXPECT_GT(doc->imageSize().width, 0);
  EXPECT_GT(doc->imageSize().height, 0);
  EXPECT_EQ(doc->originalStarRating(), 4);
  EXPECT_EQ(doc->starRating(), 4);
  // The document keeps the path it was opened by and does not resolve the link. The rating of 4
  // comes from the sidecar beside the link.
  EXPECT_EQ(doc->fileURL(), link);
  EXPECT_TRUE(doc->isRAW());
}

TEST_F(ImageDocumentTest, ReadOptionsComeFromThePreferences) {
  foundation::UserDefaults defaults(root_ / "prefs.plist");
  // Startup registers the default values that the first set of options relies on; without it there
  // would be no registered values to read.
  runApplicationStartup(defaults, root_ / "support");
  ImageReadOptions options = imageReadOptionsFromDefaults(defaults);
  // Registered: both on; the raw size is not registered and reads as 0.
  EXPECT_TRUE(options.combinePixelShift);
  EXPECT_TRUE(options.teleconverterCrop);
  EXPECT_FALSE(options.loadRawImagesOnly);
  EXPECT_EQ(options.rawImageSizeOption, 0);
  defaults.set("CombinePixelShiftImagesPentaxSony", false);
  defaults.set("ApplyFujifilmDigitalTeleconverterCrop", false);
  defaults.set("LoadRawImagesOnly", true);
  defaults.set("RawImageSizeOption", 20);
  defaults.set("RawImageSizeLeftTrim", 5);
  defaults.set("RawImageSizeRightTrim", 6);
  defaults.set("RawImageSizeTopTrim", 7);
  // This is 1,099,511,627,776, far above the 2,147,483,647 a 32-bit trim can hold. Cutting off its
  // upper bits would give 0, a plausible trim, so the value is held at the largest one instead.
  defaults.set("RawImageSizeBottomTrim", int64_t{1} << 40);
  options = imageReadOptionsFromDefaults(defaults);
  EXPECT_FALSE(options.combinePixelShift);
  EXPECT_FALSE(options.teleconverterCrop);
  EXPECT_TRUE(options.loadRawImagesOnly);
  EXPECT_EQ(options.rawImageSizeOption, 20);
  EXPECT_EQ(options.left, 5);
  EXPECT_EQ(options.right, 6);
  EXPECT_EQ(options.top, 7);
  EXPECT_EQ(options.bottom, INT32_MAX);  // held, not wrapped
}

TEST_F(ImageDocumentTest, RawSizePreferencesAndPixelShiftReachTheRecord) {
  // A 200 x 160 grey chart: user trims may reach 36 and 16 pixels; a DNG's Bayer mosaic keeps
  // its whole default crop, so trims floor at 0.
  test_support::RgbImage chart{200, 160, 255, std::vector<uint16_t>(200 * 160 * 3, 128)};
  test_support::TempFile file(test_support::write_synthetic_dng(chart, {}), ".dng");
  struct Case {
    int64_t option;
    std::array<int32_t, 4> trims;  // left, right, top, bottom
  };
  // 107 is a 1:1 crop of the whole 200 x 160 area, before the trims are floored.
  const Case cases[] = {
      {0, {0, 0, 0, 0}}, {10, {0, 0, 0, 0}}, {20, {5, 6, 7, 8}}, {107, {20, 20, 0, 0}}};
  for (const Case& c : cases) {
    // Each option has its own preferences file, so nothing stored for one case can be read in the
    // next.
    foundation::UserDefaults defaults(root_ / ("prefs" + std::to_string(c.option) + ".plist"));
    defaults.set("RawImageSizeOption", c.option);
    defaults.set("RawImageSizeLeftTrim", 5);
    defaults.set("RawImageSizeRightTrim", 6);
    defaults.set("RawImageSizeTopTrim", 7);
    defaults.set("RawImageSizeBottomTrim", 8);
    // On for option 20 only, so the record is checked with the flag both set and unset.
    defaults.set("CombinePixelShiftImagesPentaxSony", c.option == 20);
    auto doc =
        QVImageDocument::initWithContentsOfURL(file.path(), imageReadOptionsFromDefaults(defaults));
    ASSERT_TRUE(doc) << c.option;
    const _QVImageInfo& info = *doc->info();
    EXPECT_EQ((std::array{info.geometry.left_trim, info.geometry.right_trim, info.geometry.top_trim,
                          info.geometry.bottom_trim}),
              c.trims)
        << c.option;
    // The final width is what the side trims leave. Option 20 gives 200 - 5 - 6 = 189. Option 107
    // gives 200 - 20 - 20 = 160, a square with the height of 160. Options 0 and 10 leave 200,
    // although the same trims are stored.
    EXPECT_EQ(info.geometry.final_image_width, 200 - c.trims[0] - c.trims[1]) << c.option;
    EXPECT_EQ(info.do_combine_pixel_shift, c.option == 20) << c.option;
  }
}

// The processor's finished load hands back its record: the document keeps the levels the load
// found and its own cancel request, and its heap members stay owned once (the sanitizers see a
// double free or a leak).
TEST_F(ImageDocumentTest, AFinishedLoadsLevelsReplaceTheDocumentsKeepingItsCancel) {
  test_support::RgbImage chart{64, 48, 255, std::vector<uint16_t>(64 * 48 * 3, 128)};
  test_support::TempFile file(test_support::write_synthetic_dng(chart, {}), ".dng");
  auto doc = QVImageDocument::initWithContentsOfURL(file.path(), {});
  ASSERT_TRUE(doc);
  // The copy stands for the record a processor worked on. It is taken before the cancel request,
  // so its flag and the document's can be set to opposite values.
  _QVImageInfo loaded = *doc->info();
  loaded.levels.final_black = doc->info()->levels.final_black + 17;
  clear_cancel_loading(&loaded);
  // The document is cancelled while the load's record is not. After setInfo the levels are the
  // load's, 17 higher, and the cancel is still the document's.
  doc->cancelLoading();
  doc->setInfo(loaded);
  EXPECT_EQ(doc->info()->levels.final_black, loaded.levels.final_black);
  EXPECT_TRUE(loading_cancelled(const_cast<_QVImageInfo*>(doc->info())));
  doc->clearCancelLoading();
  // The reverse case: the load's record carries a cancel and the document does not, so a stale
  // request must not come back with the load.
  request_cancel_loading(&loaded);
  doc->setInfo(loaded);
  EXPECT_FALSE(loading_cancelled(const_cast<_QVImageInfo*>(doc->info())));
}

// The preview thread's load replaces the record while the window reads it: a record handed out
// before keeps every field as it was, the next reader gets the load's whole, and a load that
// found nothing new makes no new record.
TEST_F(ImageDocumentTest, ALoadReplacesTheRecordWholeAndLeavesOneHandedOutAsItWas) {
  test_support::RgbImage chart{64, 48, 255, std::vector<uint16_t>(64 * 48 * 3, 128)};
  test_support::TempFile file(test_support::write_synthetic_dng(chart, {}), ".dng");
  auto doc = QVImageDocument::initWithContentsOfURL(file.path(), {});
  ASSERT_TRUE(doc);
  // A plain pointer, as a reader would hold it. Reading it after setInfo works only because the
  // document keeps a replaced record alive and unchanged.
  const _QVImageInfo* before = doc->info();
  const LevelFields opened = before->levels;
  _QVImageInfo loaded = *before;
  // Two fields are changed so that a record updated only in part would be noticed, in the old
  // record as well as in the new one.
  loaded.levels.final_black = opened.final_black + 17;
  loaded.levels.final_maximum = opened.final_maximum - 100;
  doc->setInfo(loaded);
  EXPECT_EQ(before->levels.final_black, opened.final_black);
  EXPECT_EQ(before->levels.final_maximum, opened.final_maximum);
  const _QVImageInfo* after = doc->info();
  EXPECT_EQ(after->levels.final_black, loaded.levels.final_black);
  EXPECT_EQ(after->levels.final_maximum, loaded.levels.final_maximum);
  doc->setInfo(loaded);
  // The same pointer, not merely equal values: repeating a load's result must not pile up records
  // that are then kept for earlier readers.
  EXPECT_EQ(doc->info(), after);
}

}  // namespace
