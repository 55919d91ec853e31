/*
 * Runs single export jobs from their settings to the finished file and checks what each leaves
 * behind. The first tests call the helpers directly: the geometry worked out from settings and
 * document, the message formatting and the gamma read from a profile. The rest share the
 * ProcessJob fixture: job_for builds a job over a pattern image, run takes it through processJob
 * and then pumps the main queue, and only after that is the status row up to date. The checks then
 * compare the row's text, the fake processor's events, the recording services and the names in the
 * scratch folder.
 */
#include "export/job_processing.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// One row of the geometry table, for a 40 x 30 document. The crop size is compared only where
// crop_active is true, so the other rows leave it at zero.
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
  // The box around 40 x 30 turned by 2 degrees is about 41.02 x 31.38. It serves the rows for 2
  // and -2 alike, since the box depends only on the size of the angle.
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
    // Two flips equal a half turn, so 90 with both becomes 90 + 180 = 270 and no flip. A single
    // flip reverses the turn's direction instead: 90 becomes 360 - 90 = 270, and an adjustment of
    // -2 becomes 2. A flip set in both settings and file cancels out.
    QVSettings settings;
    settings.setUseCustomOrientation(c.custom);
    settings.setRotationDegrees(c.rotation);
    settings.setRotationAdjustmentDegrees(c.adjustment);
    settings.setFlipHorizontal(c.flip_h);
    settings.setFlipVertical(c.flip_v);
    // A crop is cut to the oriented image: {30, 20, 20, 20} would reach 50 x 40, so on 40 x 30 it
    // keeps 10 x 10. With an output size of {0, 0} the result is still to fill the full 40 x 30,
    // hence scaling is needed there.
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

// The code takes the place of the %ld or %d in the text; a text without a placeholder comes back
// unchanged and the code is dropped.
TEST(JobProcessing, MessagesCarryTheirCode) {
  EXPECT_EQ(messageWithCode("Image rotation failed (Error %ld).", -21771),
            "Image rotation failed (Error -21771).");
  EXPECT_EQ(messageWithCode("Image buffer does not match expected size (Error %d).", -919),
            "Image buffer does not match expected size (Error -919).");
  EXPECT_EQ(messageWithCode("Export failed.", -1414), "Export failed.");
}

// Without a profile the gamma falls back to 2.2. With one, it is derived from the curve, which
// need not give the exact exponent, hence the tolerance of 0.01.
TEST(JobProcessing, OutputGammaFromTheToneCurve) {
  EXPECT_FLOAT_EQ(outputGamma(nullptr), 2.2f);
  EXPECT_NEAR(outputGamma(export_test::linear_profile("Linear").get()), 1.0f, 0.01f);
  EXPECT_NEAR(outputGamma(export_test::rgb_profile("Gamma 2.2").get()), 2.2f, 0.01f);
}

// Holds what one job needs. The folder is the test's own, so a listing of it shows just what the
// test and its jobs wrote. The jobs share the services, so counters there add up across the jobs
// of one test.
class ProcessJob : public ::testing::Test {
 protected:
  std::shared_ptr<QVJobQueueItem> job_for(QVExportFileType type, const std::string& name,
                                          int64_t width = 24, int64_t height = 16) {
    return export_test::make_pattern_job(services, type, width, height, folder / name);
  }
  // How many jobs reached the develop.
  int64_t developed() const {
    const std::vector<std::string> events = processor.events();
    return std::count(events.begin(), events.end(), "prep");
  }
  // Runs the job and pumps its status into its row.
  bool run(const std::shared_ptr<QVJobQueueItem>& job) {
    // The result is kept first, since the status texts posted by processJob reach the row only
    // when the main queue runs. Without the pump a test would read the row as it was before the
    // job.
    const bool written = processJob(processor, job);
    dispatch::MainQueue::shared().pump();
    return written;
  }

  std::shared_ptr<RecordingServices> services = std::make_shared<RecordingServices>();
  FakeProcessor processor;
  test_support::ScratchDir folder;
};

// Missing settings are found before the processor is touched, so no document is handed over and
// none has to be released.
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
  // The order matters: document, settings and profile must be in place before prep, and the image
  // is fetched after it. The closing "no document" shows that the processor lets go of the
  // document when the job ends.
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
  // One column less than the planned 24 x 16. Both depths must refuse such a buffer, and no file
  // may remain.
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

