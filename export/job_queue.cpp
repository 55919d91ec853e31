/*
 * Runs export jobs one at a time, in posting order, on a worker thread that the queue owns.
 * Posting, cancelling and pausing change the shared list, current job and flags under one mutex,
 * and the worker sleeps on a condition until there is work. The processor is shared by all jobs,
 * so a cancel reaches the running job through it, while a waiting job is simply taken off the
 * list.
 */
#include "export/job_queue.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string_view>

#include "export/export_services.h"
#include "export/job_image_processor.h"
#include "export/job_processing.h"
#include "export/job_queue_item.h"
#include "export/power_assertion.h"
#include "platform/dispatch/main_queue.h"

namespace {

constexpr std::string_view kAssertionName = "Ostravel Rezaruvav is processing images.";
// How long the main thread waits for a task of the running job before it looks at the job again.
constexpr std::chrono::milliseconds kMainQueuePoll{10};

}  // namespace

QVJobQueue& QVJobQueue::sharedJobQueue() {
  static QVJobQueue& queue = []() -> QVJobQueue& {
    // Runs once, on first use, even if several threads arrive together.
    std::shared_ptr<ExportServices> services = ExportServices::shared();
    std::shared_ptr<JobImageProcessor> processor = services->makeBatchProcessor();
    if (!processor) {
      services->showCriticalAlert("Critical Failure",
                                  "Could not create job queue, application will now exit.");
      std::exit(1);
    }
    // Lives until the process ends; its destructor lets the running job finish.
    static QVJobQueue instance(std::move(processor));
    return instance;
  }();
  return queue;
}

QVJobQueue::QVJobQueue(std::shared_ptr<JobImageProcessor> processor)
    : imageProcessor_(std::move(processor)) {
  // Started in the body, when every member is already initialised, because handleQueue() uses them
  // at once.
  worker_ = std::thread([this] { handleQueue(); });
}

QVJobQueue::~QVJobQueue() {
  {
    std::lock_guard lock(processingMutex_);
    // Set under the mutex so the worker cannot test the flag, miss the notification and then sleep
    // forever. Waiting jobs are dropped; join() waits for the running one.
    stopping_ = true;
  }
  processingCondition_.notify_all();
  worker_.join();
}

void QVJobQueue::postJobToQueue(std::shared_ptr<QVJobQueueItem> job) {
  postJobsToQueue({std::move(job)});
}

void QVJobQueue::postJobsToQueue(const std::vector<std::shared_ptr<QVJobQueueItem>>& jobs) {
  {
    std::lock_guard lock(processingMutex_);
    for (const auto& job : jobs) {
      if (job) queue_.push_back(job);
    }
  }
  processingCondition_.notify_all();
}

void QVJobQueue::cancelJob(const std::shared_ptr<QVJobQueueItem>& job) {
  {
    std::lock_guard lock(processingMutex_);
    if (job && job == currentJob_) {
      // This is only a request: the job stays current until processJob returns.
      imageProcessor_->cancelCurrentProcessing();
    } else {
      queue_.erase(std::remove(queue_.begin(), queue_.end(), job), queue_.end());
    }
  }
  processingCondition_.notify_all();
}

void QVJobQueue::cancelAllJobs() {
  {
    std::lock_guard lock(processingMutex_);
    if (currentJob_) imageProcessor_->cancelCurrentProcessing();
    queue_.clear();
  }
  processingCondition_.notify_all();
}

size_t QVJobQueue::jobCount() {
  std::lock_guard lock(processingMutex_);
  return queue_.size() + (currentJob_ ? 1 : 0);
}

void QVJobQueue::waitForRunningJob() {
  // Needs the mutex held. A paused queue counts as idle even with jobs waiting, since none of them
  // will start.
  const auto idle = [this] { return !currentJob_ && (queue_.empty() || isPaused_ || stopping_); };
  dispatch::MainQueue& main = dispatch::MainQueue::shared();
  std::unique_lock lock(processingMutex_);
  if (!main.is_main_thread()) {
    processingCondition_.wait(lock, idle);
    return;
  }
  while (!idle()) {
    // The main thread may not block here, as the running job can be waiting for a task on it. The
    // mutex is released meanwhile so the worker can finish the job.
    lock.unlock();
    main.pump_for(kMainQueuePoll);
    lock.lock();
  }
}

void QVJobQueue::pause() {
  std::lock_guard lock(processingMutex_);
  // A running job continues; only the next one is held back.
  isPaused_ = true;
}

void QVJobQueue::resume() {
  {
    std::lock_guard lock(processingMutex_);
    isPaused_ = false;
  }
  processingCondition_.notify_all();
}

void QVJobQueue::handleQueue() {
  for (;;) {
    std::shared_ptr<QVJobQueueItem> job;
    {
      std::unique_lock lock(processingMutex_);
      while (!stopping_ && (isPaused_ || queue_.empty())) {
        imageProcessor_->freeTempProcessingBuffers();
        processingCondition_.wait(lock);
      }
      if (stopping_) return;
      job = queue_.front();
      queue_.pop_front();
      // Set under the same lock as the removal, so a job is always either waiting or current for
      // jobCount() and cancelJob().
      currentJob_ = job;
      // Cleared here, under the lock the cancel operations take, so a cancel of this job
      // that comes at once is not lost.
      imageProcessor_->clearCancelRequest();
    }
    const std::optional<PowerAssertionId> assertion =
        createNoIdleSleepAssertion(kAssertionName);
    const bool written = processJob(*imageProcessor_, job);
    // A job that failed or was cancelled is not removed, so its row can still show the message.
    if (written) job->services()->removeJob(job);
    {
      std::lock_guard lock(processingMutex_);
      currentJob_.reset();
    }
    processingCondition_.notify_all();
    if (assertion) releasePowerAssertion(*assertion);
  }
}
