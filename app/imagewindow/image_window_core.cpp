/*
 * Runs an image window without its widgets: it keeps the current image, zoom, strip and frames,
 * and tells the surface what to draw. Selecting an image shows its stored preview, hands its
 * engine document to the processor, then sends the settings and settles the scale. Renders come
 * back through a weak link on the processor's thread, are numbered there, converted on a worker
 * and offered to the frame store before the main queue redraws. The current document and the
 * warnings are shared between threads, each under its own mutex. The surface pointer is cleared
 * when the widgets go, so queued work checks it on the main queue before drawing.
 */
#include "app/imagewindow/image_window_core.h"

#include <cmath>

#include "app/document/engine_document.h"
#include "app/document/info_command.h"
#include "app/imagewindow/window_texts.h"
#include "app/metadata/document_metadata.h"
#include "engine/processor.h"
#include "platform/dispatch/main_queue.h"
#include "platform/dispatch/thread_pool.h"
#include "platform/foundation/user_defaults.h"
#include "platform/icc/icc_profile.h"

namespace {

// When this is on and a scale has been set, selecting another image keeps the zoom and the
// relative centre instead of restoring the image's own.
constexpr const char* kSamePreviewScaleKey = "UseSamePreviewScaleForAllImages";

// The processor's view of the window; it outlives neither the core's processor nor calls
// into a core that is gone.
class ProcessorWindowLink : public ProcessorWindow {
 public:
  // The core owns the processor, which is given this link; a strong pointer here could close a
  // cycle that keeps the core from being destroyed. Each call locks the weak pointer for its own
  // duration and is dropped when the core is gone.
  explicit ProcessorWindowLink(std::weak_ptr<ImageWindowCore> core) : core_(std::move(core)) {}
  void displayCriticalAlertSheet(const std::string& title, const std::string& message) override {
    if (auto core = core_.lock()) core->displayCriticalAlertSheet(title, message);
  }
  void imageLoadFailed(const std::shared_ptr<ProcessorDocument>& document, const std::string& title,
                       const std::string& message) override {
    if (auto core = core_.lock()) core->imageLoadFailed(document, title, message);
  }
  void showNotice(const std::shared_ptr<ProcessorDocument>& document,
                  const std::string& text) override {
    if (auto core = core_.lock()) core->showNotice(document, text);
  }
  void withdrawNotice(const std::shared_ptr<ProcessorDocument>& document) override {
    if (auto core = core_.lock()) core->withdrawNotice(document);
  }
  void startProgressBar() override {
    if (auto core = core_.lock()) core->setBusy(true);
  }
  void stopProgressBar() override {
    if (auto core = core_.lock()) core->setBusy(false);
  }
  void imageChanged(std::shared_ptr<const PreviewImage> full,
                    std::shared_ptr<const PreviewImage> visible, double targetX, double targetY,
                    double targetWidth, double targetHeight, double offsetX, double offsetY,
                    const IccProfile* profile) override {
    if (auto core = core_.lock()) {
      core->imageChanged(std::move(full), std::move(visible),
                         {targetX, targetY, targetWidth, targetHeight}, offsetX, offsetY, profile);
    }
  }

 private:
  std::weak_ptr<ImageWindowCore> core_;
};

// Reads one metadata field through `read`. A document without info gives nullopt, the same as a
// missing field, so callers handle one case.
std::optional<std::string> field(const QVImageDocument& document,
                                 std::optional<std::string> (*read)(const _QVImageInfo&)) {
  return document.info() ? read(*document.info()) : std::nullopt;
}

StatusTexts statusTexts(const QVImageDocument& document) {
  namespace md = document_metadata;
  StatusTexts status;
  status.makeModelLens = window_texts::makeModelLens(
      document.getCameraMakeString(), document.getCameraModelString(), field(document, md::lens));
  status.shutterSpeed = window_texts::shutterSpeedText(field(document, md::shutterSpeed));
  status.aperture = window_texts::orDashes(field(document, md::aperture));
  status.iso = window_texts::isoText(field(document, md::isoSpeedText));
  status.focalLength = window_texts::orDashes(field(document, md::focalLength));
  return status;
}

// The file name without its folders, or "Untitled" for a document that has no file. The title and
// the notice line both use it.
std::string displayName(const QVImageDocument& document) {
  const auto path = document.fileURL();
  return path ? path->filename().string() : std::string("Untitled");
}

}  // namespace

