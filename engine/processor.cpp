/*
 * Creates and ends a processor, wakes and cancels its preview passes, carries its messages to a
 * window or a job, and installs the document it works on. Passes are steered by a mutex, a
 * condition and atomic flags in the pass state, so a request made during a pass is remembered and
 * not lost. The window and job pointers are copied under linksMutex_ and called after it is
 * released. setImageDocument loads no pixels: it swaps the record under colorWorldMutex_ and marks
 * the document as changed for the next preparation.
 */
#include "engine/processor.h"

#include <utility>

#include "develop/detail/sharpening_planes.h"
#include "platform/foundation/user_defaults.h"

namespace {

// Answers whether this call raised the flag. One that is already up stays at 1, so repeated
// requests merge into one.
bool raiseFlag(std::atomic<int32_t>& flag) {
  int32_t expected = 0;
  return flag.compare_exchange_strong(expected, 1);
}

}  // namespace

std::string processorErrorMessage(std::string_view text, int code) {
  return std::string(text) + " (Error " + std::to_string(code) + ").";
}

// services_ must stay declared before colors_, whose initialiser copies it. The callback holds its
// own reference to the services and does not depend on the processor.
QVImageProcessor::QVImageProcessor(CreationKey, ProcessorMode mode,
                                   std::shared_ptr<ProcessorServices> services)
    : interactive_(mode == ProcessorMode::Interactive),
      services_(services ? std::move(services) : ProcessorServices::shared()),
      colors_([services = services_] { return services->internalUltraGamutRGB_Profile(); }) {}

std::shared_ptr<QVImageProcessor> QVImageProcessor::initWithMode(
    ProcessorMode mode, std::shared_ptr<ProcessorServices> services) {
  auto processor = std::make_shared<QVImageProcessor>(CreationKey{}, mode, std::move(services));
  if (!processor->colors_.buildFixedProfiles()) return nullptr;
  // This cannot move into the constructor: startInteractive calls weak_from_this, which yields an
  // empty pointer until a shared_ptr owns the object.
  if (processor->interactive_) processor->startInteractive();
  return processor;
}

// The preview thread is stopped while all members still exist. The observer's callback holds a
// bare `this`, so it has to be removed before the object goes.
QVImageProcessor::~QVImageProcessor() {
  killProcessingThread();
  if (optionsObserver_) services_->notificationCenter().remove_observer(*optionsObserver_);
}

// A stored -1 comes out as 4294967295.
uint32_t QVImageProcessor::readPreviewCacheSize() const {
  // Read as unsigned, so a negative preference means no limit.
  return static_cast<uint32_t>(services_->userDefaults().integer_for_key(kPreviewCacheSizeKey));
}

// Gets the pass state ready and connects the settings panel and the options notification. The
// preview thread itself waits for setImageWindowController to bring a window.
void QVImageProcessor::startInteractive() {
  imageCache_.resize(readPreviewCacheSize());
  {
    std::lock_guard lock(passState().mutex);
    passState().running = true;
    passState().doProcessing = false;
  }
  if (ProcessorSettingsPanel* panel = services_->settingsController()) {
    // The panel gets a weak pointer, so this hand-over does not keep the processor alive.
    panel->setImageProcessor(weak_from_this());
  }
  optionsObserver_ = services_->notificationCenter().add_observer(
      std::string(kGeneralOptionsChangedNotification), nullptr,
      [this](const foundation::Notification& notification) {
        handleGeneralOptionsChange(notification);
      });
}

// ----- passes and cancellation

void QVImageProcessor::flagProcessingUpdateNeeded() {
  // Trying the lock keeps the caller from waiting for a whole pass, since the mutex is held while
  // one runs.
  std::unique_lock lock(passState().mutex, std::try_to_lock);
  if (lock.owns_lock()) {
    passState().doProcessing = true;
    passState().condition.notify_all();
    return;
  }
  // A pass is running; it starts one more when it ends. The flag goes up before the thread's
  // state is read, so a thread that is only looking for work sees it or is woken here.
  raiseFlag(passState().updateNeeded);
  if (passState().idle.load()) {
    // Notifying under the mutex means the wake cannot fall between a waiter's check made under it
    // and the start of its wait.
    std::lock_guard idle(passState().mutex);
    passState().condition.notify_all();
  }
}

void QVImageProcessor::cancelCurrentProcessing() { raiseFlag(cancelProcessing_); }

void QVImageProcessor::clearCancelProcessing() {
  int32_t expected = 1;
  cancelProcessing_.compare_exchange_strong(expected, 0);
}

bool QVImageProcessor::processingCancelled() const { return cancelProcessing_.load() != 0; }

// The order matters: the cancel lets a running pass end early, which frees the mutex needed to
// drop the document. That mutex is released before stop() waits for the thread, which may need it
// to finish.
void QVImageProcessor::killProcessingThread() {
  raiseFlag(cancelProcessing_);
  {
    std::lock_guard lock(passState().mutex);
    imageDocument_.reset();
  }
  preview_.stop();
}

void QVImageProcessor::readBetweenPasses(const std::function<void()>& read) const {
  preview_.runBetweenPasses([&] {
    // `read` runs with colorWorldMutex_ held, so it must not call anything that takes that lock
    // again.
    std::lock_guard world(colorWorldMutex_);
    read();
  });
}

// ----- reporting

void QVImageProcessor::setImageWindowController(std::shared_ptr<ProcessorWindow> window) {
  // Worked out before the move below, which leaves `window` empty.
  const bool start = interactive_ && window;
  {
    std::lock_guard lock(linksMutex_);
    imageWindowController_ = std::move(window);
  }
  if (start) startPreviewThread();
}

