#include "ui/jobqueue/job_queue_window.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>

#include "app/jobqueue/batch_jobs.h"
#include "app/launch/app_services.h"
#include "export/job_queue.h"
#include "export/job_queue_item.h"
#include "platform/dispatch/main_queue.h"
#include "settings/qv_settings.h"
#include "tests/app/kit_raws.h"
#include "tests/app/program_profiles.h"
#include "tests/support/qt/desktop_appearances.h"
#include "tests/support/qt/ink_contrast.h"
#include "tests/support/qt/main_queue_pump.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/synthetic_dng.h"
#include "tests/support/test_paths.h"
#include "ui/jobqueue/job_row_view.h"

namespace {

namespace fs = std::filesystem;
using Jobs = std::vector<std::shared_ptr<QVJobQueueItem>>;
using test_support::runUntil;
using test_support::settle;

constexpr int32_t kDngMatrixColorKind = 17;  // "DNG Matrix Color (use DNG file metadata)"

// A real queue developing kit-made raws into "out", its rows in the window.
class JobQueueWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dispatch::MainQueue::shared().become_main_thread();
    ::setenv("XDG_CONFIG_HOME", test_support::process_config_dir().c_str(), 1);
    ::setenv("XDG_DATA_HOME", (scratch_ / "data").c_str(), 1);
    ASSERT_EQ(app_test::make_program_services(scratch_ / "icc", program_), "");
    services_ = program_.exportServices->withWindowHooks({window_.remover(), {}, {}, {}});
    queue_ = std::make_unique<QVJobQueue>(services_->makeBatchProcessor());
    window_.pauseResumeButton()->click();  // the jobs wait until the test resumes the queue
  }
  void TearDown() override { queue_.reset(); }

  // One job per kit-made raw, made by a recipe writing TIFFs into "out".
  Jobs makeJobs(const std::vector<std::string>& names) {
    return jobsFor(test_support::write_kit_raws(scratch_.path(), names));
  }
  Jobs jobsFor(const std::vector<fs::path>& raws) {
    fs::create_directories(out());
    std::shared_ptr<QVBatchSettings> recipe = QVBatchSettings::initWithName("Queue");
    recipe->set(&QVBatchSettings::Fields::saveToOriginalFolder, false);
    recipe->set(&QVBatchSettings::Fields::saveToFolderPath, out().string());
    Jobs made;
    QVBatchJobCreator::Hooks hooks;
    hooks.postJobs = [&made](const Jobs& jobs) { made = jobs; };
    QVBatchJobCreator({recipe}, hooks, services_)
        .createJobsForFiles({raws.begin(), raws.end()}, false);
    return made;
  }
  void post(const Jobs& jobs) {
    window_.addJobs(jobs);
    queue_->postJobsToQueue(jobs);
    settle();
  }
  fs::path out() const { return scratch_ / "out"; }
  fs::path output(const std::shared_ptr<QVJobQueueItem>& job) const {
    return job->outputFilePath().value_or("");
  }
  std::string total() const { return window_.totalJobsText()->text().toStdString(); }
  // The status texts of the listed jobs, for a failure's message.
  std::string statuses() const {
    std::string texts;
    for (const auto& row : window_.core().rows()) texts += row.job->statusRow().statusText + "; ";
    return texts;
  }

  test_support::ScratchDir scratch_;
  app_test::ProgramServices program_;
  QAction menuItem_{nullptr};
  std::vector<std::string> summaries_;
  QVJobQueueWindowController window_{
      {[this] { queue_->pause(); }, [this] { queue_->resume(); },
       [this](const auto& job) { queue_->cancelJob(job); }, [this] { queue_->cancelAllJobs(); }},
      {&menuItem_, [this](const std::string& line) { summaries_.push_back(line); }},
      nullptr};
  // The jobs' services: the worker removes each written job's row through them.
  std::shared_ptr<QVAppExportServices> services_;
  std::unique_ptr<QVJobQueue> queue_;
};

TEST_F(JobQueueWindowTest, ShowsPausesAndStopsJobsOfARealQueue) {
  EXPECT_EQ(window_.pauseResumeButton()->text(), "Resume Queue");
  const Jobs jobs = makeJobs({"one.dng", "two.dng", "three.dng"});
  ASSERT_EQ(jobs.size(), 3u);
  post(jobs);
  EXPECT_TRUE(window_.isVisible());
  EXPECT_EQ(total(), "Total jobs: 3");
  ASSERT_FALSE(summaries_.empty());
  EXPECT_NE(summaries_.back().find("(Total jobs: 3)"), std::string::npos) << summaries_.back();
  EXPECT_TRUE(window_.cancelButton()->isEnabled());
  for (size_t i = 0; i < jobs.size(); ++i) {
    ASSERT_TRUE(window_.rowView(jobs[i]));
    EXPECT_EQ(window_.rowView(jobs[i])->y(), int(i) * QVJobRowView::kRowHeight);
  }
  EXPECT_EQ(window_.rowView(jobs[0])->findChild<QLabel*>("nameText")->text(), "one.tif");

  // Stopping the waiting middle job: its row goes, the last moves up, the queue drops it.
  window_.rowView(jobs[1])->stopButton()->click();
  settle();
  EXPECT_FALSE(window_.rowView(jobs[1]));
  EXPECT_EQ(window_.rowView(jobs[2])->y(), QVJobRowView::kRowHeight);
  EXPECT_EQ(total(), "Total jobs: 2");

  // Paused, nothing is written; resumed, the two left are, and their rows go.
  for (const auto& job : jobs) EXPECT_FALSE(fs::exists(output(job)));
  window_.pauseResumeButton()->click();
  EXPECT_EQ(window_.pauseResumeButton()->text(), "Pause Queue");
  ASSERT_TRUE(runUntil([this] { return window_.jobCount() == 0; })) << statuses();
  EXPECT_EQ(total(), "Total jobs: 0");
  EXPECT_EQ(summaries_.back(), "");
  EXPECT_FALSE(window_.cancelButton()->isEnabled());
  EXPECT_TRUE(fs::exists(output(jobs[0])));
  EXPECT_TRUE(fs::exists(output(jobs[2])));
  EXPECT_FALSE(fs::exists(output(jobs[1])));

  // The worker's removal of a row already gone changes nothing.
  window_.removeJob(jobs[0]);
  settle();
  EXPECT_EQ(total(), "Total jobs: 0");
}