// The constructor is private, so std::make_shared cannot reach it. The core must be held by a
// shared pointer, because its queued work and the processor link start from weak_from_this.
std::shared_ptr<ImageWindowCore> ImageWindowCore::create(Links links) {
  return std::shared_ptr<ImageWindowCore>(new ImageWindowCore(std::move(links)));
}

// The hooks capture a plain `this`, since the strip and the thumbnail developer are members of the
// core. weak_from_this still yields an empty pointer during construction, so nothing here may
// queue work; the hooks call it later, when they run.
ImageWindowCore::ImageWindowCore(Links links) : links_(std::move(links)) {
  ThumbStripModel::Hooks hooks;
  hooks.selectDocument = [this](const Document& document) { selectImageDocument(document); };
  hooks.closeDocument = [this](const Document& document) {
    // The maps are keyed by the document's address. Entries must go when the document closes, or a
    // new document allocated at the same address would be taken for the old one and get its engine
    // document or its failure mark.
    const auto engine = engineDocuments_.find(document.get());
    if (engine != engineDocuments_.end()) {
      // The processor is asked to drop its cached work while the engine document is still at hand;
      // the next line lets go of the map's reference.
      if (processor_) processor_->removeImageDocumentFromCache(engine->second);
      engineDocuments_.erase(engine);
    }
    failedDocuments_.erase(document.get());
    thumbnails_->forget(document.get());
    if (links_.documentClosed) links_.documentClosed(document);
  };
  hooks.closeWindow = [this] {
    windowWillClose();
    links_.surface->closeWindow();
  };
  hooks.windowEmptied = [this] { showNoImage(); };
  strip_ = std::make_unique<ThumbStripModel>(std::move(hooks), *links_.defaults);
  ThumbnailDeveloper::Links developing;
  developing.services = links_.services;
  developing.display = links_.display;
  developing.developed = [this](const Document&) {
    laterOnSurface([](ImageWindowSurface& surface) { surface.stripChanged(); });
  };
  thumbnails_ = std::make_unique<ThumbnailDeveloper>(std::move(developing));
}

ImageWindowCore::~ImageWindowCore() {
  // The destructor's body runs before any member is destroyed, so the processing thread is told to
  // end while the frame store and the mutexes still exist.
  if (processor_) processor_->killProcessingThread();
}

// Returns a shared pointer copied under the lock, so the caller's document stays alive even if
// another is selected meanwhile. The mutex is not recursive: never call this while holding
// currentMutex_.
ImageWindowCore::Document ImageWindowCore::currentImageDocument() const {
  std::lock_guard lock(currentMutex_);
  return current_;
}

// Made on first need, as it cannot be linked in the constructor, where weak_from_this is empty.
// Later calls do nothing; if the processor could not be made, the next call tries again.
void ImageWindowCore::startProcessor() {
  if (processor_) return;
  processor_ = QVImageProcessor::initWithMode(ProcessorMode::Interactive, links_.services);
  if (processor_)
    processor_->setImageWindowController(std::make_shared<ProcessorWindowLink>(weak_from_this()));
}

void ImageWindowCore::addImageDocument(const Document& document) {
  strip_->addImageDocument(document);
  thumbnails_->develop(document, imageReadOptionsFromDefaults(*links_.defaults));
  links_.surface->showWindow();
  startProcessor();
  links_.surface->setCountText(strip_->countText());
  links_.surface->stripChanged();
}