void QVImageProcessor::setProcessingJob(std::shared_ptr<ProcessorJob> job) {
  std::lock_guard lock(linksMutex_);
  processingJob_ = std::move(job);
}

// A window takes precedence over a job, and with neither the message is dropped. The last argument
// of setStatus marks an error; updateStatus passes false there.
void QVImageProcessor::handleError(std::string_view title, std::string_view message) {
  std::shared_ptr<ProcessorWindow> window;
  std::shared_ptr<ProcessorJob> job;
  {
    // The lock covers the copying alone. A window or job that calls back into a setter from its
    // handler would otherwise block on linksMutex_.
    std::lock_guard lock(linksMutex_);
    window = imageWindowController_;
    job = processingJob_;
  }
  if (window) {
    window->displayCriticalAlertSheet(std::string(title), std::string(message));
  } else if (job) {
    job->setStatus(std::string(message), 0.0, true);
  }
}

void QVImageProcessor::reportLoadFailure(const std::string& alert, const std::string& statusLine) {
  std::shared_ptr<ProcessorWindow> window;
  {
    std::lock_guard lock(linksMutex_);
    window = imageWindowController_;
  }
  if (window) {
    window->imageLoadFailed(imageDocument_, std::string(kImageProcessorErrorTitle), alert);
  } else {
    handleError(kImageProcessorErrorTitle, statusLine);
  }
}

void QVImageProcessor::reportNotice(const std::string& text) {
  std::shared_ptr<ProcessorWindow> window;
  {
    std::lock_guard lock(linksMutex_);
    window = imageWindowController_;
  }
  if (window) {
    window->showNotice(imageDocument_, text);
    return;
  }
  std::lock_guard lock(skippedMutex_);
  // Repeated texts are all kept, in the order they came, until setImageDocument installs another
  // document.
  notices_.push_back(text);
}

void QVImageProcessor::withdrawNotice() {
  std::shared_ptr<ProcessorWindow> window;
  {
    std::lock_guard lock(linksMutex_);
    window = imageWindowController_;
  }
  if (window) window->withdrawNotice(imageDocument_);
}

std::vector<std::string> QVImageProcessor::notices() const {
  std::lock_guard lock(skippedMutex_);
  return notices_;
}

void QVImageProcessor::updateStatus(std::string_view status, double progress) {
  std::shared_ptr<ProcessorJob> job;
  {
    std::lock_guard lock(linksMutex_);
    // Once a window is attached, text progress is dropped even if a job is set as well.
    if (imageWindowController_) return;
    job = processingJob_;
  }
  if (job) job->setStatus(std::string(status), progress, false);
}

// ----- preview cache and scratch

void QVImageProcessor::handleGeneralOptionsChange(const foundation::Notification&) {
  if (interactive_) imageCache_.resize(readPreviewCacheSize());
}

// The record's plane is cleared only when it is the processor's own cfaBuffer_; a pointer to other
// memory is left alone.
void QVImageProcessor::freeTempProcessingBuffers() {
  processingScratch_.release();
  release_kept_planes();
  vImageTempBuffer_.release();
  // The record copy must not keep pointing at the freed plane.
  if (cfaBuffer_ && imageDocumentInfo_.cfa_pix == cfaBuffer_->data()) {
    imageDocumentInfo_.cfa_pix = nullptr;
    imageDocumentInfo_.cfa_pix_size = 0;
  }
  // Released last, as the comparison above needs the plane's address.
  cfaBuffer_.reset();
}

// ----- the document

void QVImageProcessor::setImageDocument(std::shared_ptr<ProcessorDocument> document) {
  // Setting the same document again changes nothing and causes no new load.
  if (document == imageDocument_) return;
  // This has to come before the document and its record are replaced, as it stores the data of the
  // current ones.
  cacheOutgoingDocument();
  // Without a document the record copy and the notices stay as they are, and processImagePrep
  // skips the load because imageDocument_ is null.
  if (!document) {
    std::lock_guard lock(colorWorldMutex_);
    params_.inputProfileChoice.reset();
    imageDocument_.reset();
    return;
  }
  {
    // What was said of the document that went stays readable until another comes.
    std::lock_guard lock(skippedMutex_);
    notices_.clear();
  }
  // A cancel left from an earlier load of this document would otherwise still stand when the next
  // preparation loads it.
  document->clearCancelLoading();
  {
    // Under the lock the settings' changes take, as they read the document.
    std::lock_guard lock(colorWorldMutex_);
    // `document` is empty after this move, so the lines below go through imageDocument_.
    imageDocument_ = std::move(document);
    if (const _QVImageInfo* info = imageDocument_->info()) {
      imageDocumentInfo_ = *info;
    } else {
      clear_image_info(&imageDocumentInfo_);
    }
    // The input profile was resolved against the document that went: the window's last
    // settings are resolved again against the one that comes, until its own arrive. A job sends
    // its settings after the document, so they are resolved afresh.
    if (interactive_ && params_.inputProfileChoice && inputProfileSettings_) {
      // Must follow the record's replacement, as the choice is resolved against the new document.
      resolveInputProfile(*inputProfileSettings_, *params_.inputProfileChoice);
    } else {
      params_.inputProfileChoice.reset();
    }
    // White measurements made on the old image do not hold for the new one. Forgetting them under
    // the lock also keeps a measurement still under way from being stored.
    forgetWhiteMeasurements();
  }
  // Makes the next processImagePrep call prepLoad, which lowers the flag once a load has fully
  // completed.
  imageDocumentHasChanged_ = true;
}
