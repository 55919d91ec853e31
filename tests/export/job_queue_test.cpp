/*
 * Drives the job queue and its worker thread through posting, pausing, cancelling, ending and
 * waiting, then sends a numbered pattern through it and checks the decoded pixels. Tests that need
 * a running job hold the processor, post, wait until a job has started and only then act on the
 * queue; holding makes it certain which job is running at that moment. Finished jobs are told by
 * the services' list of removed jobs, failed ones by the error in their status row. Both are
 * awaited while pumping the main queue.
 */
#include "export/job_queue.h"

#include <gtest/gtest.h>

#include <cmath>

#include "export/export_services.h"
#include "platform/dispatch/main_queue.h"
#include "tests/export/job_fixtures.h"
#include "tests/platform/imageio/decoded_images.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/temp_file.h"

namespace {

using export_test::FakeProcessor;
using export_test::numbered8;
using export_test::pump_until;
using export_test::RecordingServices;
using test_support::DecodedImage;

class JobQueue : public ::testing::Test {
 protected:
  std::shared_ptr<QVJobQueueItem> job(const std::string& name, QVExportFileType type = kExportTiff,
                                      int64_t width = 24, int64_t height = 16) {
    return export_test::make_pattern_job(services, type, width, height, folder / name);
  }
  bool removed(size_t count) { return services->removedPaths().size() >= count; }
  // A failed or cancelled job does not get on the list of removed ones, so tests expecting a
  // failure wait for this error instead.
  static bool failed(const std::shared_ptr<QVJobQueueItem>& job) {
    return job->statusRow().statusIsError;
  }

