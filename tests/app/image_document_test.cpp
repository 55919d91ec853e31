/*
 * Exercises an image document both as an empty object and as one opened from disk. The first tests
 * set marks, cached corrections and settings on a new document and read them back through its
 * getters. The later ones build files in a temporary directory and check which of them open, and
 * that a sidecar's rating reaches the document.
 */
#include "app/image_document.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <thread>

#include "export/xmp_exporter.h"
#include "settings/qv_settings.h"
#include "tests/support/test_paths.h"

namespace {

namespace fs = std::filesystem;

// Each test gets an empty directory named after the process id, so test processes running at once
// do not share files. The data home is pointed inside it and is removed with it.
class ImageDocumentTest : public ::testing::Test {
 protected:
  // Runs once, before the first test of the suite, not before each test.
  static void SetUpTestSuite() { QVXMPExporter::initializeXMP_SDK(); }
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("image_document_" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_);
    ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", test_support::process_config_dir().c_str(), 1);
  }
  // remove_all() deletes a symbolic link itself and not its target, so a linked sample survives.
  void TearDown() override { fs::remove_all(root_); }
  fs::path root_;
};

// The stream is a temporary, closed at the end of the statement, so the file is complete when this
// returns.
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
  // Setting a mark to the value it already has does not count as an edit.
  doc.setLabelValue(0);
  doc.setHasCheckMark(false);
  EXPECT_FALSE(doc.isDocumentEdited());
  // A negative rating still marks the document as edited, yet reads as 0, which equals the
  // original rating and so is no change of stars.
  doc.setStarRating(-5);
  EXPECT_TRUE(doc.isDocumentEdited());
  EXPECT_EQ(doc.starRating(), 0);
  EXPECT_FALSE(doc.starRatingChanged());
  doc.setStarRating(2);
  EXPECT_EQ(doc.starRating(), 2);
  EXPECT_TRUE(doc.starRatingChanged());
  QVImageDocument later;
  EXPECT_GT(later.imageOrderNumber(), doc.imageOrderNumber());
}

// Both corrections are stored for demosaic type 3; asking for type 2 gives 0 and not the value of
// another method.
TEST_F(ImageDocumentTest, ChromaticAberrationCacheAnswersOnlyItsMethod) {
  QVImageDocument doc;
  EXPECT_EQ(doc.autoTCARedForDemosaicType(-999), 0);
  doc.setAutoTCARed(0.5, 3);
  doc.setAutoTCABlue(-0.25, 3);
  EXPECT_EQ(doc.autoTCARedForDemosaicType(3), 0.5);
  EXPECT_EQ(doc.autoTCABlueForDemosaicType(3), -0.25);
  EXPECT_EQ(doc.autoTCARedForDemosaicType(2), 0);
}

TEST_F(ImageDocumentTest, CustomOrientationComesFromTheSettings) {
  QVImageDocument doc;
  auto settings = std::make_shared<QVSettings>();
  settings->setRotationAdjustmentDegrees(10);
  settings->setFlipVertical(true);
  doc.setCurrentImageSettings(settings, kSettingsCustom);
  EXPECT_EQ(doc.rotationAdjustmentDegrees(), 0);  // not counted without a custom orientation
  EXPECT_FALSE(doc.flipVertical());
  // The document shares this settings object, so changes made after it was handed over show
  // through the getters at once.
  settings->setUseCustomOrientation(true);
  // A rotation of -1 reads as 0, while the adjustment and the flip still apply.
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
  // The codes mean a clockwise rotation followed by the flip. For code 5, 270 degrees takes (x, y)
  // to (y, -x) and the vertical flip gives (y, x), a transpose. Codes outside 1 to 8 give the
  // default orientation.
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

TEST_F(ImageDocumentTest, UnreadableAndStandardFilesDoNotOpen) {
  // The space after \xE0 ends the hex escape, which would otherwise take in any hex digits that
  // follow.
  std::ofstream(root_ / "photo.jpg") << "\xFF\xD8\xFF\xE0 not much of a JPEG";
  std::ofstream(root_ / "empty.cr2");
  for (const char* name : {"photo.jpg", "empty.cr2", "missing.dng", "pack.EIP"})
    EXPECT_FALSE(QVImageDocument::initWithContentsOfURL(root_ / name, {})) << name;
}

TEST_F(ImageDocumentTest, RealDngOpensWithItsCameraAndSidecarRating) {
  OR_REQUIRE_SAMPLE(sample, "colorchart.dng");
  // The link lets the sidecar sit beside it under the same stem, without writing next to the
  // sample. The document has to keep the link's path, as the fileURL() check shows.
  fs::path link = root_ / "chart.dng";
  fs::create_symlink(sample, link);
  write_sidecar(root_ / "chart.xmp", 4);
  auto doc = QVImageDocument::initWithContentsOfURL(link, {});
  ASSERT_TRUE(doc);
  EXPECT_FALSE(doc->getCameraMakeString().empty());
  EXPECT_NE(doc->getCameraModelString().find(" (DNG-RAW)"), std::string::npos);
  EXPECT_GT(doc->imageSize().width, 0);
  EXPECT_GT(doc->imageSize().height, 0);
  EXPECT_EQ(doc->originalStarRating(), 4);
  EXPECT_EQ(doc->starRating(), 4);
  EXPECT_EQ(doc->fileURL(), link);
  EXPECT_TRUE(doc->isRAW());
}

}  // namespace
