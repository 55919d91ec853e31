/*
 * Builds export jobs and carries their status to the row that shows it. Both factories pass
 * through one null check, so a job that exists has a document and services and is owned by a
 * shared_ptr. Status may come from any thread: setStatus and setNotice post a task to the main
 * queue, which alone changes the row and then calls the observer.
 */
#include "export/job_queue_item.h"

#include "platform/dispatch/main_queue.h"

namespace {

constexpr double kFullProgress = 100;  // JobStatusRow::progress at the bar's end

}  // namespace

QVJobQueueItem::QVJobQueueItem(std::shared_ptr<JobImageDocument> document,
                               std::shared_ptr<ExportServices> services)
    : document_(std::move(document)), services_(std::move(services)) {}

std::shared_ptr<QVJobQueueItem> QVJobQueueItem::initWithFile(
    const std::filesystem::path& path, std::shared_ptr<ExportServices> services) {
  if (!services) return nullptr;
  std::shared_ptr<JobImageDocument> document = services->openImageDocument(path);
  return initWithImageDocument(std::move(document), std::move(services));
}

std::shared_ptr<QVJobQueueItem> QVJobQueueItem::initWithImageDocument(
    std::shared_ptr<JobImageDocument> document, std::shared_ptr<ExportServices> services) {
  // A null document from openImageDocument ends here too, which is how initWithFile comes to
  // return null.
  if (!document || !services) return nullptr;
  return std::shared_ptr<QVJobQueueItem>(
      new QVJobQueueItem(std::move(document), std::move(services)));
}

const IccProfile* QVJobQueueItem::outputProfile() const {
  if (file_type_ == kExportJxlLossy) return services_->displayP3_Profile();
  return output_profile_.get();
}

void QVJobQueueItem::setStatus(std::optional<std::string> text, double progress, bool isError) {
  // The task holds a shared_ptr, so the job lives until its row is updated even if the other
  // owners let go.
  dispatch::MainQueue::shared().async([job = shared_from_this(), text = text.value_or(""), progress,
                                       isError] { job->setStatusOnMain(text, progress, isError); });
}

void QVJobQueueItem::setNotice(std::string text) {
  dispatch::MainQueue::shared().async([job = shared_from_this(), text = std::move(text)] {
    // Set before setStatusOnMain, so the observer it calls already sees the flag.
    job->status_row_.isNotice = true;
    job->setStatusOnMain(text, kFullProgress, false);
  });
}

void QVJobQueueItem::setStatusOnMain(const std::string& text, double progress, bool isError) {
  JobStatusRow& row = status_row_;
  row.statusText = text;
  row.statusIsError = isError;
  if (isError) {
    row.animating = false;
    row.indeterminate = false;
    row.progressBarShown = false;
  } else if (progress >= 0) {
    // After a progress of -1, a value of 40 ends the animation and puts the bar at 40.
    if (row.indeterminate) {
      row.animating = false;
      row.indeterminate = false;
    }
    row.progress = progress;
  } else {
    row.indeterminate = true;
    row.animating = true;
  }
  if (status_observer_) status_observer_(row);
}