void ImageWindowCore::selectImageDocument(const Document& document) {
  const Document previous = currentImageDocument();
  // Selecting the current image again does nothing. This also ends the recursion should the strip
  // call its select hook during the hand-over below, because current_ is already the new document
  // by then.
  if (!document || document == previous) return;
  std::pair<double, double> centre{0.5, 0.5};
  if (previous) {
    // The centre must be read before setupNewImage replaces what the view shows. It is kept on the
    // old document for its return, and in `centre` for the shared-scale case at the end.
    centre = links_.surface->viewCentre();
    previous->setImageViewCentre(centre);
    previous->imageDocumentDeselected();
  }
  {
    // Held just for the assignment: updateTitle and the calls after it take the same mutex through
    // currentImageDocument and would deadlock inside this scope.
    std::lock_guard lock(currentMutex_);
    current_ = document;
  }
  updateTitle();
  links_.surface->setStatus(statusTexts(*document));
  links_.surface->setupNewImage(document->rotatedImageSize());
  updateNotice(document);
  const auto path = document->fileURL();
  links_.surface->setInfoFields(infoPanelFields(*document, path ? *path : std::filesystem::path()));

  // Read before the hand-over: the panel's orientation report may fit the image meanwhile.
  const float remembered = document->imageViewScale();
  const std::pair<double, double> rememberedCentre = document->imageViewCentre();
  strip_->selectImageDocument(document);
  links_.surface->setCountText(strip_->countText());
  links_.surface->stripChanged();
  // Until its first render the image shows the preview embedded in its file (or its last
  // render, when it was shown before).
  ShownFrame embedded;
  // A fresh number puts this preview after frames numbered earlier, so a late conversion of the
  // previous image's render does not replace it.
  embedded.sequence = frames_.nextSequence();
  embedded.full = document->thumbImage();
  frames_.offer(std::move(embedded));
  links_.surface->frameChanged();
  startProcessor();
  if (processor_) {
    // The first selection finds a null entry, which operator[] has just inserted, and fills it.
    // Later selections pass the same engine document again.
    auto& engine = engineDocuments_[document.get()];
    if (!engine) engine = std::make_shared<EngineDocument>(document);
    // The processor must know the image before settings reach it: settingsChanged passes the
    // settings alone, without saying which document they belong to.
    processor_->imageDocumentChanged(engine);
  }
  // The settings panel, when there is one, sends the processor the settings it edits.
  if (links_.imageLoaded)
    links_.imageLoaded(document);
  else
    settingsChanged();

  // zoom_ already holds the wanted scale, so only the view is told. applyScale is not used, and
  // the scale this document remembers stays as it was.
  if (links_.defaults->bool_for_key(kSamePreviewScaleKey) && zoom_.scale() != ZoomModel::kNoScale) {
    links_.surface->setViewScale(zoom_.scale());
    links_.surface->centreOn(centre.first, centre.second);
    return;
  }
  // The previous image's scale must not carry over. A remembered scale of 0 means that none has
  // been set for this document, so it is fitted.
  zoom_.forgetScale();
  if (remembered != 0) {
    scaleImageTo(remembered);
    // Centring follows scaling, because the same fraction of the image lies at another scroll
    // position once the frame's size changes.
    links_.surface->centreOn(rememberedCentre.first, rememberedCentre.second);
  } else {
    scaleToFit();
  }
}

void ImageWindowCore::documentFileMoved(const Document& document) {
  if (!document || document != currentImageDocument()) return;
  updateTitle();
  // The notice line starts with the file's name, so it is rebuilt along with the title.
  updateNotice(document);
  const auto path = document->fileURL();
  links_.surface->setInfoFields(infoPanelFields(*document, path ? *path : std::filesystem::path()));
}

void ImageWindowCore::settingsChanged() {
  const Document document = currentImageDocument();
  if (!processor_ || !document) return;
  // The local shared pointer keeps the settings alive while the processor is handed the raw
  // pointer.
  const std::shared_ptr<QVSettings> settings = document->currentSettings();
  processor_->settingsChanged(settings.get());
}