TEST_F(JobQueueWindowTest, CancelAllEmptiesTheWindowAndTheQueue) {
  const Jobs jobs = makeJobs({"a.dng", "b.dng"});
  post(jobs);
  EXPECT_EQ(total(), "Total jobs: 2");
  window_.cancelButton()->click();
  settle();
  EXPECT_EQ(total(), "Total jobs: 0");
  EXPECT_FALSE(window_.rowView(jobs[0]));
  window_.pauseResumeButton()->click();
  // A job posted after the cancel is the first the worker writes.
  const Jobs later = makeJobs({"c.dng"});
  post(later);
  ASSERT_TRUE(runUntil([this] { return window_.jobCount() == 0; })) << statuses();
  EXPECT_TRUE(fs::exists(output(later[0])));
  for (const auto& job : jobs) EXPECT_FALSE(fs::exists(output(job)));
}

// A DNG without colour matrices under the input profile that reads them develops with the
// settings' own profile: the job's row says so in plain text and stays when the file is written,
// until its button removes it. A job whose develop said nothing goes as usual.
TEST_F(JobQueueWindowTest, AWrittenJobKeepsItsRowWithWhatItsDevelopSaid) {
  test_support::SyntheticDngOptions options;
  options.without_color_matrix = true;
  const fs::path bare =
      test_support::write_kit_raws(scratch_.path(), {"bare.dng"}, 96, 64, options)[0];
  QVSettings settings(std::make_shared<QVAppSettingsServices>(*program_.list, program_.profiles));
  settings.setSrcProfileType(kDngMatrixColorKind);
  ASSERT_TRUE(settings.saveSettingsToFileAtPath(bare.string() + ".kwsf", true));
  const fs::path plain = test_support::write_kit_raws(scratch_.path(), {"plain.dng"})[0];
  const Jobs jobs = jobsFor({bare, plain});
  ASSERT_EQ(jobs.size(), 2u);
  post(jobs);
  window_.pauseResumeButton()->click();
  ASSERT_TRUE(runUntil([&] { return !window_.rowView(jobs[1]); })) << statuses();
  ASSERT_TRUE(fs::exists(output(jobs[0])));
  ASSERT_TRUE(fs::exists(output(jobs[1])));

  const QVJobRowView* row = window_.rowView(jobs[0]);
  ASSERT_TRUE(row) << statuses();
  EXPECT_EQ(row->statusText()->text().toStdString(),
            "the file holds no colour matrix (ColorMatrix1) for the input profile \"DNG Matrix "
            "Color (use DNG file metadata)\"; it develops with \"" +
                jobs[0]->settings()->srcProfileDescription() + "\" instead");
  EXPECT_EQ(row->statusText()->toolTip(), row->statusText()->text());
  EXPECT_EQ(row->statusText()->styleSheet(), "");
  EXPECT_EQ(summaries_.back(),
            "bare.tif: " + row->statusText()->text().toStdString() + " (Total jobs: 1)");
  EXPECT_EQ(row->progressBar()->value(), 100);
  EXPECT_EQ(total(), "Total jobs: 1");

  row->stopButton()->click();
  settle();
  EXPECT_FALSE(window_.rowView(jobs[0]));
  EXPECT_EQ(total(), "Total jobs: 0");
}

// An error's text reads on the window in a dark appearance as in a light one, and follows a
// change of appearance while it is shown.
TEST_F(JobQueueWindowTest, AnErrorReadsInEveryAppearance) {
  const Jobs jobs = makeJobs({"failed.dng"});
  ASSERT_EQ(jobs.size(), 1u);
  QVJobRowView row(jobs[0], {}, {}, nullptr);
  row.resize(400, QVJobRowView::kRowHeight);
  jobs[0]->setStatus("Image file export failed, disk is full.", 0, true);
  settle();
  for (const auto& appearance : test_support::kDesktopAppearances) {
    SCOPED_TRACE(appearance.name);
    row.setPalette(appearance.palette);
    QImage shot(row.size(), QImage::Format_ARGB32);
    shot.fill(appearance.palette.color(QPalette::Window));
    row.render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
    const QRect text = row.statusText()->geometry();
    EXPECT_GE(test_support::inkContrast(shot, text, text), 4.5);
  }
}

TEST_F(JobQueueWindowTest, MenuItemFollowsTheWindow) {
  const QAction& item = menuItem_;
  EXPECT_EQ(item.text(), "Show Job Queue");
  window_.toggleWindow();
  EXPECT_TRUE(window_.isVisible());
  EXPECT_EQ(item.text(), "Hide Job Queue");
  window_.toggleWindow();
  EXPECT_FALSE(window_.isVisible());
  EXPECT_EQ(item.text(), "Show Job Queue");
  // Adding a job brings the window back without retitling the item.
  post(makeJobs({"d.dng"}));
  EXPECT_TRUE(window_.isVisible());
  EXPECT_EQ(item.text(), "Show Job Queue");
}

}  // namespace
