/*
 * Stands in for the application and the image processor when export jobs are tested. The processor
 * logs its calls, renders a pattern that can be computed for any pixel, and can be held in the
 * middle of a job so that a test can cancel or release it. Jobs and tests may run on different
 * threads, so shared state is guarded by a mutex and changes are announced through a condition
 * variable.
 */
#include "tests/export/job_fixtures.h"

#include <cstring>

#include "platform/dispatch/main_queue.h"

namespace export_test {

// Pixel (1, 2) gives 9, 18 and 76. The values wrap at 256: red from column 51 on, green from row
// 36 on.
uint8_t numbered8(int64_t x, int64_t y, int channel) {
  if (channel == 0) return static_cast<uint8_t>(4 + 5 * x);
  if (channel == 1) return static_cast<uint8_t>(4 + 7 * y);
  return static_cast<uint8_t>(x * 31 + y * 17 + 11);
}

IccProfileHandle linear_profile(const std::string& description) {
  return icc_profile_create(rgb_profile_bytes(description, 0, 1.0));
}

void RecordingServices::removeJob(const std::shared_ptr<QVJobQueueItem>& job) {
  std::lock_guard lock(mutex_);
  removed_.push_back(job);
  // The path is copied now because the job is held weakly and may be gone when a test asks.
  removed_paths_.push_back(job->outputFilePath().value_or(""));
}

void RecordingServices::openFile(const std::filesystem::path& file, const std::string& appPath) {
  std::lock_guard lock(mutex_);
  opened_with.emplace_back(file, appPath);
}

bool RecordingServices::replaceImageFile(const std::filesystem::path& original,
                                         const std::function<void()>& replace) {
  // KeptOpen returns false without running replace. OnMainThread waits for the main queue to run
  // it, so a test has to keep pumping that queue.
  switch (replacing.load()) {
    case Replacing::KeptOpen: return false;
    case Replacing::OnMainThread: dispatch::MainQueue::shared().sync(replace); return true;
    case Replacing::AtOnce: break;
  }
  return ExportServices::replaceImageFile(original, replace);
}

std::vector<std::shared_ptr<QVJobQueueItem>> RecordingServices::removedJobs() const {
  std::lock_guard lock(mutex_);
  std::vector<std::shared_ptr<QVJobQueueItem>> jobs;
  // Expired jobs stay in the list as null, so its positions match those of removedPaths.
  for (const auto& job : removed_) jobs.push_back(job.lock());
  return jobs;
}

std::vector<std::string> RecordingServices::removedPaths() const {
  std::lock_guard lock(mutex_);
  return removed_paths_;
}

void FakeProcessor::setProcessingJob(const std::shared_ptr<QVJobQueueItem>& job) {
  std::lock_guard lock(mutex_);
  job_ = job;
}

void FakeProcessor::setImageDocument(const std::shared_ptr<JobImageDocument>& document) {
  // log takes the same mutex, which is not recursive, so it has to run before the lock.
  log(document ? "document" : "no document");
  std::lock_guard lock(mutex_);
  document_ = document;
}

void FakeProcessor::cancelCurrentProcessing() {
  std::lock_guard lock(mutex_);
  cancelled_ = true;
  changed_.notify_all();
}

int FakeProcessor::processImagePrep() {
  log("prep");
  // Imitates a document whose size becomes known only on loading; the cast requires it to be a
  // FakeDocument.
  if (document_size_after_prep) {
    std::lock_guard lock(mutex_);
    static_cast<FakeDocument&>(*document_).size = *document_size_after_prep;
  }
  if (prep_result != 0) {
    std::lock_guard lock(mutex_);
    job_->setStatus("Could not load the image.", 0, true);
  }
  return prep_result;
}

int FakeProcessor::processImage() {
  log("image");
  std::unique_lock lock(mutex_);
  // The start is announced before the wait, so waitUntilStarted also sees a job that is being
  // held.
  ++started_;
  changed_.notify_all();
  changed_.wait(lock, [&] { return !held_ || cancelled_; });
  // A cancel wins over a release, and one that came before this call still counts until
  // clearCancelRequest.
  if (cancelled_) {
    job_->setStatus("Processing cancelled.", 0, true);
    return -128;
  }
  rendered_ = render_size.value_or(document_->imageSize());
  const auto width = static_cast<int64_t>(rendered_.width);
  const auto height = static_cast<int64_t>(rendered_.height);
  // Three 16-bit samples make 6 bytes a pixel. A shared_ptr to void cannot delete by itself, so
  // free is passed along.
  pixels_ = std::shared_ptr<void>(std::malloc(static_cast<size_t>(width * height * 6)), std::free);
  auto* samples = static_cast<uint16_t*>(pixels_.get());
  for (int64_t y = 0; y < height; ++y) {
    for (int64_t x = 0; x < width; ++x) {
      for (int c = 0; c < 3; ++c) {
        // Times 257 spreads 0 to 255 exactly over 0 to 65535, so rounding back to 8 bits restores
        // the pattern.
        samples[(y * width + x) * 3 + c] = static_cast<uint16_t>(numbered8(x, y, c) * 257);
      }
    }
  }
  return 0;
}

RenderedImage FakeProcessor::takeSourceImage() {
  std::lock_guard lock(mutex_);
  const auto width = static_cast<int64_t>(rendered_.width);
  // Braced values are evaluated from left to right, so the address is read before pixels_ is moved
  // away.
  RenderedImage image{{pixels_.get(), static_cast<int64_t>(rendered_.height), width, width * 6},
                      std::move(pixels_)};
  return image;
}

void FakeProcessor::hold() {
  std::lock_guard lock(mutex_);
  held_ = true;
}

void FakeProcessor::release() {
  std::lock_guard lock(mutex_);
  held_ = false;
  changed_.notify_all();
}

bool FakeProcessor::waitUntilStarted(int count, std::chrono::seconds timeout) {
  std::unique_lock lock(mutex_);
  // The count runs over the processor's whole life, so waiting for a second job means asking for
  // 2.
  return changed_.wait_for(lock, timeout, [&] { return started_ >= count; });
}

std::vector<std::string> FakeProcessor::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

void FakeProcessor::log(std::string event) {
  std::lock_guard lock(mutex_);
  events_.push_back(std::move(event));
}

std::shared_ptr<QVJobQueueItem> make_pattern_job(std::shared_ptr<RecordingServices> services,
                                                 QVExportFileType type, int64_t width,
                                                 int64_t height,
                                                 const std::filesystem::path& path) {
  auto document = std::make_shared<FakeDocument>();
  document->size = {static_cast<double>(width), static_cast<double>(height)};
  auto job = QVJobQueueItem::initWithImageDocument(document, std::move(services));
  job->setFileType(type);
  job->setSettings(std::make_shared<QVSettings>());
  job->setOutputFilePath(path.string());
  job->setJpegQuality(1024);
  job->setResolution(300);
  const IccProfileHandle profile = rgb_profile("Output RGB");
  job->setOutputProfile(profile.get());
  return job;
}

QVSettings& settings_of(const QVJobQueueItem& job) { return *job.settings(); }

bool pump_until(const std::function<bool()>& done, std::chrono::seconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  // The condition is tested before the clock, so one that already holds succeeds without pumping.
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    dispatch::MainQueue::shared().pump_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace export_test