void ImageWindowCore::imageOrientationChanged() {
  const Document document = currentImageDocument();
  if (!document || !links_.surface) return;
  links_.surface->setupImageOrientation(document->rotationDegrees(),
                                        document->rotationAdjustmentDegrees(),
                                        document->flipHorizontal(), document->flipVertical());
  // The fit is worked out from the rotated size, so a turn can change it. Outside fit mode the
  // user's scale is kept.
  if (zoom_.scaleToFitMode()) scaleToFit();
}

void ImageWindowCore::setupCrop(bool applyCrop, int32_t constraint, const QVRect& rect) {
  if (currentImageDocument() && links_.surface)
    links_.surface->setupCrop(applyCrop, constraint, rect);
}

void ImageWindowCore::updateTitle() {
  const Document document = currentImageDocument();
  links_.surface->setTitle(
      document ? window_texts::windowTitle(displayName(*document), zoom_.scale()) : std::string());
}

// The fit for the preview area and the rotated image. Returns 0 without a document, which
// scaleToFit takes as nothing to apply.
float ImageWindowCore::fitScale() const {
  const Document document = currentImageDocument();
  if (!document) return 0;
  const QVSize content = links_.surface->previewContentSize();
  const QVSize image = document->rotatedImageSize();
  return fit_scale(content.width, content.height, image.width, image.height);
}

// Carries the scale now in zoom_ to the document, the view, the zoom field and the title; call it
// after the model has changed. `clamped` makes the surface beep.
void ImageWindowCore::applyScale(bool clamped) {
  if (clamped) links_.surface->beep();
  if (const Document document = currentImageDocument()) document->setImageViewScale(zoom_.scale());
  links_.surface->setViewScale(zoom_.scale());
  // A whole percentage with halves rounded away from zero: a scale of 0.125 gives 12.5 and shows
  // as 13.
  links_.surface->setZoomText(std::to_string(static_cast<int>(std::lround(zoom_.scale() * 100))));
  updateTitle();
}

// The model changes first and returns the clamped flag as the argument, so applyScale already
// reads the new scale.
void ImageWindowCore::scaleImageTo(float scale) { applyScale(zoom_.scaleImageTo(scale)); }
void ImageWindowCore::zoomIn() { applyScale(zoom_.zoomIn()); }
void ImageWindowCore::zoomOut() { applyScale(zoom_.zoomOut()); }
void ImageWindowCore::actualSize() { applyScale(zoom_.actualSize(fitScale())); }

void ImageWindowCore::scaleToFit() {
  const float fit = fitScale();
  const bool clamped = zoom_.scaleToFit(fit);
  // The model hears of a fit of 0 too, but no scale is then pushed to the view or stored on a
  // document.
  if (fit > 0) applyScale(clamped);
}

void ImageWindowCore::windowDidResize() {
  if (zoom_.scaleToFitMode()) scaleToFit();
}

void ImageWindowCore::imageViewRectChanged(const ImageViewState& view) {
  if (processor_) processor_->imageViewRectChanged(&view);
}

bool ImageWindowCore::windowShouldClose() { return strip_->askToSaveAllImages(*links_.prompt); }

void ImageWindowCore::windowWillClose() {
  // Loading is cancelled first, while the current document can still be reached; closing the
  // images and showNoImage take it away.
  if (const Document document = currentImageDocument()) document->cancelLoading();
  strip_->closeAllImages();
  showNoImage();
}

void ImageWindowCore::showNoImage() {
  ShownFrame empty;
  {
    // Numbered with the image gone, so that a render numbered before is shown under it and
    // none is numbered after (imageChanged).
    std::lock_guard lock(currentMutex_);
    current_.reset();
    empty.sequence = frames_.nextSequence();
  }
  frames_.offer(std::move(empty));
  links_.surface->setInfoFields({});
  links_.surface->setTitle({});
  links_.surface->setStatus({});
  links_.surface->setCountText({});
  updateNotice(nullptr);
  links_.surface->frameChanged();
  // Null reports clear what the receivers show of the last image. This call comes from the main
  // thread while those in imageChanged come from the processor's, so the receiver must accept
  // both.
  if (links_.previewFinished) links_.previewFinished(nullptr, nullptr);
  if (links_.imageLoaded) links_.imageLoaded(nullptr);
}