// Only a file the file system refused for want of space speaks of disk space.
TEST_F(ProcessJob, WriterFailuresAndTheirMessages) {
  struct Case {
    QVExportFileType type;
    std::string path;
    QVBitDepthType depth;
    uint64_t file_size_limit;  // 0: none
    std::string message;
  };
  // The rows fail at different points: no writer for the type, a folder that is not there, a file
  // cut off while it grows, and a writer that refuses the depth. In the third, 24 x 16 pixels of
  // three 16-bit samples are 2304 bytes before any compression, well past the 512 allowed.
  const Case cases[] = {
      {fourCharCode("PICT"), "a.pict", kBitDepth8, 0, "Image file export failed (Error -1)."},
      {kExportTiff, "missing/a.tif", kBitDepth8, 0,
       "Export failed. Check permissions and Save to Folder."},
      {kExportTiff, "a.tif", kBitDepth16, 512,
       "Image file export failed: the file is larger than the file system of the Save to Folder "
       "takes."},
      // The JPEG writer takes no 16-bit pixels: nothing to do with the disk.
      {kExportJpegFaster, "a.jpg", kBitDepth16, 0, "Image file export failed (Error -1415)."},
  };
  for (const Case& c : cases) {
    auto job = job_for(c.type, c.path);
    job->setBitDepthType(c.depth);
    {
      // The limit lives only inside this block, so it is lifted before the next row runs. An empty
      // optional leaves the row without one.
      std::optional<export_test::FileSizeLimit> limit;
      if (c.file_size_limit > 0) limit.emplace(c.file_size_limit);
      EXPECT_FALSE(run(job)) << c.path;
    }
    EXPECT_EQ(job->statusRow().statusText, c.message);
    EXPECT_TRUE(job->statusRow().statusIsError);
  }
  // Neither the claimed name nor a temporary file stays behind.
  EXPECT_TRUE(export_test::folder_names(folder.path()).empty());
  EXPECT_TRUE(services->removedJobs().empty());
}

// A format's size limit is checked on the planned size before the develop, and on the pixels
// before any file is made; the refusal names the format and the size.
TEST_F(ProcessJob, AnImageOnePixelPastItsFormatsLimitIsRefusedBeforeTheDevelop) {
  // 2 to the 30th, 1,073,741,824: the most pixels JPEG XL takes on a side and JPEG 2000 takes in
  // all. 32,768 x 32,768 would be exactly that, so the row with one more line is 32,768 pixels
  // over.
  const int64_t g = int64_t{1} << 30;
  struct Case {
    QVExportFileType type;
    int64_t width, height;
    const char* message;
  };
  const Case cases[] = {
      {kExportJpegFaster, 65501, 2,
       "Image file export failed: JPEG holds at most 65,500 pixels a side; this image is 65,501 "
       "x 2."},
      {kExportJpegSmaller, 2, 65501,
       "Image file export failed: JPEG holds at most 65,500 pixels a side; this image is 2 x "
       "65,501."},
      {kExportPng, 1000001, 2,
       "Image file export failed: PNG holds at most 1,000,000 pixels a side; this image is "
       "1,000,001 x 2."},
      {kExportHeic, 16889, 2,
       "Image file export failed: HEIC holds at most 16,888 pixels a side; this image is 16,889 "
       "x 2."},
      {kExportPhotoshop, 30001, 2,
       "Image file export failed: Photoshop (PSD) holds at most 30,000 pixels a side; this image "
       "is 30,001 x 2; Photoshop Large (PSB) holds up to 300,000 pixels a side."},
      {kExportPhotoshopLarge, 300001, 2,
       "Image file export failed: Photoshop Large (PSB) holds at most 300,000 pixels a side; "
       "this image is 300,001 x 2."},
      {kExportJpeg2000, 32768, 32769,
       "Image file export failed: JPEG 2000 holds at most 1,073,741,824 pixels; this image is "
       "32,768 x 32,769 (1,073,774,592 pixels)."},
      {kExportJxlLossless, g + 1, 2,
       "Image file export failed: JPEG XL holds at most 1,073,741,824 pixels a side; this image "
       "is 1,073,741,825 x 2."},
      {kExportTiff, 2, (int64_t{1} << 32),
       "Image file export failed: TIFF holds at most 4,294,967,295 pixels a side; this image is 2 "
       "x 4,294,967,296."},
  };
  for (const Case& c : cases) {
    // The size check comes ahead of the check for the depth: JPEG at 16 bits, which the writer
    // refuses with -1415 for a small image, must give the size message here.
    for (QVBitDepthType depth : {kBitDepth8, kBitDepth16}) {
      SCOPED_TRACE(testing::Message() << c.message << ", depth " << depth);
      auto job = job_for(c.type, "image", c.width, c.height);
      job->setBitDepthType(depth);
      EXPECT_FALSE(run(job));
      EXPECT_EQ(job->statusRow().statusText, c.message);
      EXPECT_TRUE(job->statusRow().statusIsError);
    }
  }
  EXPECT_EQ(developed(), 0);
  EXPECT_TRUE(export_test::folder_names(folder.path()).empty());
}

