#include "export/job_processing.h"

#include <gtest/gtest.h>

#include <cmath>

#include "export/writer_dispatch.h"
#include "platform/dispatch/main_queue.h"
#include "tests/export/job_fixtures.h"
#include "tests/platform/imageio/decoded_images.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/temp_file.h"

namespace {

using export_test::FakeDocument;
using export_test::FakeProcessor;
using export_test::RecordingServices;

struct GeometryCase {
  const char* name;
  bool custom;
  float rotation, adjustment;
  bool flip_h, flip_v;  // settings
  float raw_rotation;
  bool raw_flip_h, raw_flip_v;  // document
  bool crop;
  QVRect crop_rect;
  QVSize output;
  // expected
  float main, total;
  bool h, v;
  QVSize oriented;
  bool crop_active;
  double crop_w, crop_h;
  bool scaling;
};

TEST(JobGeometry, OrientationCropAndSizeTable) {
  const double c2 = std::cos(2 * M_PI / 180), s2 = std::sin(2 * M_PI / 180);
  const QVSize tilted{40 * c2 + 30 * s2, 40 * s2 + 30 * c2};
  // clang-format off
  const GeometryCase cases[] = {
      {"file rotation", false, 90, 5, true, false, 90, false, false, false, {}, {0, 0},
       90, 90, false, false, {30, 40}, false, 0, 0, false},
      {"both flips are a half turn", true, 90, 0, true, true, 0, false, false, false, {}, {0, 0},
       270, 270, false, false, {30, 40}, false, 0, 0, false},
      {"one flip mirrors the turn", true, 90, 0, true, false, 0, false, false, false, {}, {0, 0},
       270, 270, true, false, {30, 40}, false, 0, 0, false},
      {"settings rotation -1 keeps the file's", true, -1, 0, false, false, 180, false, false,
       false, {}, {0, 0}, 180, 180, false, false, {40, 30}, false, 0, 0, false},
      {"settings flip undoes the file's", true, 0, 0, false, true, 0, false, true, false, {},
       {0, 0}, 0, 0, false, false, {40, 30}, false, 0, 0, false},
      {"crop held to the image, scaled to the full size", false, 0, 0, false, false, 0, false,
       false, true, {30, 20, 20, 20}, {0, 0}, 0, 0, false, false, {40, 30}, true, 10, 10, true},
      {"crop of zero width is ignored", false, 0, 0, false, false, 0, false, false, true,
       {5, 5, 0, 10}, {0, 0}, 0, 0, false, false, {40, 30}, false, 0, 0, false},
      {"straightening turns the bounding box", true, 0, 2, false, false, 0, false, false, false,
       {}, {0, 0}, 0, 2, false, false, tilted, false, 0, 0, false},
      {"negative straightening with one flip", true, 0, -2, true, false, 0, false, false, false,
       {}, {0, 0}, 0, 2, true, false, tilted, false, 0, 0, false},
      {"an output size of its own", false, 0, 0, false, false, 0, false, false, false, {},
       {20, 15}, 0, 0, false, false, {40, 30}, false, 0, 0, true},
      {"a crop at the output size needs no scaling", false, 0, 0, false, false, 0, false, false,
       true, {2, 3, 20, 15}, {20, 15}, 0, 0, false, false, {40, 30}, true, 20, 15, false},
  };
  // clang-format on
  for (const GeometryCase& c : cases) {
    QVSettings settings;
    settings.setUseCustomOrientation(c.custom);
    settings.setRotationDegrees(c.rotation);
    settings.setRotationAdjustmentDegrees(c.adjustment);
    settings.setFlipHorizontal(c.flip_h);
    settings.setFlipVertical(c.flip_v);
    settings.setApplyCrop(c.crop);
    settings.setCropRect(c.crop_rect);
    FakeDocument document;
    document.size = {40, 30};
    document.rotation = c.raw_rotation;
    document.flip_horizontal = c.raw_flip_h;
    document.flip_vertical = c.raw_flip_v;
    const JobGeometry g = jobGeometry(settings, document, c.output);
    EXPECT_EQ(g.mainRotation, c.main) << c.name;
    EXPECT_FLOAT_EQ(g.totalRotation, c.total) << c.name;
    EXPECT_EQ(g.flipHorizontal, c.h) << c.name;
    EXPECT_EQ(g.flipVertical, c.v) << c.name;
    EXPECT_NEAR(g.oriented.width, c.oriented.width, 1e-4) << c.name;
    EXPECT_NEAR(g.oriented.height, c.oriented.height, 1e-4) << c.name;
    EXPECT_EQ(g.cropActive, c.crop_active) << c.name;
    if (c.crop_active) {
      EXPECT_EQ(g.crop.width, c.crop_w) << c.name;
      EXPECT_EQ(g.crop.height, c.crop_h) << c.name;
    }
    EXPECT_EQ(g.scalingNeeded, c.scaling) << c.name;
  }
}

TEST(JobProcessing, MessagesCarryTheirCode) {
  EXPECT_EQ(messageWithCode("Image rotation failed (Error %ld).", -21771),
            "Image rotation failed (Error -21771).");
  EXPECT_EQ(messageWithCode("Image buffer does not match expected size (Error %d).", -919),
            "Image buffer does not match expected size (Error -919).");
  EXPECT_EQ(messageWithCode("Export failed.", -1414), "Export failed.");
}

TEST(JobProcessing, OutputGammaFromTheToneCurve) {
  EXPECT_FLOAT_EQ(outputGamma(nullptr), 2.2f);
  EXPECT_NEAR(outputGamma(export_test::linear_profile("Linear").get()), 1.0f, 0.01f);
  EXPECT_NEAR(outputGamma(export_test::rgb_profile("Gamma 2.2").get()), 2.2f, 0.01f);
}

class ProcessJob : public ::testing::Test {
 protected:
  std::shared_ptr<QVJobQueueItem> job_for(QVExportFileType type, const std::string& name,
                                          int64_t width = 24, int64_t height = 16) {
    return export_test::make_pattern_job(services, type, width, height, folder / name);
  }
  // Runs the job and pumps its status into its row.
  bool run(const std::shared_ptr<QVJobQueueItem>& job) {
    const bool written = processJob(processor, job);
    dispatch::MainQueue::shared().pump();
    return written;
  }