  std::shared_ptr<RecordingServices> services = std::make_shared<RecordingServices>();
  std::shared_ptr<FakeProcessor> processor = std::make_shared<FakeProcessor>();
  test_support::ScratchDir folder;
  // Declared last and so destroyed first: ending the queue waits for its running job, which still
  // needs the processor, the services and the folder.
  std::unique_ptr<QVJobQueue> queue = std::make_unique<QVJobQueue>(processor);
};

TEST_F(JobQueue, JobsRunInTheOrderTheyWerePosted) {
  // Keeps the first job busy while the rest are posted, singly and as a batch, so the order seen
  // is that of a filled queue.
  processor->hold();
  const auto first = job("1.tif");
  queue->postJobToQueue(first);
  ASSERT_TRUE(processor->waitUntilStarted(1));
  const std::vector<std::shared_ptr<QVJobQueueItem>> batch = {job("2.tif"), job("3.tif"),
                                                              job("4.tif")};
  queue->postJobsToQueue(batch);
  queue->postJobToQueue(job("5.tif"));
  processor->release();
  ASSERT_TRUE(pump_until([&] { return removed(5); }));
  const std::vector<std::string> done = services->removedPaths();
  for (size_t i = 0; i < done.size(); ++i) {
    EXPECT_EQ(std::filesystem::path(done[i]).filename(), std::to_string(i + 1) + ".tif");
  }
}

TEST_F(JobQueue, PauseLetsTheRunningJobFinishAndHoldsTheRest) {
  processor->hold();
  queue->postJobToQueue(job("1.tif"));
  ASSERT_TRUE(processor->waitUntilStarted(1));
  // Pausing takes effect between jobs: the held one still writes its file, and the job posted
  // during the pause waits for resume.
  queue->pause();
  queue->postJobToQueue(job("2.tif"));
  processor->release();
  ASSERT_TRUE(pump_until([&] { return removed(1); }));
  EXPECT_TRUE(std::filesystem::exists(folder / "1.tif"));
  // The worker waits: the second job does not start while paused.
  EXPECT_FALSE(processor->waitUntilStarted(2, std::chrono::seconds(1)));
  EXPECT_FALSE(std::filesystem::exists(folder / "2.tif"));
  EXPECT_GT(processor->scratch_frees, 0);
  queue->resume();
  ASSERT_TRUE(pump_until([&] { return removed(2); }));
  EXPECT_TRUE(std::filesystem::exists(folder / "2.tif"));
}

TEST_F(JobQueue, CancellingAWaitingJobLeavesTheRunningOne) {
  processor->hold();
  const auto running = job("1.tif");
  const auto waiting = job("2.tif");
  const auto last = job("3.tif");
  queue->postJobsToQueue({running, waiting, last});
  ASSERT_TRUE(processor->waitUntilStarted(1));
  queue->cancelJob(waiting);
  processor->release();
  ASSERT_TRUE(pump_until([&] { return removed(2); }));
  EXPECT_EQ(services->removedJobs(), (std::vector<std::shared_ptr<QVJobQueueItem>>{running, last}));
  EXPECT_FALSE(std::filesystem::exists(folder / "2.tif"));
}

TEST_F(JobQueue, CancellingTheRunningJobFailsItAndTheNextStartsNormally) {
  processor->hold();
  const auto running = job("1.tif");
  const auto next = job("2.tif");
  queue->postJobsToQueue({running, next});
  ASSERT_TRUE(processor->waitUntilStarted(1));
  queue->cancelJob(running);
  // The processor is still held here. That the second job starts shows that the cancel ended the
  // first by itself, and the next job must not inherit the cancel.
  ASSERT_TRUE(processor->waitUntilStarted(2));
  processor->release();
  ASSERT_TRUE(pump_until([&] { return removed(1) && failed(running); }));
  EXPECT_EQ(running->statusRow().statusText, "Processing cancelled.");
  EXPECT_EQ(services->removedJobs().front(), next);
  EXPECT_FALSE(std::filesystem::exists(folder / "1.tif"));
}

TEST_F(JobQueue, CancelAllStopsTheRunningJobAndEmptiesTheQueue) {
  processor->hold();
  const auto running = job("1.tif");
  queue->postJobsToQueue({running, job("2.tif"), job("3.tif")});
  ASSERT_TRUE(processor->waitUntilStarted(1));
  queue->cancelAllJobs();
  // No release is called: the cancel alone has to free the held job, and the jobs behind it go
  // with it.
  ASSERT_TRUE(pump_until([&] { return failed(running); }));
  EXPECT_FALSE(processor->waitUntilStarted(2, std::chrono::seconds(1)));
  EXPECT_TRUE(export_test::folder_names(folder.path()).empty());
}

TEST_F(JobQueue, CancelAllWhilePausedLeavesNothingForResume) {
  // Paused first, so neither job can start before the cancel. The emptied queue leaves resume with
  // nothing to run, which is watched for one second.
  queue->pause();
  queue->postJobsToQueue({job("1.tif"), job("2.tif")});
  queue->cancelAllJobs();
  queue->resume();
  EXPECT_FALSE(processor->waitUntilStarted(1, std::chrono::seconds(1)));
  EXPECT_TRUE(services->removedJobs().empty());
}

TEST_F(JobQueue, AFailingJobKeepsItsErrorAndTheQueueGoesOn) {
  const auto broken = job("missing/1.tif");
  const auto good = job("2.tif");
  queue->postJobsToQueue({broken, good});
  ASSERT_TRUE(pump_until([&] { return removed(1) && failed(broken); }));
  EXPECT_EQ(broken->statusRow().statusText, "Export failed. Check permissions and Save to Folder.");
  EXPECT_EQ(services->removedJobs(), std::vector<std::shared_ptr<QVJobQueueItem>>{good});
}

TEST_F(JobQueue, EndingTheQueueFinishesTheRunningJob) {
  processor->hold();
  queue->postJobsToQueue({job("1.tif"), job("2.tif")});
  ASSERT_TRUE(processor->waitUntilStarted(1));
  // The reset below blocks until the running job ends, so the release has to come from another
  // thread. The delay makes it likely that the wait has begun by then.
  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    processor->release();
  });
  queue.reset();
  releaser.join();
  const auto image = test_support::decode_image_file(folder / "1.tif");
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 24);
  EXPECT_FALSE(std::filesystem::exists(folder / "2.tif"));
}