// The limit is the written image's: a crop brings an image within it, an output size takes it
// past it, and a document that learns its size only as it is loaded is refused at the writer.
TEST_F(ProcessJob, TheSizeLimitIsTheWrittenImages) {
  auto cropped = job_for(kExportJpegFaster, "cropped.jpg", 70000, 2);
  // From 70,000 columns the crop keeps 65,500, starting at 4,500 and ending at the right edge,
  // which is exactly the JPEG limit.
  export_test::settings_of(*cropped).setApplyCrop(true);
  export_test::settings_of(*cropped).setCropRect({4500, 0, 65500, 2});
  // Without an output size the crop would be scaled up to the full 70,000 and be refused.
  cropped->setOutputSize({65500, 2});
  ASSERT_TRUE(run(cropped)) << cropped->statusRow().statusText;
  const auto written = test_support::decode_image_file(folder / "cropped.jpg");
  ASSERT_TRUE(written);
  EXPECT_EQ(written->width, 65500);

  // The source is small and only the requested output passes the limit. The plan already knows
  // that size, so no further develop is counted.
  auto enlarged = job_for(kExportJpegFaster, "enlarged.jpg", 100, 2);
  enlarged->setOutputSize({65501, 2});
  EXPECT_FALSE(run(enlarged));
  EXPECT_EQ(enlarged->statusRow().statusText,
            "Image file export failed: JPEG holds at most 65,500 pixels a side; this image is "
            "65,501 x 2.");
  EXPECT_EQ(developed(), 1);

  auto loaded = job_for(kExportJpegFaster, "loaded.jpg", 100, 2);
  // The plan sees 100 x 2 and lets the job pass. The document grows during prep, so the develop
  // happens, raising the count to 2, and only the later check stops the job.
  processor.document_size_after_prep = QVSize{65501, 2};
  EXPECT_FALSE(run(loaded));
  EXPECT_EQ(developed(), 2);
  EXPECT_EQ(loaded->statusRow().statusText,
            "Image file export failed: JPEG holds at most 65,500 pixels a side; this image is "
            "65,501 x 2.");
  EXPECT_EQ(export_test::folder_names(folder.path()), std::vector<std::string>{"cropped.jpg"});
}

// The size planned before the develop is the size every route hands to the writer.
TEST_F(ProcessJob, ThePlannedSizeIsTheWrittenSize) {
  struct Case {
    const char* name;
    float rotation, adjustment;
    bool crop;
    QVRect crop_rect;
    QVSize output;
  };
  // The 24 x 16 image straightened by 3 degrees has a box of about 24.80 x 17.23, which gives the
  // 17 rows named below. There a crop from 2.5 with a height of 14.5 ends at exactly 17, while the
  // two rounded up to 3 and 15 would end at 18.
  const Case cases[] = {
      {"as rendered", 0, 0, false, {}, {0, 0}},
      {"quarter turn", 90, 0, false, {}, {0, 0}},
      {"straightened", 0, 3, false, {}, {0, 0}},
      {"turned and straightened", 270, -2.5f, false, {}, {0, 0}},
      {"cropped", 0, 0, true, {3.4, 2.6, 20.5, 11.5}, {0, 0}},
      {"crop past the edges", 0, 0, true, {-3.5, -2.5, 30, 40}, {0, 0}},
      // Rounded apart, y and h reach one row past the 17 rows: the planes lose that row.
      {"straightened and cropped to the top", 0, 3, true, {2.5, 2.5, 20.5, 14.5}, {0, 0}},
      {"scaled", 0, 0, false, {}, {13.5, 9.4}},
      {"straightened and scaled", 0, 3, false, {}, {11, 7}},
      {"cropped and scaled", 90, 0, true, {2.5, 1.5, 10.5, 14.5}, {13.5, 9.4}},
  };
  // A fresh name for each run, from 0.tif to 19.tif. A repeated name would get a number added, and
  // the decode would open an earlier run's file.
  int index = 0;
  for (const Case& c : cases) {
    for (QVBitDepthType depth : {kBitDepth8, kBitDepth16}) {
      SCOPED_TRACE(testing::Message() << c.name << ", depth " << depth);
      const std::string name = std::to_string(index++) + ".tif";
      auto job = job_for(kExportTiff, name);
      job->setBitDepthType(depth);
      QVSettings& settings = export_test::settings_of(*job);
      settings.setUseCustomOrientation(true);
      settings.setRotationDegrees(c.rotation);
      settings.setRotationAdjustmentDegrees(c.adjustment);
      settings.setApplyCrop(c.crop);
      settings.setCropRect(c.crop_rect);
      // A crop is written at its own size, as cut to the image, unless scaled.
      const JobGeometry unscaled = jobGeometry(settings, *job->imageDocument(), {0, 0});
      const bool crop_size = c.crop && c.output.width == 0;
      // Left at {0, 0}, a crop would be scaled to the size of the whole image, so an unscaled crop
      // has to name its own size.
      const QVSize output =
          crop_size ? QVSize{unscaled.crop.width, unscaled.crop.height} : c.output;
      job->setOutputSize(output);
      const JobGeometry geometry = jobGeometry(settings, *job->imageDocument(), output);
      EXPECT_EQ(geometry.cropActive && !geometry.scalingNeeded, crop_size);
      const ExportedSize planned = exportedSize(geometry, depth == kBitDepth16);
      ASSERT_TRUE(run(job)) << job->statusRow().statusText;
      const auto image = test_support::decode_image_file(folder / name);
      ASSERT_TRUE(image);
      EXPECT_EQ(image->width, planned.width);
      EXPECT_EQ(image->height, planned.height);
    }
  }
}

