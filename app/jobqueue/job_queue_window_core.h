#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QVJobQueueItem;

// The job queue window's model: the listed jobs with their rows stacked from the top, the total
// text, the Cancel All and pause states and the Window-menu item's title. Main thread only; the
// window draws what it holds.
class JobQueueWindowCore {
 public:
  // What the window asks of the job queue.
  struct QueueControls {
    std::function<void()> pause;
    std::function<void()> resume;
    std::function<void(const std::shared_ptr<QVJobQueueItem>&)> cancelJob;
    std::function<void()> cancelAllJobs;
  };
  struct Row {
    std::shared_ptr<QVJobQueueItem> job;
    double top = 0;  // from the list's top edge
    double height = 0;
  };

  static constexpr const char* kPauseTitle = "Pause Queue";
  static constexpr const char* kResumeTitle = "Resume Queue";
  static constexpr const char* kShowTitle = "Show Job Queue";
  static constexpr const char* kHideTitle = "Hide Job Queue";

  explicit JobQueueWindowCore(QueueControls controls) : controls_(std::move(controls)) {}

  // Appends the row of each job not yet listed, `rowHeight` high, below the last one.
  void addJobs(const std::vector<std::shared_ptr<QVJobQueueItem>>& jobs, double rowHeight);
  // Removes the job's row and moves the rows under it up. A job no longer listed (a finished
  // job whose row its stop button already removed) changes nothing; answers whether it was.
  bool removeJob(const std::shared_ptr<QVJobQueueItem>& job);
  // The queue wrote the job: its row goes as removeJob has it, but a row that shows a notice of
  // the job's develop stays listed until its stop button removes it. Answers whether it went.
  bool jobWritten(const std::shared_ptr<QVJobQueueItem>& job);
  // Cancel All: the rows go at once, then the queue cancels its jobs.
  void cancelAll();
  // The stop button of a job's row: the row goes and the queue cancels that job.
  void stopJob(const std::shared_ptr<QVJobQueueItem>& job);
  // The pause button: pauses or resumes the queue by its present title.
  void togglePaused();

  // The window was shown or closed: the Window-menu item says what it does next.
  void windowShown() { menuTitle_ = kHideTitle; }
  void windowClosed() { menuTitle_ = kShowTitle; }

  const std::vector<Row>& rows() const { return rows_; }
  size_t jobCount() const { return rows_.size(); }
  // The total height of the rows.
  double minHeight() const { return minHeight_; }
  std::string totalText() const;
  // The image window's status-bar line while jobs are listed (empty when none): the first
  // listed job, normally the running one, with its status and progress, and the total.
  std::string summaryText() const;
  bool cancelEnabled() const { return !rows_.empty(); }
  const std::string& pauseTitle() const { return pauseTitle_; }
  const std::string& menuTitle() const { return menuTitle_; }

 private:
  QueueControls controls_;
  std::vector<Row> rows_;
  double minHeight_ = 0;
  std::string pauseTitle_ = kPauseTitle;
  std::string menuTitle_ = kShowTitle;
};