// What quitting relies on: the jobs left are counted, and the wait ends only once the running
// job's file is whole.
TEST_F(JobQueue, CountsItsJobsAndWaitsForTheRunningOne) {
  processor->hold();
  queue->postJobsToQueue({job("1.tif"), job("2.tif")});
  ASSERT_TRUE(processor->waitUntilStarted(1));
  EXPECT_EQ(queue->jobCount(), 2u);
  // Otherwise the second job could start as soon as the first ends, and the count below would not
  // be certain.
  queue->pause();
  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    processor->release();
  });
  queue->waitForRunningJob();
  // Read before the join, so that the file is judged as it was when the wait returned. The join
  // comes before the assertion, since a failed assertion returns at once and destroying a thread
  // not joined ends the program.
  const auto image = test_support::decode_image_file(folder / "1.tif");
  releaser.join();
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 24);
  EXPECT_EQ(queue->jobCount(), 1u);
  EXPECT_FALSE(std::filesystem::exists(folder / "2.tif"));
}

// Quitting waits on the main thread, where a job replacing an open image's file does its last
// step: the wait runs that step, so the job ends and its file is in place.
TEST_F(JobQueue, WaitingOnTheMainThreadLetsTheRunningJobReplaceAFileThere) {
  dispatch::MainQueue::shared().become_main_thread();
  services->replacing = RecordingServices::Replacing::OnMainThread;
  test_support::write_file_bytes(folder / "1.tif", std::vector<uint8_t>{1});
  const auto replacing = job("1.tif");
  replacing->setShouldOverwriteOriginal(true);
  queue->postJobToQueue(replacing);
  // The test does no pumping here. The job waits for a step on the main thread while that thread
  // waits for the job, so unless the wait runs queued work both would stand still.
  queue->waitForRunningJob();
  EXPECT_EQ(queue->jobCount(), 0u);
  const auto image = test_support::decode_image_file(folder / "1.tif");
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 24);
  EXPECT_FALSE(std::filesystem::exists(folder / "1_2.tif"));
}

// ----- the numbered pattern through the queue into every format

// The oriented pattern as the user sees it: turned clockwise by quarter turns, then mirrored.
struct Oriented {
  int64_t width, height;
  int quarter_turns;
  bool mirror_h, mirror_v;
  int64_t source_width, source_height;
  // The source pixel behind oriented pixel (x, y).
  std::pair<int64_t, int64_t> source(int64_t x, int64_t y) const {
    // The mirrors were applied last, so they are undone first. In a 28 x 36 image with one turn
    // and a left-right mirror, (3, 12) becomes (24, 12), and undoing the turn gives x = 12 and y =
    // 28 - 1 - 24 = 3.
    if (mirror_h) x = width - 1 - x;
    if (mirror_v) y = height - 1 - y;
    int64_t w = width, h = height;
    for (int t = 0; t < quarter_turns; ++t) {
      // Undo one clockwise quarter turn of a (h x w) image.
      const int64_t sx = y, sy = w - 1 - x;
      x = sx;
      y = sy;
      std::swap(w, h);
    }
    return {x, y};
  }
};

struct FormatCase {
  QVExportFileType type;
  const char* extension;
  bool lossless;
  bool deep;  // takes 16-bit output
};

const FormatCase kFormats[] = {
    {kExportTiff, "tif", true, true},
    {kExportPng, "png", true, true},
    {kExportPhotoshop, "psd", true, true},
    {kExportPhotoshopLarge, "psb", true, true},
    {kExportJxlLossless, "jxl", true, true},
    {kExportJpeg2000, "jp2", true, true},
    {kExportJxlNearLossless, "jxl", false, false},
    {kExportJxlLossy, "jxl", false, false},
    {kExportJpegFaster, "jpg", false, false},
    {kExportJpegSmaller, "jpg", false, false},
    {kExportHeic, "heic", false, false},
};

std::string type_name(QVExportFileType type) {
  // The four bytes of the type, highest first. Several formats share an extension, so file names
  // and failure labels are made from the type.
  return {static_cast<char>(type >> 24), static_cast<char>(type >> 16),
          static_cast<char>(type >> 8), static_cast<char>(type)};
}

