#include <cstring>
#include <mutex>

#include "demosaic/pixel_shift_finishing.h"
#include "engine/develop_memory.h"
#include "engine/preview_cache.h"
#include "engine/processor.h"
#include "engine/source_size.h"
#include "engine/standard_image_loading.h"
#include "rawdecoder/load_buffers.h"
#include "rawdecoder/load_raw_image.h"
#include "rawdecoder/loaders/loader_frame.h"
#include "rawdecoder/record/file_bytes.h"

int32_t LoadedPixels::prepare(_QVImageInfo* info) {
  release();
  // The pointers a record copy arrives with belong to whoever filled it, not to this load.
  info->cfa_pix = nullptr;
  info->cfa_pix_canon_dual_pixel = nullptr;
  info->cfa_pix_size = 0;
  info->img_pix = nullptr;
  info->img_pix_size = 0;
  info->image = nullptr;
  const int32_t status = prepare_load_buffers(info);
  if (status != kStatusSuccess) return status;
  held_.cfa_pix = info->cfa_pix;
  held_.cfa_pix_canon_dual_pixel = info->cfa_pix_canon_dual_pixel;
  held_.cfa_pix_size = info->cfa_pix_size;
  held_.img_pix = info->img_pix;
  held_.img_pix_size = info->img_pix_size;
  held_.image = info->image;
  return status_code(kStatusSuccess);
}

void LoadedPixels::release() { release_load_buffers(&held_); }

int32_t QVImageProcessor::loadDCRawImage(const std::string& path) {
  // The load fills a copy of the record, which a switch can stop; the copy replaces the record
  // under the lock the settings' changes read it with.
  _QVImageInfo info;
  {
    std::lock_guard lock(documentSwitch_.mutex);
    info = imageDocumentInfo_;
    documentSwitch_.loading = &info;
  }
  const int32_t status = loadRecord(info, path);
  std::lock_guard lock(documentSwitch_.mutex);
  documentSwitch_.loading = nullptr;
  std::lock_guard world(colorWorldMutex_);
  imageDocumentInfo_ = info;
  return status;
}

int32_t QVImageProcessor::loadRecord(_QVImageInfo& info, const std::string& path) {
  // A load stopped before it starts is no failure; the document stays marked as changed.
  if (loading_cancelled(&info)) return 0;
  // A raw file whose opening refused its pixels gets no buffers; the refusal says why.
  if (raw_pixels_refused(&info)) {
    info.error_code = status_code(kLoaderDataError);
    lastImageLoadingFullyCompleted_ = false;
    return info.error_code;
  }
  if (refuseDevelopBeyondMemory(info)) {
    lastImageLoadingFullyCompleted_ = false;
    return status_code(kStatusOutOfMemory);
  }
  int32_t status = loadedPixels_.prepare(&info);
  if (status != kStatusSuccess) {
    lastImageLoadingFullyCompleted_ = false;
    return status;
  }
  if (loadImageFromCache(info)) {
    info.dng.dng_full_image_trim_applied = 1;
    lastImageLoadingFullyCompleted_ = true;
    return 0;
  }
  const std::shared_ptr<const FileBytes> rawFile =
      imageDocument_ ? imageDocument_->takeRawFile() : nullptr;
  status = path.empty()             ? status_code(kStatusUnusableInput)
           : info.is_standard_image ? load_standard_image(path.c_str(), &info)
           : rawFile                ? load_raw_image_on_bytes(rawFile->bytes(), path.c_str(), &info)
                                    : load_raw_image(path.c_str(), &info);
  if (status == kStatusSuccess) status = finish_pixel_shift(&info);
  if (loading_cancelled(&info)) {
    // Stopped on request: no failure, and the next preparation loads again.
    lastImageLoadingFullyCompleted_ = false;
    return 0;
  }
  if (status != kStatusSuccess) {
    // A failed load must not be kept in the preview cache as if it were the image.
    lastImageLoadingFullyCompleted_ = false;
    return status;
  }
  lastImageLoadingFullyCompleted_ = true;
  if (interactive_ && imageDocument_) {
    // The document keeps what the load found (levels, tables), so a later visit that takes its
    // pixels from the cache has them too; the pixel buffers stay the processor's. A switch may
    // ask the load to stop meanwhile, through its cancel flag, under the switch's lock.
    _QVImageInfo loaded;
    {
      std::lock_guard lock(documentSwitch_.mutex);
      loaded = info;
    }
    loaded.cfa_pix = nullptr;
    loaded.cfa_pix_canon_dual_pixel = nullptr;
    loaded.cfa_pix_size = 0;
    loaded.img_pix = nullptr;
    loaded.img_pix_size = 0;
    loaded.image = nullptr;
    imageDocument_->setInfo(loaded);
  }
  return 0;
}

