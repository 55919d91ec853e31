/*
 * Drives the logic behind the job queue window with neither a window nor a running queue. The core
 * keeps the listed jobs as stacked rows, derives its texts and button states from them, and sends
 * pause, resume and cancel requests out through four callbacks, which the fixture records. Rows
 * change through addJobs, removeJob, stopJob and cancelAll. Progress comes from the jobs
 * themselves by way of the main queue, which the summary test pumps before reading the text.
 */
#include "app/jobqueue/job_queue_window_core.h"

#include <gtest/gtest.h>

#include "export/job_queue_item.h"
#include "platform/dispatch/main_queue.h"
#include "rawdecoder/record/image_info.h"

namespace {

// The least a job can be built on: empty names, no size and no rotation, as these tests never
// develop an image.
class BlankDocument : public JobImageDocument {
 public:
  // Points into this object, so the record is valid only as long as the document lives.
  const _QVImageInfo* info() const override { return &record_; }
  std::string getCameraMakeString() const override { return {}; }
  std::string getCameraModelForSettingsString() const override { return {}; }
  std::string getCameraModelString() const override { return {}; }
  std::optional<double> isoSpeed() const override { return std::nullopt; }
  QVSize imageSize() const override { return {}; }
  bool rawFlipHorizontal() const override { return false; }
  bool rawFlipVertical() const override { return false; }
  float rawRotationDegrees() const override { return 0; }

 private:
  _QVImageInfo record_{};
};

using Job = std::shared_ptr<QVJobQueueItem>;

class JobQueueWindowCoreTest : public ::testing::Test {
 protected:
  // The callbacks go in by position: pause, resume, cancel one job, cancel all. They write to
  // members of this fixture, which must therefore outlive the core.
  JobQueueWindowCoreTest()
      : core_({[this] { calls_.push_back("pause"); }, [this] { calls_.push_back("resume"); },
               [this](const Job& job) { cancelled_.push_back(job); },
               [this] { calls_.push_back("cancelAll"); }}) {
    for (int i = 0; i < 3; ++i)
      jobs_.push_back(QVJobQueueItem::initWithImageDocument(std::make_shared<BlankDocument>(),
                                                            std::make_shared<ExportServices>()));
  }
  std::vector<double> tops() const {
    std::vector<double> result;
    for (const auto& row : core_.rows()) result.push_back(row.top);
    return result;
  }

