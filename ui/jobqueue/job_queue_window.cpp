/*
 * Keeps a window of job rows in step with a core that holds the list of jobs. Adding, removing and
 * cancelling are posted to the main queue, where they change the core and the map of row views;
 * showCore() then copies positions, texts and button states from the core to the widgets. The same
 * copy follows pausing, stopping, showing and closing, so a change to the core reaches the screen,
 * the menu item and the summary only once showCore() has run.
 */
#include "ui/jobqueue/job_queue_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "platform/dispatch/main_queue.h"
#include "ui/jobqueue/job_row_view.h"

namespace {

constexpr int kStripeHeight = 64;
constexpr int kWindowWidth = 460, kWindowHeight = 320;

}  // namespace

void QVListView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QColor colours[2] = {palette().color(QPalette::AlternateBase),
                             palette().color(QPalette::Window)};
  int index = 0;
  // `index` flips between 0 and 1 with each stripe, so the tops 0, 64 and 128 get the first,
  // second and first colour. A last stripe that runs past the bottom is clipped.
  for (int top = 0; top < height(); top += kStripeHeight, index ^= 1)
    painter.fillRect(0, top, width(), kStripeHeight, colours[index]);
}

void QVListView::resizeEvent(QResizeEvent*) {
  // The rows are placed by hand and not by a layout, so their width has to follow the list here;
  // their height stays.
  for (QWidget* row : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    row->resize(width(), row->height());
}

QVJobQueueWindowController::QVJobQueueWindowController(JobQueueWindowCore::QueueControls controls,
                                                       Outlets outlets, QWidget* parent)
    : QWidget(parent, Qt::Window),
      core_(std::move(controls)),
      outlets_(std::move(outlets)),
      alive_(std::make_shared<QVJobQueueWindowController*>(this)) {
  setWindowTitle("Job Queue");
  // Jobs bring the window forward while the user works in another; the keyboard stays there.
  // Read when the native window is made, so before anything makes it.
  setAttribute(Qt::WA_ShowWithoutActivating);
  resize(kWindowWidth, kWindowHeight);
  auto* layout = new QVBoxLayout(this);
  scrollView_ = new QScrollArea(this);
  // The list fills the viewport and grows past it, with scrolling, once the minimum height set in
  // showCore() is larger.
  scrollView_->setWidgetResizable(true);
  scrollView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  listView_ = new QVListView(scrollView_);
  scrollView_->setWidget(listView_);
  layout->addWidget(scrollView_, 1);
  auto* bottom = new QHBoxLayout;
  totalJobsText_ = new QLabel(this);
  totalJobsText_->setObjectName("totalJobsText");
  pauseResumeButton_ = new QPushButton(this);
  pauseResumeButton_->setObjectName("pauseResumeButton");
  cancelButton_ = new QPushButton("Cancel All", this);
  cancelButton_->setObjectName("cancelButton");
  bottom->addWidget(totalJobsText_, 1);
  bottom->addWidget(pauseResumeButton_);
  bottom->addWidget(cancelButton_);
  layout->addLayout(bottom);
  connect(pauseResumeButton_, &QPushButton::clicked, this, [this] {
    core_.togglePaused();
    showCore();
  });
  connect(cancelButton_, &QPushButton::clicked, this, [this] { doCancelAll(); });
  showCore();
}

QVJobQueueWindowController::~QVJobQueueWindowController() = default;

template <typename Work>
void QVJobQueueWindowController::onMain(std::weak_ptr<QVJobQueueWindowController*> alive,
                                        Work work) {
  // The pointer is locked when the work runs, not when it is posted. `alive_` goes with the
  // window, so work still waiting then finds nothing to lock and is dropped.
  dispatch::MainQueue::shared().async([alive = std::move(alive), work = std::move(work)] {
    if (const auto window = alive.lock()) work(**window);
  });
}

void QVJobQueueWindowController::addJob(std::shared_ptr<QVJobQueueItem> job) {
  addJobs({std::move(job)});
}

void QVJobQueueWindowController::addJobs(std::vector<std::shared_ptr<QVJobQueueItem>> jobs) {
  onMain(alive_, [jobs = std::move(jobs)](QVJobQueueWindowController& window) {
    window.doAddJobs(jobs);
  });
}

void QVJobQueueWindowController::removeJob(std::shared_ptr<QVJobQueueItem> job) {
  remover()(job);
}

std::function<void(const std::shared_ptr<QVJobQueueItem>&)> QVJobQueueWindowController::remover()
    const {
  return [alive = std::weak_ptr<QVJobQueueWindowController*>(alive_)](
             const std::shared_ptr<QVJobQueueItem>& job) {
    onMain(alive, [job](QVJobQueueWindowController& window) { window.doRemoveJob(job); });
  };
}

void QVJobQueueWindowController::doCancelAll() {
  onMain(alive_, [](QVJobQueueWindowController& window) { window.reallyDoCancelAll(); });
}

void QVJobQueueWindowController::doAddJobs(const std::vector<std::shared_ptr<QVJobQueueItem>>& jobs) {
  // The core comes first: a new row shows its status while it is being built, and that already
  // asks the core for the summary.
  core_.addJobs(jobs, QVJobRowView::kRowHeight);
  QVJobRowView* last = nullptr;
  for (const auto& job : jobs) {
    // Null jobs and jobs that have a row are skipped, so a job given twice keeps one row. `last`
    // stays null if no row was made, and then nothing is scrolled.
    if (!job || rowViews_.count(job.get())) continue;
    last = new QVJobRowView(
        job, [this, job] { doStop(job); },
        [this] {
          if (outlets_.showSummary) outlets_.showSummary(core_.summaryText());
        },
        listView_);
    rowViews_[job.get()] = last;
  }
  showCore();
  // Adding brings the window forward without touching the menu item's title.
  show();
  raise();
  // Needs the position showCore() has just given the new row.
  if (last) scrollView_->ensureWidgetVisible(last);
}

void QVJobQueueWindowController::doRemoveJob(const std::shared_ptr<QVJobQueueItem>& job) {
  // On false the row stays and nothing is redrawn.
  if (!core_.jobWritten(job)) return;
  dropRowView(job);
  showCore();
}

void QVJobQueueWindowController::reallyDoCancelAll() {
  // The views are dropped while the core still lists their jobs, as this loop finds them through
  // its rows.
  for (const auto& row : core_.rows()) dropRowView(row.job);
  core_.cancelAll();
  showCore();
}

void QVJobQueueWindowController::doStop(const std::shared_ptr<QVJobQueueItem>& job) {
  dropRowView(job);
  core_.stopJob(job);
  showCore();
}

void QVJobQueueWindowController::dropRowView(const std::shared_ptr<QVJobQueueItem>& job) {
  const auto found = rowViews_.find(job.get());
  if (found == rowViews_.end()) return;
  // Later: the row's own stop button may be what called.
  found->second->hide();
  // When a stop button calls, `job` is the copy held in that row's own callback, so the row must
  // last until doStop() has returned.
  found->second->deleteLater();
  rowViews_.erase(found);
}

void QVJobQueueWindowController::showCore() {
  for (const auto& row : core_.rows()) {
    if (QVJobRowView* view = rowView(row.job)) {
      view->setGeometry(0, static_cast<int>(row.top), listView_->width(),
                        static_cast<int>(row.height));
      view->show();
    }
  }
  // Sets how far the list scrolls.
  listView_->setMinimumHeight(static_cast<int>(core_.minHeight()));
  listView_->update();
  totalJobsText_->setText(QString::fromStdString(core_.totalText()));
  cancelButton_->setEnabled(core_.cancelEnabled());
  pauseResumeButton_->setText(QString::fromStdString(core_.pauseTitle()));
  if (outlets_.menuItem) outlets_.menuItem->setText(QString::fromStdString(core_.menuTitle()));
  if (outlets_.showSummary) outlets_.showSummary(core_.summaryText());
}

QVJobRowView* QVJobQueueWindowController::rowView(
    const std::shared_ptr<QVJobQueueItem>& job) const {
  const auto found = rowViews_.find(job.get());
  return found == rowViews_.end() ? nullptr : found->second;
}

void QVJobQueueWindowController::showWindow() {
  show();
  raise();
  activateWindow();
  // Unlike doAddJobs(), this tells the core that the window is shown; showCore() then passes the
  // core's title on to the menu item.
  core_.windowShown();
  showCore();
}

void QVJobQueueWindowController::toggleWindow() {
  // The title decides, not whether the window is visible. A window brought up by doAddJobs() while
  // the title still offers to show it is activated here, not closed.
  if (core_.menuTitle() == JobQueueWindowCore::kShowTitle) {
    showWindow();
  } else {
    close();
  }
}

void QVJobQueueWindowController::closeEvent(QCloseEvent* event) {
  // The core is told first, so that showCore() copies the title for a closed window. Closing only
  // hides the window; its rows remain.
  core_.windowClosed();
  showCore();
  event->accept();
}