bool QVImageProcessor::refuseDevelopBeyondMemory(_QVImageInfo& info) {
  RefusalFields& refusal = info.refusal;
  // Said of an earlier try, this processor's or the opening's, which other settings or more
  // memory may now let through.
  if (refusal.reason == RefusalReason::kOutOfMemory) refusal = RefusalFields{};
  const std::optional<RefusalFields> beyond =
      developMemoryRefusal(info, renderScratchPerPixel());
  if (!beyond) return false;
  // A refusal the opening found names the file's own fault, and stays.
  if (refusal.reason == RefusalReason::kNone) refusal = *beyond;
  return true;
}

bool QVImageProcessor::loadImageFromCache(_QVImageInfo& info) {
  const auto cache = imageCache();
  if (!cache || !imageDocument_) return false;
  const auto entry = cache->objectForKey(imageDocument_);
  if (!entry) return false;
  if (entry->checkForMatchAndCopyImageData(&info)) return true;
  cache->removeObjectForKey(imageDocument_);
  return false;
}

bool QVImageProcessor::loadInterpolatedImageFromCache() {
  _QVImageInfo& info = imageDocumentInfo_;
  if (info.dng.is_dng_full_image || info.canon.canon_sraw_type) return false;
  if (!info.use_bag_interpolation && !info.sigma.is_foveon) return false;
  const std::optional<SourceSize> driven = driverSourceSize(info);
  if (!driven) return false;
  const SourceSize size = *driven;
  void* buffer = getSourceBufferForWidth(size.width, size.height, 3, 16);
  if (buffer == nullptr) return false;
  info.img_pix = static_cast<uint16_t*>(buffer);
  info.img_pix_size = size.width * size.height * 6;
  const auto cache = imageCache();
  if (!cache || !imageDocument_) return false;
  const auto entry = cache->objectForKey(imageDocument_);
  if (!entry) return false;
  // Only a demosaic made with the method the driver would run now is taken: the settings may
  // have changed the method since the copy was made.
  _QVImageInfo wanted = info;
  wanted.demosaicType = demosaicCode(parametersNow());
  if (!entry->checkForMatchAndCopyInterpolatedData(&wanted)) return false;
  info.demosaicType = wanted.demosaicType;
  setupSourceBitmap(buffer, size.width, size.height);
  return true;
}

void* QVImageProcessor::getSourceBufferForWidth(uint64_t width, uint64_t height,
                                                uint32_t samplesPerPixel, uint32_t bitsPerSample) {
  const std::optional<uint64_t> needed =
      sourceBufferBytes(width, height, samplesPerPixel, bitsPerSample);
  if (srcBuffer_ && needed && sourceBufferReusable(srcBufferSize_, *needed) &&
      srcBuffer_->size() >= *needed) {
    return srcBuffer_->data();
  }
  // The descriptor must not outlive the pixels it points at.
  if (srcBuffer_ && srcQVBitmap_.data == srcBuffer_->data()) srcQVBitmap_ = QVBitmap{};
  srcBuffer_.reset();
  srcBuffer_ = needed ? PixelBlock::allocate(*needed) : nullptr;
  srcBufferSize_ = srcBuffer_ ? *needed : 0;
  return srcBuffer_ ? srcBuffer_->data() : nullptr;
}

std::shared_ptr<PixelBlock> QVImageProcessor::releaseSourceBuffer() {
  if (!srcBuffer_ || srcQVBitmap_.data != srcBuffer_->data()) return nullptr;
  srcQVBitmap_ = QVBitmap{};
  srcBufferSize_ = 0;
  srcBufferUncorrected_.reset();
  imageDocumentHasChanged_ = true;
  return std::move(srcBuffer_);
}

void QVImageProcessor::setupSourceBitmap(void* buffer, uint64_t width, uint64_t height) {
  if (srcQVBitmap_.data == buffer && srcQVBitmap_.width == width && srcQVBitmap_.height == height)
    return;
  srcQVBitmap_ = rgb48Bitmap(buffer, width, height);
  previewBuffers_.sourceChanged();
}
