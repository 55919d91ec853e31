#include <cstring>

#include "engine/processor.h"

namespace {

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
        if (!self) return nullptr;
        self->clearCancelProcessing();
        self->passRunsToEnd_.store(self->settingsCancelledPass_.exchange(false));
        self->adoptDocumentSwitch();
        if (self->imageDocument_) self->runPreviewPass(lastPassSucceeded);
        self->passRunsToEnd_.store(false);
        return self;
      });
}

void QVImageProcessor::runPreviewPass(bool& lastPassSucceeded) {
  std::shared_ptr<ProcessorWindow> window;
  {
    std::lock_guard lock(linksMutex_);
    window = imageWindowController_;
  }
  if (window) window->startProgressBar();
  // A new image or a new demosaic changes the whole source, so the previews are cut again.
  if (imageDocumentHasChanged_ || params_.imageInterpolationNeeded ||
      params_.lensCorrectionChanged) {
    previewBufferUpdateNeeded_ = true;
  }
  doImageViewRectChanged();
  const bool visOnly = visPreviewUpdateOnly_;
  auto ok = [](int32_t status) { return (status & 0xffff) == 0; };
  int32_t status = processImagePrep(true);
  if (ok(status) && previewBufferUpdateNeeded_) {
    status = setupPreviewBuffers();
    if (status != 0) {
      handleError(kImageProcessorErrorTitle,
                  processorErrorMessage("Image preview buffer creation failed", status));
    } else if (!processingCancelled()) {
      previewBufferUpdateNeeded_ = false;
    }
  }
  if (ok(status) && visPreviewBufferUpdateNeeded_) {
    status = setupVisPreviewBuffer();
    if (status != 0) {
      handleError(kImageProcessorErrorTitle,
                  processorErrorMessage("Image preview (zoom) buffer creation failed", status));
    } else if (!processingCancelled()) {
      visPreviewBufferUpdateNeeded_ = false;
    }
  }
  if (visOnly && lastPassSucceeded) {
    if (ok(status))
      status = processImage(visPreviewSrcQVBitmap_, visPreviewDestQVBitmap_, true, false);
  } else {
    if (ok(status)) status = processImage(previewSrcQVBitmap_, previewDestQVBitmap_, false, false);
    if (ok(status) && visPreviewSrcQVBitmap_.data)
      status = processImage(visPreviewSrcQVBitmap_, visPreviewDestQVBitmap_, true, false);
  }
  visPreviewUpdateOnly_ = false;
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
  const auto full = copyPreview(previewDestQVBitmap_);
  if (!window || !full) return;
  const auto vis = copyPreview(visPreviewDestQVBitmap_);
  ViewRect target;
  double offsetX = 0, offsetY = 0;
  if (vis) {
    vis->originX = visPreviewOriginX_;
    vis->originY = visPreviewOriginY_;
    target = imageView_.adopted().visibleRect;
    offsetX = imageViewOffsetX_;
    offsetY = imageViewOffsetY_;
  }
  std::lock_guard lock(documentSwitch_.mutex);
  // The view was cleared for another image: this one's frame must not come back.
  if (documentSwitch_.posted) return;
  // The profile the pixels were rendered in; the output profile may have changed since.
  window->imageChanged(full, vis, target.x, target.y, target.width, target.height, offsetX, offsetY,
                       renderPlan_ ? renderPlan_->outputProfile.get() : nullptr);
}

void QVImageProcessor::imageViewRectChanged(const ImageViewState* view) {
  cancelCurrentProcessing();
  const PostedViewState posted = view ? postedViewState(*view) : PostedViewState{};
  imageView_.post(posted);
  flagProcessingUpdateNeeded();
}

void QVImageProcessor::doImageViewRectChanged() {
  if (!imageView_.adopt()) return;
  visPreviewBufferUpdateNeeded_ = true;
  if (!previewBufferUpdateNeeded_) visPreviewUpdateOnly_ = true;
}