  // The two records are declared before the core, so they are built before it and destroyed after
  // it.
  std::vector<std::string> calls_;
  std::vector<Job> cancelled_;
  JobQueueWindowCore core_;
  std::vector<Job> jobs_;
};

constexpr double kHeight = 40;

TEST_F(JobQueueWindowCoreTest, RowsStackTopDownAndCloseUpWhenOneGoes) {
  core_.addJobs(jobs_, kHeight);
  EXPECT_EQ(tops(), (std::vector<double>{0, 40, 80}));
  EXPECT_EQ(core_.minHeight(), 120);
  EXPECT_EQ(core_.totalText(), "Total jobs: 3");
  EXPECT_TRUE(core_.cancelEnabled());

  // The last row closes the gap, moving up from 80 to 40.
  EXPECT_TRUE(core_.removeJob(jobs_[1]));
  EXPECT_EQ(tops(), (std::vector<double>{0, 40}));
  EXPECT_EQ(core_.rows()[1].job, jobs_[2]);
  EXPECT_EQ(core_.minHeight(), 80);
  EXPECT_EQ(core_.totalText(), "Total jobs: 2");

  // A later row goes below the last one; a job listed already gets no second row.
  core_.addJobs({jobs_[1], jobs_[0]}, 2 * kHeight);
  EXPECT_EQ(tops(), (std::vector<double>{0, 40, 80}));
  EXPECT_EQ(core_.rows()[2].height, 80);
  EXPECT_EQ(core_.minHeight(), 160);
}

TEST_F(JobQueueWindowCoreTest, ASecondRemovalOfAFinishedJobChangesNothing) {
  core_.addJobs(jobs_, kHeight);
  // The stop button removed the row, then the worker reports the job written.
  core_.stopJob(jobs_[0]);
  EXPECT_EQ(cancelled_, std::vector<Job>{jobs_[0]});
  EXPECT_FALSE(core_.removeJob(jobs_[0]));
  EXPECT_EQ(tops(), (std::vector<double>{0, 40}));
  EXPECT_EQ(core_.minHeight(), 80);
  EXPECT_EQ(core_.totalText(), "Total jobs: 2");
  // Stopping a job no longer listed cancels nothing more.
  core_.stopJob(jobs_[0]);
  EXPECT_EQ(cancelled_.size(), 1u);
}

TEST_F(JobQueueWindowCoreTest, RemovingTheLastJobDisablesCancelAll) {
  core_.addJobs({jobs_[0]}, kHeight);
  core_.removeJob(jobs_[0]);
  EXPECT_FALSE(core_.cancelEnabled());
  EXPECT_EQ(core_.totalText(), "Total jobs: 0");
  EXPECT_EQ(core_.minHeight(), 0);
}

TEST_F(JobQueueWindowCoreTest, CancelAllEmptiesTheListThenTheQueue) {
  core_.addJobs(jobs_, kHeight);
  core_.cancelAll();
  EXPECT_EQ(core_.jobCount(), 0u);
  EXPECT_EQ(core_.minHeight(), 0);
  EXPECT_FALSE(core_.cancelEnabled());
  // Exactly one call goes out for the whole list.
  EXPECT_EQ(calls_, std::vector<std::string>{"cancelAll"});
}

TEST_F(JobQueueWindowCoreTest, PauseButtonAlternates) {
  EXPECT_EQ(core_.pauseTitle(), "Pause Queue");
  core_.togglePaused();
  EXPECT_EQ(core_.pauseTitle(), "Resume Queue");
  core_.togglePaused();
  EXPECT_EQ(core_.pauseTitle(), "Pause Queue");
  EXPECT_EQ(calls_, (std::vector<std::string>{"pause", "resume"}));
}

TEST_F(JobQueueWindowCoreTest, MenuTitleFollowsShowAndCloseButNotAdding) {
  EXPECT_EQ(core_.menuTitle(), "Show Job Queue");
  core_.windowShown();
  EXPECT_EQ(core_.menuTitle(), "Hide Job Queue");
  core_.windowClosed();
  // Jobs arriving while the window is closed must not turn the title to "Hide".
  core_.addJobs(jobs_, kHeight);
  EXPECT_EQ(core_.menuTitle(), "Show Job Queue");
}

// The status bar's line follows the first listed job, the one the queue runs.
TEST_F(JobQueueWindowCoreTest, TheSummaryNamesTheFirstJobItsProgressAndTheTotal) {
  // Status changes are delivered through the main queue, so this thread has to be the main one
  // before it pumps.
  dispatch::MainQueue::shared().become_main_thread();
  EXPECT_EQ(core_.summaryText(), "");
  jobs_[0]->setJobName("chart.tif");
  jobs_[1]->setJobName("other.tif");
  core_.addJobs({jobs_[0], jobs_[1]}, kHeight);
  EXPECT_EQ(core_.summaryText(), "chart.tif (Total jobs: 2)");
  // A progress of -1 means no percentage is known, and none is shown.
  jobs_[0]->setStatus("Interpolating image...", -1, false);
  dispatch::MainQueue::shared().pump();
  EXPECT_EQ(core_.summaryText(), "chart.tif: Interpolating image... (Total jobs: 2)");
  // Progress is rounded to a whole number: 44.6 reads 45%.
  jobs_[0]->setStatus("Scaling image...", 44.6, false);
  dispatch::MainQueue::shared().pump();
  EXPECT_EQ(core_.summaryText(), "chart.tif: Scaling image... 45% (Total jobs: 2)");
  core_.removeJob(jobs_[0]);
  // The next job moves to the front and brings its own name, without the status of the one
  // removed.
  EXPECT_EQ(core_.summaryText(), "other.tif (Total jobs: 1)");
  core_.cancelAll();
  EXPECT_EQ(core_.summaryText(), "");
}

}  // namespace
