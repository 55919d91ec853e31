#include <utility>

#include "engine/preview_cache.h"
#include "engine/processor.h"
#include "settings/qv_settings.h"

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
      if (documentSwitch_.loading) request_cancel_loading(documentSwitch_.loading);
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

bool QVImageProcessor::keepForSwitch(const QVSettings* settings, SettingsStages stages,
                                     bool demosaicChosen) {
  if (!documentSwitch_.posted) return false;
  PendingSettings& pending = documentSwitch_.pending;
  if (settings) {
    pending.settings = settings->copyWithZone();
    pending.stages |= stages;
  }
  pending.demosaicChosen = pending.demosaicChosen || demosaicChosen;
  return true;
}

void QVImageProcessor::adoptDocumentSwitch() {
  bool leaving = false;
  {
    std::lock_guard lock(documentSwitch_.mutex);
    if (!documentSwitch_.posted) return;
    leaving = documentSwitch_.document != imageDocument_;
  }
  if (switchTakenOver_) switchTakenOver_();
  // Storing the old image in the cache copies it, so it runs without the lock. The switch stays
  // posted meanwhile: changes made now wait for the image they were made for, and a later
  // switch replaces this one.
  if (leaving) cacheOutgoingDocument();
  std::lock_guard lock(documentSwitch_.mutex);
  std::shared_ptr<ProcessorDocument> document = std::move(documentSwitch_.document);
  const PendingSettings pending = std::exchange(documentSwitch_.pending, PendingSettings{});
  documentSwitch_.posted = false;
  if (document && document == imageDocument_) {
    // Choosing the current document again switches nothing, so the stop asked for must not
    // outlive it: a load it cut short would otherwise never run again.
    clear_cancel_loading(&imageDocumentInfo_);
    imageDocument_->clearCancelLoading();
  } else {
    {
      // The settings' changes read the document under this lock; it is let go first so that
      // installing the new one stores nothing in the cache again.
      std::lock_guard world(colorWorldMutex_);
      imageDocument_.reset();
    }
    setImageDocument(std::move(document));
    documentSwitch_.installed = imageDocument_;
  }
  std::lock_guard world(colorWorldMutex_);
  if (pending.demosaicChosen) params_.demosaicTypeSelected = true;
  if (pending.settings) updateStages(*pending.settings, pending.stages);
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
  const bool demosaicKept = !parametersNow().imageInterpolationNeeded &&
                            info.dng.is_dng_full_image == 0 &&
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