  std::shared_ptr<RecordingServices> services = std::make_shared<RecordingServices>();
  FakeProcessor processor;
  test_support::ScratchDir folder;
};

TEST_F(ProcessJob, JobWithoutSettingsFailsAtOnce) {
  auto job = job_for(kExportTiff, "a.tif");
  job->setSettings(nullptr);
  EXPECT_FALSE(run(job));
  EXPECT_EQ(job->statusRow().statusText, "Processing job has invalid settings.");
  EXPECT_TRUE(job->statusRow().statusIsError);
  EXPECT_TRUE(processor.events().empty());
}

TEST_F(ProcessJob, StepsAndStatusOfASixteenBitJob) {
  auto job = job_for(kExportJpeg2000, "a.jp2");
  job->setBitDepthType(kBitDepth16);
  std::vector<std::string> texts;
  job->setStatusObserver([&](const JobStatusRow& row) { texts.push_back(row.statusText); });
  ASSERT_TRUE(run(job));
  EXPECT_EQ(processor.events(), (std::vector<std::string>{"document", "settings", "srgb", "prep",
                                                          "image", "no document"}));
  EXPECT_EQ(texts, std::vector<std::string>{"Exporting file..."});
  EXPECT_TRUE(std::filesystem::exists(folder / "a.jp2"));
}

TEST_F(ProcessJob, FailuresOfTheRenderingAndTheSizeCheck) {
  processor.prep_result = -5;
  auto job = job_for(kExportTiff, "a.tif");
  EXPECT_FALSE(run(job));
  EXPECT_EQ(job->statusRow().statusText, "Could not load the image.");
  EXPECT_EQ(processor.events().back(), "no document");

  processor.prep_result = 0;
  processor.render_size = QVSize{23, 16};
  for (QVBitDepthType depth : {kBitDepth8, kBitDepth16}) {
    auto other = job_for(kExportTiff, "b.tif");
    other->setBitDepthType(depth);
    EXPECT_FALSE(run(other));
    EXPECT_EQ(other->statusRow().statusText,
              "Image buffer does not match expected size (Error -919).");
  }
  EXPECT_TRUE(export_test::folder_names(folder.path()).empty());
}

TEST_F(ProcessJob, WriterFailuresAndTheirMessages) {
  struct Case {
    QVExportFileType type;
    std::string path;
    std::string message;
  };
  const Case cases[] = {
      {fourCharCode("PICT"), "a.pict", "Image file export failed (Error -1)."},
      {kExportTiff, "missing/a.tif",
       "Export failed. Check disk space, permissions and Save to Folder."},
  };
  for (const Case& c : cases) {
    auto job = job_for(c.type, c.path);
    EXPECT_FALSE(run(job)) << c.path;
    EXPECT_EQ(job->statusRow().statusText, c.message);
    EXPECT_TRUE(job->statusRow().statusIsError);
  }
  // Neither the claimed name nor a temporary file stays behind.
  EXPECT_TRUE(export_test::folder_names(folder.path()).empty());
  EXPECT_TRUE(services->removedJobs().empty());
}

TEST_F(ProcessJob, TakenNamesGetTheNextNumber) {
  test_support::write_file_bytes(folder / "photo.tif", std::vector<uint8_t>{1});
  test_support::write_file_bytes(folder / "photo_2.tif", std::vector<uint8_t>{2});
  ASSERT_TRUE(run(job_for(kExportTiff, "photo.tif")));
  EXPECT_EQ(export_test::folder_names(folder.path()),
            (std::vector<std::string>{"photo.tif", "photo_2.tif", "photo_3.tif"}));
  EXPECT_EQ(test_support::read_file_bytes(folder / "photo.tif"), std::vector<uint8_t>{1});
  EXPECT_TRUE(test_support::decode_image_file(folder / "photo_3.tif"));
}

TEST_F(ProcessJob, OverwritingTheOriginalRemovesItsSidecarsAndOpensIt) {
  const std::filesystem::path original = folder / "photo.tif";
  test_support::write_file_bytes(original, std::vector<uint8_t>{1});
  for (const char* extension : {".qmsf", ".kwsf", ".kwpre"}) {
    test_support::write_file_bytes(original.string() + extension, std::vector<uint8_t>{3});
  }
  test_support::write_file_bytes(folder / "photo.xmp", std::vector<uint8_t>{4});
  auto job = job_for(kExportTiff, "photo.tif");
  job->setShouldOverwriteOriginal(true);
  job->setOpenWithAppPath("/usr/bin/viewer");
  ASSERT_TRUE(run(job));
  EXPECT_EQ(export_test::folder_names(folder.path()),
            (std::vector<std::string>{"photo.tif", "photo.xmp"}));
  const auto image = test_support::decode_image_file(original);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 24);
  ASSERT_EQ(services->opened_with.size(), 1u);
  EXPECT_EQ(services->opened_with[0].first, original);
  EXPECT_EQ(services->opened_with[0].second, "/usr/bin/viewer");
}