TEST_F(JobQueue, QuarterTurnsFlipsAndCropsLandInEveryFormat) {
  // A 36 x 28 image with a file rotation of 90, a settings mirror left-right and a crop of 20 x 22
  // at (3, 2) from the lower left of the 28 x 36 oriented image.
  const int64_t width = 36, height = 28;
  const Oriented oriented{28, 36, 1, true, false, width, height};
  const QVRect crop{3, 2, 20, 22};
  std::vector<std::pair<FormatCase, int>> runs;
  std::vector<std::shared_ptr<QVJobQueueItem>> jobs;
  for (const FormatCase& format : kFormats) {
    for (int bits : {8, 16}) {
      if (bits == 16 && !format.deep) continue;
      const std::string name =
          type_name(format.type) + std::to_string(bits) + "." + format.extension;
      auto j = job(name, format.type, width, height);
      export_test::document_of(*j).rotation = 90;
      QVSettings& settings = export_test::settings_of(*j);
      settings.setUseCustomOrientation(true);
      settings.setFlipHorizontal(true);
      settings.setApplyCrop(true);
      settings.setCropRect(crop);
      j->setBitDepthType(bits == 16 ? kBitDepth16 : kBitDepth8);
      j->setJpegQuality(1024);
      // Equal to the crop, so the pixels are cut but not scaled and each can be traced to one
      // source pixel.
      j->setOutputSize({crop.width, crop.height});
      jobs.push_back(j);
      runs.emplace_back(format, bits);
    }
  }
  queue->postJobsToQueue(jobs);
  ASSERT_TRUE(pump_until([&] { return removed(jobs.size()); }));

  // The crop counts from the lower edge, decoded rows from the upper one: 36 - (2 + 22) = 12.
  // Output pixel (0, 0) is thus oriented pixel (3, 12).
  const int64_t top = oriented.height - static_cast<int64_t>(crop.y + crop.height);
  const int64_t left = static_cast<int64_t>(crop.x);
  for (size_t i = 0; i < jobs.size(); ++i) {
    const auto& [format, bits] = runs[i];
    const std::string label = type_name(format.type) + " " + std::to_string(bits);
    std::string error;
    const auto image = test_support::decode_image_file(*jobs[i]->outputFilePath(), &error);
    ASSERT_TRUE(image) << label << ": " << error;
    ASSERT_EQ(image->width, 20) << label;
    ASSERT_EQ(image->height, 22) << label;
    const bool declared_colour = format.type == kExportJxlLossy;
    if (!declared_colour) {
      EXPECT_FALSE(image->icc.empty()) << label;
    }
    const int file_bits = image->bits;
    int worst = 0;
    double total = 0;
    for (int64_t y = 0; y < image->height; ++y) {
      for (int64_t x = 0; x < image->width; ++x) {
        const auto [sx, sy] = oriented.source(left + x, top + y);
        // Lossy files are judged by red and green only, the channels that carry the column and row
        // gradients.
        for (int c = 0; c < (format.lossless ? 3 : 2); ++c) {
          // 257 stretches 8 bits to 16 exactly: 255 * 257 = 65535.
          const int expected = numbered8(sx, sy, c) * (file_bits == 16 ? 257 : 1);
          const int difference = std::abs(image->sample(x, y, c) - expected);
          worst = std::max(worst, difference);
          total += difference;
        }
      }
    }
    if (format.lossless) {
      EXPECT_EQ(worst, 0) << label;
    } else {
      // Lossy files (HEIC with its halved chroma most of all) keep the gradients, 5 and 7
      // levels a pixel, to about a pixel; a wrong turn or mirror is off by tens of levels.
      EXPECT_LE(total / (image->width * image->height * 2), 6.0) << label;
      // 24 levels are about five columns of red or three rows of green.
      EXPECT_LE(worst, 24) << label;
    }
  }
}