// Works in two stages: the calling thread numbers the render and retains its data, then a worker
// does the slow colour conversion. Conversions may finish out of order, and the numbers let the
// frame store sort that out.
void ImageWindowCore::imageChanged(std::shared_ptr<const PreviewImage> full,
                                   std::shared_ptr<const PreviewImage> visible, ViewRect target,
                                   double offsetX, double offsetY, const IccProfile* profile) {
  // A render that ends after its image closed would bring it back into an empty window.
  uint64_t sequence = 0;
  {
    // The check and the numbering share one lock with showNoImage. If the render takes 7 and the
    // emptying takes 8, frame 7 is refused once 8 is kept; if the window is emptied first, the
    // render stops at the check.
    std::lock_guard lock(currentMutex_);
    if (!current_) return;
    sequence = frames_.nextSequence();
  }
  if (links_.previewFinished) links_.previewFinished(full, full ? profile : nullptr);
  if (!full && !visible) {
    // The processor clears the view when the image changes: the new image's embedded preview
    // stays until its render comes.
    ShownFrame cleared;
    cleared.sequence = sequence;
    if (const Document document = currentImageDocument()) cleared.full = document->thumbImage();
    frames_.offer(std::move(cleared));
    laterOnSurface([](ImageWindowSurface& surface) { surface.frameChanged(); });
    return;
  }
  // The profile belongs to the caller, and the worker runs after this call has returned. It takes
  // its own reference, which the deleter releases with the last copy.
  std::shared_ptr<const IccProfile> retained(icc_profile_retain(profile).release(),
                                             IccProfileDeleter());
  std::weak_ptr<ImageWindowCore> weak = weak_from_this();
  // The weak pointer keeps a waiting conversion from holding a closed window's core. Once it runs,
  // `core` holds the object until the end, so the last reference may be dropped on this worker.
  dispatch::global_async([weak, sequence, full = std::move(full), visible = std::move(visible),
                          target, offsetX, offsetY, retained = std::move(retained)] {
    const auto core = weak.lock();
    if (!core) return;
    // Read before converting and compared after the frame is kept. Reading it later could miss a
    // profile change that came during the conversion.
    const uint64_t generation = core->links_.display->generation();
    ShownFrame frame;
    frame.sequence = sequence;
    if (full) frame.full = core->links_.display->convert(*full, retained.get());
    if (visible) frame.visible = core->links_.display->convert(*visible, retained.get());
    frame.target = target;
    frame.offsetX = offsetX;
    frame.offsetY = offsetY;
    // The unconverted images and their profile stay with the frame: redisplayShownFrame converts
    // them again for a new screen profile, and setClippingWarnings makes new masks from them.
    frame.sourceFull = full;
    frame.sourceVisible = visible;
    frame.profile = retained;
    // A copy of the pointer is taken here because the frame is moved into the store below.
    const std::shared_ptr<const DisplayImage> thumbnail = frame.full;
    {
      // Marked and offered under one lock, so a change of warnings meanwhile is not lost.
      std::lock_guard lock(core->warningsMutex_);
      // The masks are made from the render itself, not from its conversion for the screen, and
      // from the visible part when there is one.
      frame.masks = core->maskMaker_.make(visible ? visible.get() : full.get(), core->warnings_);
      // A refused frame is already out of date, so it updates no thumbnail and asks for no redraw.
      if (!core->frames_.offer(std::move(frame))) return;
    }
    const Document document = core->currentImageDocument();
    if (document && thumbnail)
      document->setThumbImageLiveUpdate(thumbnail, sequence, {full, retained});
    // The screen's profile changed while the frame was converted: its pass over the shown
    // frame may have come before this one was kept.
    if (generation != core->links_.display->generation()) {
      core->redisplayShownFrame();
      if (document) document->redisplayThumbImage(*core->links_.display);
    }
    core->laterOnSurface([](ImageWindowSurface& surface) {
      surface.frameChanged();
      surface.stripChanged();
    });
  });
}

