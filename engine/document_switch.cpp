#include "engine/preview_cache.h"
#include "engine/processor.h"

void QVImageProcessor::imageDocumentChanged(std::shared_ptr<ProcessorDocument> document) {
  std::shared_ptr<ProcessorWindow> window;
  {
    std::lock_guard lock(linksMutex_);
    window = imageWindowController_;
  }
  {
    std::lock_guard lock(documentSwitch_.mutex);
    if (documentSwitch_.installed) {
      request_cancel_loading(&imageDocumentInfo_);
      documentSwitch_.installed->cancelLoading();
    }
    documentSwitch_.document = std::move(document);
    documentSwitch_.posted = true;
  }
  // Posted before the view is cleared: a pass that hands over later sees the switch and keeps
  // the old image's frame back.
  if (window) window->imageChanged(nullptr, nullptr, 0, 0, 0, 0, 0, 0, nullptr);
  cancelCurrentProcessing();
  {
    std::lock_guard world(colorWorldMutex_);
    params_.demosaicTypeSelected = false;
  }
  // The preview thread takes the switch over at the start of its next pass; without a
  // document that pass only lets the old one go.
  flagProcessingUpdateNeeded();
}

void QVImageProcessor::adoptDocumentSwitch() {
  std::shared_ptr<ProcessorDocument> document;
  {
    std::lock_guard lock(documentSwitch_.mutex);
    if (!documentSwitch_.posted) return;
    documentSwitch_.posted = false;
    document = std::move(documentSwitch_.document);
    if (document && document == imageDocument_) {
      // Choosing the current document again switches nothing, so the stop asked for must not
      // outlive it: a load it cut short would otherwise never run again.
      clear_cancel_loading(&imageDocumentInfo_);
      imageDocument_->clearCancelLoading();
      return;
    }
  }
  // Storing the old image in the cache copies it, so it runs without the lock; the document
  // is then let go so that installing the new one stores nothing again.
  cacheOutgoingDocument();
  std::lock_guard lock(documentSwitch_.mutex);
  {
    // The settings' changes read the document under this lock.
    std::lock_guard world(colorWorldMutex_);
    imageDocument_.reset();
  }
  setImageDocument(std::move(document));
  documentSwitch_.installed = imageDocument_;
}

void QVImageProcessor::cacheOutgoingDocument() {
  const auto cache = imageCache();
  if (!cache || !imageDocument_ || imageDocument_->isClosing() ||
      !lastImageLoadingFullyCompleted_) {
    return;
  }
  std::shared_ptr<QVImageCacheObject> entry = cache->objectForKey(imageDocument_);
  const bool fresh = !entry;
  if (fresh) {
    entry = QVImageCacheObject::initWithImageInfo(&imageDocumentInfo_);
    if (!entry) return;
  }
  const _QVImageInfo& info = imageDocumentInfo_;
  const bool demosaicKept = !params_.imageInterpolationNeeded && info.dng.is_dng_full_image == 0 &&
                            info.canon.canon_sraw_type == 0 &&
                            (info.use_bag_interpolation != 0 || info.sigma.is_foveon != 0);
  // The demosaiced image is the one kept beside the lens-corrected source, when there is one.
  const std::shared_ptr<PixelBlock>& demosaiced =
      srcBufferUncorrected_ ? srcBufferUncorrected_ : srcBuffer_;
  const uint64_t needed = srcQVBitmap_.height * srcQVBitmap_.rowBytes;
  if (demosaicKept && needed != 0 && demosaiced && demosaiced->size() >= needed) {
    // A shallow copy lends the entry the demosaiced buffer without touching the record.
    _QVImageInfo lent = info;
    lent.img_pix = static_cast<uint16_t*>(demosaiced->data());
    lent.img_pix_size = needed;
    entry->saveInterpolatedData(&lent);
  }
  // Stored again when it gained a demosaiced copy, so that the cache counts its new size.
  cache->setObject(entry, imageDocument_, entry->cost());
}
