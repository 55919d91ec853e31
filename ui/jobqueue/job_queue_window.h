#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QWidget>

#include "app/jobqueue/job_queue_window_core.h"

class QAction;
class QLabel;
class QPushButton;
class QScrollArea;
class QVJobRowView;

// The stack of job rows, on 64-point stripes that run to the bottom of the scroll view.
class QVListView : public QWidget {
 public:
  explicit QVListView(QWidget* parent) : QWidget(parent) {}

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
};

// The job queue window: one row per listed job, the number of jobs, Pause/Resume Queue and
// Cancel All. The rows and texts follow the window core.
class QVJobQueueWindowController : public QWidget {
 public:
  // Where the window shows itself beyond its own rows; either may be left empty.
  struct Outlets {
    // The Window-menu item that shows and hides this window; it takes the core's title.
    QAction* menuItem = nullptr;
    // Where the line about the listed jobs goes (the image window's status bar), each time it
    // changes.
    std::function<void(const std::string&)> showSummary;
  };
  QVJobQueueWindowController(JobQueueWindowCore::QueueControls controls, Outlets outlets,
                             QWidget* parent);
  ~QVJobQueueWindowController() override;

  // Any thread: the work moves to the main queue.
  void addJob(std::shared_ptr<QVJobQueueItem> job);
  void addJobs(std::vector<std::shared_ptr<QVJobQueueItem>> jobs);
  // The queue wrote the job: its row goes, unless it shows a notice of the job's develop.
  void removeJob(std::shared_ptr<QVJobQueueItem> job);
  void doCancelAll();
  // removeJob for a caller that may outlive the window (the queue's worker): a removal that
  // reaches the main queue after the window has gone does nothing.
  std::function<void(const std::shared_ptr<QVJobQueueItem>&)> remover() const;

  size_t jobCount() const { return core_.jobCount(); }
  const JobQueueWindowCore& core() const { return core_; }
  void showWindow();
  void toggleWindow();
  QVJobRowView* rowView(const std::shared_ptr<QVJobQueueItem>& job) const;
  QLabel* totalJobsText() const { return totalJobsText_; }
  QPushButton* pauseResumeButton() const { return pauseResumeButton_; }
  QPushButton* cancelButton() const { return cancelButton_; }
  QScrollArea* scrollView() const { return scrollView_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  // Main thread.
  void doAddJobs(const std::vector<std::shared_ptr<QVJobQueueItem>>& jobs);
  void doRemoveJob(const std::shared_ptr<QVJobQueueItem>& job);
  void reallyDoCancelAll();
  void doStop(const std::shared_ptr<QVJobQueueItem>& job);
  void dropRowView(const std::shared_ptr<QVJobQueueItem>& job);
  // Rows, texts and buttons as the core has them.
  void showCore();
  // Runs `work` on the main queue while the window `alive` points at lives.
  template <typename Work>
  static void onMain(std::weak_ptr<QVJobQueueWindowController*> alive, Work work);

  JobQueueWindowCore core_;
  const Outlets outlets_;
  std::shared_ptr<QVJobQueueWindowController*> alive_;
  std::map<const QVJobQueueItem*, QVJobRowView*> rowViews_;
  QScrollArea* scrollView_ = nullptr;
  QVListView* listView_ = nullptr;
  QLabel* totalJobsText_ = nullptr;
  QPushButton* pauseResumeButton_ = nullptr;
  QPushButton* cancelButton_ = nullptr;
};