void ImageWindowCore::displayProfileChanged(IccProfileHandle profile) {
  // Stops when the transform reports no change, which saves converting everything again.
  if (!links_.display->setDisplayProfile(std::move(profile))) return;
  std::weak_ptr<ImageWindowCore> weak = weak_from_this();
  // The list of cells is copied on the main thread, so the worker walks its own copy while the
  // strip may change.
  dispatch::global_async([weak, documents = strip_->cells()] {
    const auto core = weak.lock();
    if (!core) return;
    core->redisplayShownFrame();
    for (const Document& document : documents) document->redisplayThumbImage(*core->links_.display);
    core->laterOnSurface([](ImageWindowSurface& surface) {
      surface.frameChanged();
      surface.stripChanged();
    });
  });
}

// Works on a snapshot of the shown frame. A half without a source keeps its present image, and the
// sequence goes along because a newer frame may have been kept during the conversion.
void ImageWindowCore::redisplayShownFrame() {
  const ShownFrame shown = frames_.current();
  // A preview read from the file is shown as it is; only renders are colour-matched.
  if (!shown.sourceFull && !shown.sourceVisible) return;
  DisplayTransform& display = *links_.display;
  frames_.setDisplayImages(
      shown.sequence,
      shown.sourceFull ? display.convert(*shown.sourceFull, shown.profile.get()) : shown.full,
      shown.sourceVisible ? display.convert(*shown.sourceVisible, shown.profile.get())
                          : shown.visible);
}

void ImageWindowCore::setClippingWarnings(const ClippingWarningOptions& options) {
  {
    // Held from storing the options to marking the shown frame. A worker holding the lock first
    // has its frame offered before it is read here, so it is marked again; a worker coming later
    // already marks with the new options.
    std::lock_guard lock(warningsMutex_);
    warnings_ = options;
    const ShownFrame shown = frames_.current();
    // Prefers the visible part as imageChanged does, so masks made again come from the same image.
    const PreviewImage* source =
        shown.sourceVisible ? shown.sourceVisible.get() : shown.sourceFull.get();
    frames_.setMasks(shown.sequence, maskMaker_.make(source, options));
  }
  links_.surface->frameChanged();
}

ClippingWarningOptions ImageWindowCore::clippingWarnings() const {
  std::lock_guard lock(warningsMutex_);
  return warnings_;
}

void ImageWindowCore::displayCriticalAlertSheet(const std::string& title,
                                                const std::string& message) {
  std::weak_ptr<ImageWindowCore> weak = weak_from_this();
  // May be called from another thread, so the strings are copied and the prompt waits for the main
  // queue. If the core or its surface has gone by then, the alert is dropped.
  dispatch::MainQueue::shared().async([weak, title, message] {
    const auto core = weak.lock();
    if (core && core->links_.surface) core->alertOnce(title, message);
  });
}

void ImageWindowCore::alertOnce(const std::string& title, const std::string& message) {
  // A pass that fails again while its alert is up (its modal loop runs the main queue) must
  // not stack a second one.
  if (!alertsShown_.emplace(title, message).second) return;
  PromptAlert alert;
  alert.style = PromptAlert::Style::Critical;
  alert.title = title;
  alert.message = message;
  alert.buttons = {"OK"};
  // The entry stays in alertsShown_ for as long as the prompt is up and is removed afterwards, so
  // the same failure can be reported again later. Both callers hold a shared pointer to the core,
  // which keeps it alive across the modal loop.
  links_.prompt->ask(alert);
  alertsShown_.erase({title, message});
}