// Both photo.tif and photo_2.tif are taken, so the export goes on to photo_3.tif. The one-byte
// content shows that the existing photo.tif was not written over.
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
  // These sidecars carry their extension after the full file name, as in photo.tif.qmsf, and go
  // with the replaced original. photo.xmp, which has its extension in place of the image's, has to
  // stay.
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
  // Failing to replace the original does not fail the job: the export is complete under its
  // numbered name, and that is the file opened.
  ASSERT_TRUE(run(job));
  EXPECT_TRUE(std::filesystem::is_directory(original));
  EXPECT_TRUE(test_support::decode_image_file(folder / "photo_2.tif"));
  ASSERT_EQ(services->opened_with.size(), 1u);
  EXPECT_EQ(services->opened_with[0].first, folder / "photo_2.tif");
}

// The user keeps open the image the job was to replace: the image's file and settings stay,
// the export keeps its numbered name, opens from there, and the row says why.
TEST_F(ProcessJob, AnOriginalKeptOpenKeepsItsFileAndTheJobSaysWhereItWrote) {
  const std::filesystem::path original = folder / "photo.tif";
  test_support::write_file_bytes(original, std::vector<uint8_t>{1});
  test_support::write_file_bytes(original.string() + ".qmsf", std::vector<uint8_t>{3});
  services->replacing = RecordingServices::Replacing::KeptOpen;
  auto job = job_for(kExportTiff, "photo.tif");
  job->setShouldOverwriteOriginal(true);
  job->setOpenWithAppPath("viewer");
  ASSERT_TRUE(run(job));
  EXPECT_EQ(export_test::folder_names(folder.path()),
            (std::vector<std::string>{"photo.tif", "photo.tif.qmsf", "photo_2.tif"}));
  EXPECT_EQ(test_support::read_file_bytes(original), std::vector<uint8_t>{1});
  EXPECT_TRUE(test_support::decode_image_file(folder / "photo_2.tif"));
  ASSERT_EQ(services->opened_with.size(), 1u);
  EXPECT_EQ(services->opened_with[0].first, folder / "photo_2.tif");
  // A notice, not an error: the job succeeded, and the text only tells where the file is.
  EXPECT_TRUE(job->statusRow().isNotice);
  EXPECT_EQ(job->statusRow().statusText,
            "Saved as “photo_2.tif”: “photo.tif” was kept open.");
}

TEST_F(ProcessJob, MetadataAskedForWithoutAnExporterIsReportedAsSkipped) {
  auto job = job_for(kExportPng, "a.png");
  // The job still succeeds without the metadata, and the notice comes as the last text, after the
  // export.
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
  // One flip alone is a mirror and keeps its own step; both together would become a half turn and
  // leave no flip to do.
  export_test::settings_of(*job).setFlipHorizontal(true);
  export_test::settings_of(*job).setFlipVertical(false);
  // A quarter turn makes 24 x 16 into 16 x 24, and 8 x 12 is half of that, so the scaling step is
  // needed too.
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
  // The scaled size sends this job through the step that empties the cache; the second job, equal
  // but unscaled, must leave the count at 1.
  job->setOutputSize({12, 8});
  ASSERT_TRUE(run(job));
  EXPECT_EQ(services->cache_dumps, 1);
  auto unscaled = job_for(kExportTiff, "b.tif");
  unscaled->setBitDepthType(kBitDepth16);
  ASSERT_TRUE(run(unscaled));
  EXPECT_EQ(services->cache_dumps, 1);
}

}  // namespace
