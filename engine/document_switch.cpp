#include "engine/preview_cache.h"
#include "engine/processor.h"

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
  const bool demosaicKept = !params_.imageInterpolationNeeded && info.is_dng_full_image == 0 &&
                            info.canon_sraw_type == 0 &&
                            (info.use_bag_interpolation != 0 || info.is_foveon != 0);
  const uint64_t needed = srcQVBitmap_.height * srcQVBitmap_.rowBytes;
  if (demosaicKept && needed != 0 && srcBuffer_ && srcBuffer_->size() >= needed) {
    // A shallow copy lends the entry the demosaiced buffer without touching the record.
    _QVImageInfo lent = info;
    lent.img_pix = static_cast<uint16_t*>(srcBuffer_->data());
    lent.img_pix_size = needed;
    entry->saveInterpolatedData(&lent);
  }
  // Stored again when it gained a demosaiced copy, so that the cache counts its new size.
  cache->setObject(entry, imageDocument_, entry->cost());
}