void ImageWindowCore::imageLoadFailed(const std::shared_ptr<ProcessorDocument>& document,
                                      const std::string& title, const std::string& message) {
  const auto engine = std::dynamic_pointer_cast<EngineDocument>(document);
  // A document of another kind has no image behind it to close, so just the alert is shown.
  if (!engine) return displayCriticalAlertSheet(title, message);
  std::weak_ptr<ImageWindowCore> weak = weak_from_this();
  dispatch::MainQueue::shared().async([weak, image = engine->document(), title, message] {
    const auto core = weak.lock();
    if (core && core->links_.surface) core->closeFailedDocument(image, title, message);
  });
}

// Main thread. The closeDocument hook clears the failure mark, so a document is reported again if
// it fails after being closed.
void ImageWindowCore::closeFailedDocument(const Document& document, const std::string& title,
                                          const std::string& message) {
  // Reported once while it is open; an image closed meanwhile needs no alert.
  if (strip_->indexOf(document) < 0 || !failedDocuments_.insert(document.get()).second) return;
  alertOnce(title, message);
  // The alert's modal loop runs the main queue, so the image may have been closed or the window
  // detached while it was up. Both are checked again.
  if (strip_->indexOf(document) < 0 || !links_.surface) return;
  if (links_.imageFailed) links_.imageFailed(document, message);
  // The user keeps their place in the strip, as after closing the image.
  strip_->closeImageDocument(document, *links_.prompt, ThumbStripModel::Successor::Neighbour);
  // Checked once more, since closing goes through the prompt and the strip's hooks.
  if (links_.surface) links_.surface->stripChanged();
}

void ImageWindowCore::setBusy(bool busy) {
  laterOnSurface([busy](ImageWindowSurface& surface) { surface.setBusy(busy); });
}

void ImageWindowCore::showNotice(const std::shared_ptr<ProcessorDocument>& document,
                                 const std::string& text) {
  keepNotice(document, text);
}

// An empty text stands for no notice; updateNotice then clears the line.
void ImageWindowCore::withdrawNotice(const std::shared_ptr<ProcessorDocument>& document) {
  keepNotice(document, std::string());
}

void ImageWindowCore::keepNotice(const std::shared_ptr<ProcessorDocument>& document,
                                 std::string text) {
  const auto engine = std::dynamic_pointer_cast<EngineDocument>(document);
  if (!engine) return;
  std::weak_ptr<ImageWindowCore> weak = weak_from_this();
  dispatch::MainQueue::shared().async([weak, image = engine->document(), text = std::move(text)] {
    // Set before the core is looked up: the notice belongs to the document and is kept even when
    // the window is gone or shows another image.
    image->setDevelopNotice(text);
    // Said of an image the window has moved on from, it would be read as the current one's:
    // it shows when its image is current again.
    const auto core = weak.lock();
    if (core && core->links_.surface && core->currentImageDocument() == image)
      core->updateNotice(image);
  });
}

// With the file a.dng and the notice "No profile", the line reads "a.dng: No profile".
void ImageWindowCore::updateNotice(const Document& document) {
  const bool none = !document || document->developNotice().empty();
  links_.surface->setNotice(none ? std::string()
                                 : displayName(*document) + ": " + document->developNotice());
}

// The surface is tested on the main thread, the same thread on which detachSurface clears it, so
// the pointer needs no lock. `show` should capture what it needs by value, as it runs after the
// caller has returned.
void ImageWindowCore::laterOnSurface(std::function<void(ImageWindowSurface&)> show) {
  std::weak_ptr<ImageWindowCore> weak = weak_from_this();
  dispatch::MainQueue::shared().async([weak, show = std::move(show)] {
    const auto core = weak.lock();
    if (core && core->links_.surface) show(*core->links_.surface);
  });
}

// Once the pointer is null, queued work finds it so and does nothing. Methods that use the surface
// without a test, such as the zoom calls, must not be called after this.
void ImageWindowCore::detachSurface() {
  links_.surface = nullptr;
  // On the main thread, while it still waits: the core itself may go on another thread later.
  thumbnails_->stop();
}
