#include <cstring>

#include "engine/processor.h"

namespace {

std::shared_ptr<PreviewImage> copy_preview(const QVBitmap& bitmap) {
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
        if (self->imageDocument_) self->runPreviewPass(lastPassSucceeded);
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
                  processor_error_message("Image preview buffer creation failed", status));
    } else if (!processingCancelled()) {
      previewBufferUpdateNeeded_ = false;
    }
  }
  if (ok(status) && visPreviewBufferUpdateNeeded_) {
    status = setupVisPreviewBuffer();
    if (status != 0) {
      handleError(kImageProcessorErrorTitle,
                  processor_error_message("Image preview (zoom) buffer creation failed", status));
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
  const auto full = copy_preview(previewDestQVBitmap_);
  if (!window || !full) return;
  const auto vis = copy_preview(visPreviewDestQVBitmap_);
  ViewRect target;
  double offsetX = 0, offsetY = 0;
  if (vis) {
    vis->originX = visPreviewOriginX_;
    vis->originY = visPreviewOriginY_;
    target = imageView_.visibleRect;
    offsetX = imageViewOffsetX_;
    offsetY = imageViewOffsetY_;
  }
  const IccProfile* profile = nullptr;
  {
    std::lock_guard lock(colorWorldMutex_);
    if (!params_.processingDisabled) profile = colorWorld_.destProfile.get();
  }
  window->imageChanged(full, vis, target.x, target.y, target.width, target.height, offsetX, offsetY,
                       profile);
}

void QVImageProcessor::imageViewRectChanged(const ImageViewState* view) {
  cancelCurrentProcessing();
  const PostedViewState posted = view ? posted_view_state(*view) : PostedViewState{};
  {
    std::lock_guard lock(imageViewMutex_);
    imageViewNew_ = posted;
    imageViewChangeProcessed_ = false;
  }
  flagProcessingUpdateNeeded();
}

void QVImageProcessor::doImageViewRectChanged() {
  std::lock_guard lock(imageViewMutex_);
  if (imageViewChangeProcessed_) return;
  imageView_ = imageViewNew_;
  visPreviewBufferUpdateNeeded_ = true;
  if (!previewBufferUpdateNeeded_) visPreviewUpdateOnly_ = true;
  imageViewChangeProcessed_ = true;
}

void QVImageProcessor::imageDocumentChanged(std::shared_ptr<ProcessorDocument> document) {
  std::shared_ptr<ProcessorWindow> window;
  {
    std::lock_guard lock(linksMutex_);
    window = imageWindowController_;
  }
  if (window) window->imageChanged(nullptr, nullptr, 0, 0, 0, 0, 0, 0, nullptr);
  ++passState().switchesPending;
  cancelCurrentProcessing();
  std::lock_guard lock(passState().mutex);
  if (imageDocument_) {
    request_cancel_loading(&imageDocumentInfo_);
    imageDocument_->cancelLoading();
  }
  {
    std::lock_guard world(colorWorldMutex_);
    params_.demosaicTypeSelected = false;
  }
  --passState().switchesPending;
  if (document && document == imageDocument_) {
    // Choosing the current document again switches nothing, so the stop asked for above must
    // not outlive it: a load it cut short would otherwise never run again.
    clear_cancel_loading(&imageDocumentInfo_);
    imageDocument_->clearCancelLoading();
  }
  setImageDocument(document);
  if (document) {
    passState().doProcessing = true;
    passState().condition.notify_all();
  } else {
    // Nothing to show: the thread sleeps until a request comes.
    passState().doProcessing = false;
  }
}
