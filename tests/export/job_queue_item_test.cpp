/*
 * Checks one queue item by itself: how it is made, what its fields start with, who holds its
 * profile and how its status travels. Creation from a file goes through the services, which decide
 * whether it opens, and yields null when there is no document to work on. Status calls may come
 * from a worker thread; they are queued, and the row with its observer changes only when the main
 * queue is pumped, so each status test posts, pumps and then looks.
 */
#include "export/job_queue_item.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/dispatch/main_queue.h"
#include "tests/export/export_fixtures.h"

namespace {

using export_test::FakeServices;

TEST(JobQueueItem, AJobForAFileThatDoesNotOpenIsNull) {
  auto services = std::make_shared<FakeServices>();
  EXPECT_EQ(QVJobQueueItem::initWithFile("/photos/notes.txt", services), nullptr);
  EXPECT_NE(QVJobQueueItem::initWithFile("/photos/shot.raw", services), nullptr);
  EXPECT_EQ(services->opened.size(), 2u);
  EXPECT_EQ(QVJobQueueItem::initWithImageDocument(nullptr, services), nullptr);
}

TEST(JobQueueItem, FieldsStartAtTheirCreationValues) {
  auto job = QVJobQueueItem::initWithFile("/photos/shot.raw", std::make_shared<FakeServices>());
  ASSERT_NE(job, nullptr);
  EXPECT_EQ(job->fileType(), 0u);
  EXPECT_EQ(job->jpegQuality(), 0);
  EXPECT_EQ(job->bitDepthType(), 0);
  EXPECT_FALSE(job->embedEXIF());
  EXPECT_EQ(job->outputSize(), (QVSize{0, 0}));
  EXPECT_EQ(job->outputProfile(), nullptr);
  // The tag names start as absent, which is not the same as an empty list.
  EXPECT_FALSE(job->spotlightTagNames().has_value());
  EXPECT_TRUE(job->imageProcessingNeeded());
  EXPECT_EQ(job->nameText(), "");
  job->setJobName("shot.raw");
  EXPECT_EQ(job->nameText(), "shot.raw");
}

TEST(JobQueueItem, LossyJpegXlJobsReportTheDisplayP3Profile) {
  auto services = std::make_shared<FakeServices>();
  auto job = QVJobQueueItem::initWithImageDocument(std::make_shared<export_test::FakeDocument>(),
                                                   services);
  const auto adobe = export_test::rgb_profile("Adobe RGB");
  job->setOutputProfile(adobe.get());
  // For this type the job answers with the services' Display P3 whatever profile was set. The set
  // profile is only hidden, not lost: it comes back once the type is TIFF again.
  job->setFileType(kExportJxlLossy);
  EXPECT_EQ(job->outputProfile(), services->display_p3.get());
  job->setFileType(kExportTiff);
  EXPECT_EQ(job->outputProfile(), adobe.get());
  job->setOutputProfile(nullptr);
  EXPECT_EQ(job->outputProfile(), nullptr);
}

TEST(JobQueueItem, TheJobHoldsItsOwnReferenceToTheProfile) {
  auto job = export_test::make_job(kExportTiff);
  IccProfileHandle profile = export_test::rgb_profile("Held");
  // Copied out while the test still holds the profile, because the bytes belong to it. After the
  // reset only the job's own reference can keep them readable.
  const std::vector<uint8_t> bytes(icc_profile_bytes(profile.get()).begin(),
                                   icc_profile_bytes(profile.get()).end());
  job->setOutputProfile(profile.get());
  profile.reset();
  const auto held = icc_profile_bytes(job->outputProfile());
  EXPECT_EQ(std::vector<uint8_t>(held.begin(), held.end()), bytes);
}

TEST(JobQueueItem, CameraQuestionsGoToTheDocument) {
  auto job = export_test::make_job(kExportTiff);
  EXPECT_EQ(job->getCameraMakeString(), "Make");
  EXPECT_EQ(job->getCameraModelForSettingsString(), "ModelForSettings");
  EXPECT_EQ(job->getCameraModelString(), "Model");
  EXPECT_EQ(job->isoSpeed(), 200);
}

class JobStatus : public ::testing::Test {
 protected:
  // Status calls come from the worker; the row changes only when the main queue runs.
  void post_from_worker(std::optional<std::string> text, double progress, bool error) {
    // Joining before returning keeps the captured references valid and makes sure the status is
    // queued before the test pumps.
    std::thread worker([&] { job->setStatus(std::move(text), progress, error); });
    worker.join();
  }
  void pump() { dispatch::MainQueue::shared().pump(); }

  std::shared_ptr<QVJobQueueItem> job = export_test::make_job(kExportTiff);
};

TEST_F(JobStatus, StatusReachesTheRowOnlyOnTheMainQueue) {
  std::vector<JobStatusRow> seen;
  job->setStatusObserver([&](const JobStatusRow& row) { seen.push_back(row); });
  post_from_worker("Scaling image...", 96, false);
  EXPECT_EQ(job->statusRow().statusText, "");
  pump();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(job->statusRow().statusText, "Scaling image...");
  EXPECT_EQ(job->statusRow().progress, 96);
  EXPECT_FALSE(job->statusRow().statusIsError);
}

TEST_F(JobStatus, AnErrorAfterIndeterminateProgressLeavesNoAnimatingBar) {
  // A progress of -1 means the length is unknown: the bar animates. The error has to clear that
  // state and hide the bar, or it would go on moving beside the message.
  post_from_worker("Loading...", -1, false);
  pump();
  EXPECT_TRUE(job->statusRow().indeterminate);
  EXPECT_TRUE(job->statusRow().animating);
  post_from_worker("Image file export failed, disk is full.", 0, true);
  pump();
  const JobStatusRow& row = job->statusRow();
  EXPECT_FALSE(row.animating);
  EXPECT_FALSE(row.indeterminate);
  EXPECT_FALSE(row.progressBarShown);
  EXPECT_TRUE(row.statusIsError);
  EXPECT_EQ(row.statusText, "Image file export failed, disk is full.");
}

TEST_F(JobStatus, ProgressAfterIndeterminateStopsTheAnimation) {
  post_from_worker("Loading...", -1, false);
  // Both calls wait in the queue and run in the order posted, so the row ends with the 40 of the
  // second.
  post_from_worker(std::nullopt, 40, false);
  pump();
  EXPECT_FALSE(job->statusRow().indeterminate);
  EXPECT_FALSE(job->statusRow().animating);
  EXPECT_EQ(job->statusRow().progress, 40);
  EXPECT_EQ(job->statusRow().statusText, "");  // no text shows an empty line
}

}  // namespace
