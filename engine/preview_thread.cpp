/*
 * Carries out the preview passes of the processor on the thread that startPreviewThread sets up.
 * Each pass first adopts a posted document switch, then, if there is a document, takes over the
 * newest view state, prepares the image, cuts the source buffers that are out of date, renders
 * them and hands copies to the window. View reports come in through imageViewRectChanged, which
 * only posts a state and asks for a pass; the pass itself picks it up in doImageViewRectChanged.
 */
#include <cstring>
#include <mutex>

#include "engine/processor.h"

namespace {

// The result owns tightly packed pixels, so it does not depend on the bitmap, which later passes
// render into again. The row length counts samples, while rowBytes counts bytes and may include
// padding.
std::shared_ptr<PreviewImage> copyPreview(const QVBitmap& bitmap) {
  if (!bitmap.data || bitmap.width == 0 || bitmap.height == 0) return nullptr;
  auto image = std::make_shared<PreviewImage>();
  image->width = bitmap.width;
  image->height = bitmap.height;
  const uint64_t row = bitmap.width * 3;
  image->pixels.resize(row * bitmap.height);
  for (uint64_t y = 0; y < bitmap.height; ++y) {
    std::memcpy(image->pixels.data() + y * row,
                static_cast<const uint8_t*>(bitmap.data) + y * bitmap.rowBytes,
                row * sizeof(uint16_t));
  }
  return image;
}

}  // namespace

void QVImageProcessor::startPreviewThread() {
  // The thread reaches the processor only through a weak pointer, and keeps it alive for the
  // length of a pass.
  preview_.start(
      [weak = weak_from_this(), lastPassSucceeded = false]() mutable -> std::shared_ptr<void> {
        std::shared_ptr<QVImageProcessor> self = weak.lock();
        // Null ends the loop: the processor is gone. The flag captured beside the weak pointer
        // lives as long as the loop and carries one pass's outcome to the next.
        if (!self) return nullptr;
        self->clearCancelProcessing();
        self->settingsChanges_.passStarts();
        self->adoptDocumentSwitch();
        if (self->imageDocument_) self->runPreviewPass(lastPassSucceeded);
        self->settingsChanges_.passEnds();
        return self;
      });
}

void QVImageProcessor::runPreviewPass(bool& lastPassSucceeded) {
  std::shared_ptr<ProcessorWindow> window;
  {
    // The lock covers only the copy of the pointer; the copy keeps the window alive until its
    // progress bar is stopped.
    std::lock_guard lock(linksMutex_);
    window = imageWindowController_;
  }
  if (window) window->startProgressBar();
  // A new image or a new demosaic changes the whole source, so the previews are cut again.
  bool sourceChanges = imageDocumentHasChanged_;
  {
    std::lock_guard lock(colorWorldMutex_);
    sourceChanges =
        sourceChanges || params_.imageInterpolationNeeded || params_.lensCorrectionChanged;
  }
  if (sourceChanges) previewBuffers_.wholeChanged();
  doImageViewRectChanged();
  // Read only after the source and view changes above are recorded, since both bear on what this
  // pass must render.
  const bool visOnly = previewBuffers_.visibleOnly();
  // Only the low 16 bits count as failure. The cancel status -9999 has 0xD8F1 there, so a
  // cancelled step skips the later ones like a failed one.
  auto ok = [](int32_t status) { return (status & 0xffff) == 0; };
  int32_t status = processImagePrep(true);
  if (ok(status) && previewBuffers_.wholeUpdateNeeded()) {
    status = setupPreviewBuffers();
    if (status != 0) {
      handleError(kImageProcessorErrorTitle,
                  processorErrorMessage("Image preview buffer creation failed", status));
    } else if (!processingCancelled()) {
      // A cut that was cancelled may be incomplete, so it is not recorded as done.
      previewBuffers_.wholeCut();
    }
  }
  if (ok(status) && previewBuffers_.visibleUpdateNeeded()) {
    status = setupVisPreviewBuffer();
    if (status != 0) {
      handleError(kImageProcessorErrorTitle,
                  processorErrorMessage("Image preview (zoom) buffer creation failed", status));
    } else if (!processingCancelled()) {
      previewBuffers_.visibleCut();
    }
  }
  const PreviewBuffers& previews = previewBuffers_;
  // The visible part is rendered alone only if the pass before succeeded; otherwise the whole
  // preview might be left over from a failed render. The first pass starts with false and so
  // renders the whole.
  if (visOnly && lastPassSucceeded) {
    if (ok(status))
      status = processImage(previews.visibleSource(), previews.visibleDestination(), true, false);
  } else {
    if (ok(status))
      status = processImage(previews.wholeSource(), previews.wholeDestination(), false, false);
    if (ok(status) && previews.visibleSource().data)
      status = processImage(previews.visibleSource(), previews.visibleDestination(), true, false);
  }
  previewBuffers_.passDone();
  lastPassSucceeded = ok(status);
  if (lastPassSucceeded && window) handOverPreview();
  if (window) window->stopProgressBar();
}

void QVImageProcessor::handOverPreview() {
  std::shared_ptr<ProcessorWindow> window;
  {
    std::lock_guard lock(linksMutex_);
    window = imageWindowController_;
  }
  const PreviewBuffers& previews = previewBuffers_;
  // The whole preview goes along even when only the visible part was rendered, with the pixels of
  // an earlier pass. Without it nothing is handed over.
  const auto full = copyPreview(previews.wholeDestination());
  if (!window || !full) return;
  const auto vis = copyPreview(previews.visibleDestination());
  ViewRect target;
  double offsetX = 0, offsetY = 0;
  if (vis) {
    vis->originX = previews.visibleOriginX();
    vis->originY = previews.visibleOriginY();
    target = imageView_.adopted().visibleRect;
    offsetX = previews.viewOffsetX();
    offsetY = previews.viewOffsetY();
  }
  // Held through imageChanged, so that the check and the handover are one step for anyone who
  // posts a switch under this mutex.
  std::lock_guard lock(documentSwitch_.mutex);
  // The view was cleared for another image: this one's frame must not come back.
  if (documentSwitch_.posted) return;
  // The profile the pixels were rendered in; the output profile may have changed since.
  window->imageChanged(full, vis, target.x, target.y, target.width, target.height, offsetX, offsetY,
                       renderPlan_ ? renderPlan_->outputProfile.get() : nullptr);
}

// The state is posted before the update is flagged, so the pass this wakes finds it. A null view
// posts a zero scale and empty rectangles.
void QVImageProcessor::imageViewRectChanged(const ImageViewState* view) {
  cancelCurrentProcessing();
  const PostedViewState posted = view ? postedViewState(*view) : PostedViewState{};
  imageView_.post(posted);
  flagProcessingUpdateNeeded();
}

void QVImageProcessor::doImageViewRectChanged() {
  if (imageView_.adopt()) previewBuffers_.viewChanged();
}