TEST_F(JobQueue, StraightenedAndScaledPixelsFollowTheTurn) {
  // The size keeps both gradients within a byte: red reaches 4 + 5 * 47 = 239 and green 4 + 7 * 33
  // = 235.
  const int64_t width = 48, height = 34;
  const float angle = 3;
  const double a = angle * M_PI / 180;
  // The turned box in whole pixels: about 49.71 x 36.47 becomes 50 x 36. The scaling to 40 x 30
  // starts from this rounded size, so using the exact box would shift the expected values.
  const double rw = std::floor(width * std::cos(a) + height * std::sin(a) + 0.5);
  const double rh = std::floor(width * std::sin(a) + height * std::cos(a) + 0.5);
  const QVSize output{40, 30};
  std::vector<std::shared_ptr<QVJobQueueItem>> jobs;
  for (QVBitDepthType depth : {kBitDepth8, kBitDepth16}) {
    auto j = job(depth == kBitDepth16 ? "deep.tif" : "narrow.tif", kExportTiff, width, height);
    QVSettings& settings = export_test::settings_of(*j);
    settings.setUseCustomOrientation(true);
    settings.setRotationAdjustmentDegrees(angle);
    j->setBitDepthType(depth);
    j->setOutputSize(output);
    jobs.push_back(j);
  }
  queue->postJobsToQueue(jobs);
  ASSERT_TRUE(pump_until([&] { return removed(2); }));
  for (const auto& j : jobs) {
    const auto image = test_support::decode_image_file(*j->outputFilePath());
    ASSERT_TRUE(image);
    ASSERT_EQ(image->width, 40);
    ASSERT_EQ(image->height, 30);
    const double scale = image->bits == 16 ? 257 : 1;
    double worst = 0;
    // A margin of six pixels is left out, because near the edges the turned image's blank corners
    // can mix into the samples.
    for (int64_t y = 6; y < 24; ++y) {
      for (int64_t x = 6; x < 34; ++x) {
        // Back through the scale to the turned image, then through the clockwise turn about the
        // centres to the source, in pixel-edge coordinates.
        const double px = (x + 0.5) * rw / output.width - rw / 2;
        const double py = (y + 0.5) * rh / output.height - rh / 2;
        const double sx = width / 2.0 + px * std::cos(a) + py * std::sin(a);
        const double sy = height / 2.0 - px * std::sin(a) + py * std::cos(a);
        // Pixel centres lie at half coordinates, so sx = 10.5 is column 10 with red 4 + 50 = 54.
        const double red = 4 + 5 * (sx - 0.5);
        const double green = 4 + 7 * (sy - 0.5);
        worst = std::max(worst, std::abs(image->sample(x, y, 0) / scale - red));
        worst = std::max(worst, std::abs(image->sample(x, y, 1) / scale - green));
      }
    }
    // Less than half a source pixel of either gradient, so a shift by one pixel would fail.
    EXPECT_LT(worst, 2.0) << *j->outputFilePath();
  }
}

TEST_F(JobQueue, JpegTwoThousandIsTaggedWithTheProfileItsPixelsAreIn) {
  const auto j = job("a.jp2", kExportJpeg2000);
  queue->postJobToQueue(j);
  ASSERT_TRUE(pump_until([&] { return removed(1); }));
  const auto image = test_support::decode_image_file(folder / "a.jp2");
  ASSERT_TRUE(image);
  const auto srgb = icc_profile_bytes(services->srgb.get());
  EXPECT_EQ(image->icc, std::vector<uint8_t>(srgb.begin(), srgb.end()));
  EXPECT_EQ(processor->events()[2], "srgb");
}

TEST(SharedJobQueue, WithoutABatchProcessorTheApplicationEnds) {
  // The child process starts the test binary afresh instead of forking with threads that earlier
  // tests may have left.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The statement runs in the child, so installing services without a batch processor does not
  // reach the other tests.
  EXPECT_EXIT(
      {
        ExportServices::install(std::make_shared<ExportServices>());
        QVJobQueue::sharedJobQueue();
      },
      ::testing::ExitedWithCode(1),
      "Critical Failure: Could not create job queue, application will now exit.");
}

}  // namespace