TEST_F(ProcessJob, AnOriginalThatCannotBeReplacedKeepsTheNumberedFile) {
  // A folder in the original's place cannot be replaced by a file, whoever runs the test.
  const std::filesystem::path original = folder / "photo.tif";
  std::filesystem::create_directory(original);
  test_support::write_file_bytes(original / "inside", std::vector<uint8_t>{1});
  auto job = job_for(kExportTiff, "photo.tif");
  job->setShouldOverwriteOriginal(true);
  job->setOpenWithAppPath("viewer");
  ASSERT_TRUE(run(job));
  EXPECT_TRUE(std::filesystem::is_directory(original));
  EXPECT_TRUE(test_support::decode_image_file(folder / "photo_2.tif"));
  ASSERT_EQ(services->opened_with.size(), 1u);
  EXPECT_EQ(services->opened_with[0].first, folder / "photo_2.tif");
}

TEST_F(ProcessJob, MetadataAskedForWithoutAnExporterIsReportedAsSkipped) {
  auto job = job_for(kExportPng, "a.png");
  job->setEmbedEXIF(true);
  std::vector<std::string> texts;
  job->setStatusObserver([&](const JobStatusRow& row) { texts.push_back(row.statusText); });
  ASSERT_TRUE(run(job));
  EXPECT_EQ(texts, (std::vector<std::string>{"Converting to 8 bit color...", "Exporting file...",
                                             std::string(kMetadataSkippedStatus)}));
}

TEST_F(ProcessJob, StatusStepsOfTheEightBitRoute) {
  auto job = job_for(kExportTiff, "a.tif");
  export_test::settings_of(*job).setUseCustomOrientation(true);
  export_test::settings_of(*job).setRotationDegrees(90);
  export_test::settings_of(*job).setFlipHorizontal(true);
  export_test::settings_of(*job).setFlipVertical(false);
  job->setOutputSize({8, 12});
  std::vector<std::pair<std::string, double>> steps;
  job->setStatusObserver(
      [&](const JobStatusRow& row) { steps.emplace_back(row.statusText, row.progress); });
  ASSERT_TRUE(run(job));
  const std::vector<std::pair<std::string, double>> expected = {
      {"Converting to 8 bit color...", 90},
      {"Flipping image...", 91},
      {"Rotating image...", 94},
      {"Scaling image...", 96},
      {"Exporting file...", 98}};
  EXPECT_EQ(steps, expected);
}

TEST_F(ProcessJob, PlanarPathEmptiesThePreviewCache) {
  auto job = job_for(kExportTiff, "a.tif");
  job->setBitDepthType(kBitDepth16);
  job->setOutputSize({12, 8});
  ASSERT_TRUE(run(job));
  EXPECT_EQ(services->cache_dumps, 1);
  auto unscaled = job_for(kExportTiff, "b.tif");
  unscaled->setBitDepthType(kBitDepth16);
  ASSERT_TRUE(run(unscaled));
  EXPECT_EQ(services->cache_dumps, 1);
}

}  // namespace
