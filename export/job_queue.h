#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class JobImageProcessor;
class QVJobQueueItem;

// The one queue every export runs through: waiting jobs in arrival order and a worker thread
// that takes them one at a time and has its own batch-mode processor turn each into a file.
// The queue owns the worker and joins it when it ends: a running job is finished first, so no
// output is cut short; jobs still waiting then are not started.
class QVJobQueue {
 public:
  // The application's queue, made on first use with the installed services' batch processor.
  // When no processor can be had, a critical alert says so and the process ends with status 1.
  static QVJobQueue& sharedJobQueue();

  // A queue with its worker running on `processor`; each successful job is reported to the
  // services it was made with (removeJob).
  explicit QVJobQueue(std::shared_ptr<JobImageProcessor> processor);
  ~QVJobQueue();
  QVJobQueue(const QVJobQueue&) = delete;
  QVJobQueue& operator=(const QVJobQueue&) = delete;

  // Main thread (any thread): append jobs and wake the worker.
  void postJobToQueue(std::shared_ptr<QVJobQueueItem> job);
  void postJobsToQueue(const std::vector<std::shared_ptr<QVJobQueueItem>>& jobs);
  // The running job: its developing is asked to stop. A waiting job: removed.
  void cancelJob(const std::shared_ptr<QVJobQueueItem>& job);
  // Asks the running job to stop and empties the queue.
  void cancelAllJobs();
  // The waiting jobs and the running one.
  size_t jobCount();
  // Returns once no job runs and none can start: what a running job writes is finished. On the
  // main thread the main queue's tasks run meanwhile, as a running job may wait for one.
  void waitForRunningJob();
  // No new job starts until resume(); the running job finishes.
  void pause();
  void resume();

 private:
  void handleQueue();

  const std::shared_ptr<JobImageProcessor> imageProcessor_;
  // processingMutex_ guards queue_, isPaused_, stopping_ and currentJob_.
  std::mutex processingMutex_;
  std::condition_variable processingCondition_;
  std::deque<std::shared_ptr<QVJobQueueItem>> queue_;
  bool isPaused_ = false;
  bool stopping_ = false;
  std::shared_ptr<QVJobQueueItem> currentJob_;
  std::thread worker_;
};
