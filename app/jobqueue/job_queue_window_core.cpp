/*
 * Keeps the rows as a stack without gaps: a row's top is the sum of the heights above it, and
 * minHeight_ is the sum of them all. Single rows leave through removeJob, which closes the gap.
 * Cancelling and stopping change the rows first and call the queue's controls afterwards.
 */
#include "app/jobqueue/job_queue_window_core.h"

#include <algorithm>
#include <cmath>

#include "export/job_queue_item.h"

void JobQueueWindowCore::addJobs(const std::vector<std::shared_ptr<QVJobQueueItem>>& jobs,
                                 double rowHeight) {
  for (const auto& job : jobs) {
    const bool listed =
        std::any_of(rows_.begin(), rows_.end(), [&job](const Row& row) { return row.job == job; });
    if (!job || listed) continue;
    // The total so far is the new row's top: two 40-high rows start at 0 and 40 and leave
    // minHeight_ at 80.
    rows_.push_back({job, minHeight_, rowHeight});
    minHeight_ += rowHeight;
  }
}

bool JobQueueWindowCore::removeJob(const std::shared_ptr<QVJobQueueItem>& job) {
  const auto found =
      std::find_if(rows_.begin(), rows_.end(), [&job](const Row& row) { return row.job == job; });
  if (found == rows_.end()) return false;
  // Read before the erase, which invalidates the iterator.
  const double height = found->height;
  for (auto below = std::next(found); below != rows_.end(); ++below) below->top -= height;
  rows_.erase(found);
  minHeight_ -= height;
  return true;
}

bool JobQueueWindowCore::jobWritten(const std::shared_ptr<QVJobQueueItem>& job) {
  if (job && job->statusRow().isNotice) return false;
  return removeJob(job);
}

void JobQueueWindowCore::cancelAll() {
  rows_.clear();
  minHeight_ = 0;
  if (controls_.cancelAllJobs) controls_.cancelAllJobs();
}

void JobQueueWindowCore::stopJob(const std::shared_ptr<QVJobQueueItem>& job) {
  // With the row already gone, the queue gets no second cancel for that job.
  if (!removeJob(job)) return;
  if (controls_.cancelJob) controls_.cancelJob(job);
}

void JobQueueWindowCore::togglePaused() {
  if (pauseTitle_ == kPauseTitle) {
    if (controls_.pause) controls_.pause();
    pauseTitle_ = kResumeTitle;
  } else {
    if (controls_.resume) controls_.resume();
    pauseTitle_ = kPauseTitle;
  }
}

std::string JobQueueWindowCore::totalText() const {
  return "Total jobs: " + std::to_string(rows_.size());
}

std::string JobQueueWindowCore::summaryText() const {
  if (rows_.empty()) return {};
  const QVJobQueueItem& job = *rows_.front().job;
  const JobStatusRow& status = job.statusRow();
  std::string text = job.nameText();
  if (!status.statusText.empty()) text += ": " + status.statusText;
  // Rounds to the nearest whole number, so 41.6 reads 42%.
  if (!status.indeterminate && !status.statusIsError && !status.isNotice && status.progress > 0)
    text += " " + std::to_string(static_cast<int>(std::lround(status.progress))) + "%";
  return text + " (" + totalText() + ")";
}
