/*
 * Holds copies of a record's pixel buffers that can be given up under memory pressure, and copies
 * them back when the record still matches. PurgeableBytes counts the open accesses under its own
 * mutex and frees its bytes only at a count of zero. QVImageCacheObject owns up to two such copies
 * and takes its mutex before theirs, an order that any new method has to keep. Large copies in
 * both directions go through copyInSlices.
 */
#include "engine/preview_cache.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/dispatch/parallel_bands.h"
#include "rawdecoder/record/image_info.h"

namespace {

// Images of tens of megabytes are copied in slices on the shared pool: most of the time goes
// to the first touch of fresh pages, which the processors then share.
constexpr uint64_t kCopySliceBytes = uint64_t{4} << 20;

// The slice count is rounded up: 10 MiB makes three slices of 4, 4 and 2 MiB, and the min below
// shortens the last one. A size of 0 makes no slices. The two buffers must not overlap.
void copyInSlices(void* target, const void* source, uint64_t size) {
  const auto slices = static_cast<int64_t>((size + kCopySliceBytes - 1) / kCopySliceBytes);
  dispatch::parallel_bands(slices, [&](int64_t slice) {
    const uint64_t at = static_cast<uint64_t>(slice) * kCopySliceBytes;
    std::memcpy(static_cast<uint8_t*>(target) + at, static_cast<const uint8_t*>(source) + at,
                std::min(kCopySliceBytes, size - at));
  });
}

// Turns a failed allocation into null, so running out of memory only means that nothing is cached.
std::unique_ptr<PurgeableBytes> copyClosed(const void* data, uint64_t size) {
  try {
    auto copy = std::make_unique<PurgeableBytes>(data, size);
    copy->endContentAccess();
    return copy;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// Copies `data` into `target` when their sizes agree; the access is closed either way.
bool copyBack(PurgeableBytes& data, void* target, uint64_t size) {
  // The caller must have opened an access successfully: bytes() takes no lock, and only the open
  // count keeps a purge from freeing the memory during the copy.
  const bool fits = data.bytes().size() == size;
  if (fits) copyInSlices(target, data.bytes().data(), size);
  data.endContentAccess();
  return fits;
}

}  // namespace

// The memory is left uninitialised on purpose: zeroing it would touch every page on this thread
// before the parallel copy could.
PurgeableBytes::PurgeableBytes(const void* data, uint64_t size)
    : bytes_(std::make_unique_for_overwrite<uint8_t[]>(size)), size_(size) {
  copyInSlices(bytes_.get(), data, size);
}

bool PurgeableBytes::beginContentAccess() {
  std::lock_guard lock(mutex_);
  if (discarded_) return false;
  ++accesses_;
  return true;
}

void PurgeableBytes::endContentAccess() {
  std::lock_guard lock(mutex_);
  // The count stops at 0; below that, the test for 0 in discardContentIfPossible would fail and
  // the bytes could not be taken back.
  if (accesses_ > 0) --accesses_;
}

bool PurgeableBytes::isContentDiscarded() const {
  std::lock_guard lock(mutex_);
  return discarded_;
}

uint64_t PurgeableBytes::size() const {
  std::lock_guard lock(mutex_);
  return size_;
}

// Also answers true when an earlier call dropped the bytes. The size goes to 0 with them, so the
// owner's cost falls too.
bool PurgeableBytes::discardContentIfPossible() {
  std::lock_guard lock(mutex_);
  if (accesses_ == 0 && !discarded_) {
    discarded_ = true;
    bytes_.reset();
    size_ = 0;
  }
  return discarded_;
}

std::shared_ptr<QVImageCacheObject> QVImageCacheObject::initWithImageInfo(
    const _QVImageInfo* info) {
  if (!info) return nullptr;
  std::unique_ptr<PurgeableBytes> copy;
  // The sensor buffer wins when both are there. If copying it fails there is no second try with
  // the RGB buffer, and the result is null.
  if (info->cfa_pix && info->cfa_pix_size) {
    copy = copyClosed(info->cfa_pix, info->cfa_pix_size);
  } else if (info->img_pix && info->img_pix_size) {
    copy = copyClosed(info->img_pix, info->img_pix_size);
  }
  if (!copy) return nullptr;
  auto entry = std::make_shared<QVImageCacheObject>();
  entry->imageData_ = std::move(copy);
  return entry;
}

int32_t QVImageCacheObject::interpolationType() const {
  std::lock_guard lock(mutex_);
  return interpolationType_;
}

void QVImageCacheObject::saveInterpolatedData(const _QVImageInfo* info) {
  std::lock_guard lock(mutex_);
  if (interpolatedData_) {
    // A copy of the same demosaic type stays unless the record marks it invalid, which spares
    // copying the whole image again. Otherwise the old copy is freed before the new one is
    // allocated, so the two never take memory together.
    if (info->demosaicType == interpolationType_ && !info->interpolatedImageCacheIsInvalid) return;
    interpolatedData_.reset();
    interpolationType_ = -1;
  }
  if (info->img_pix && info->img_pix_size) {
    interpolatedData_ = copyClosed(info->img_pix, info->img_pix_size);
    if (interpolatedData_) interpolationType_ = info->demosaicType;
  }
}

// Picks the target in the same order as initWithImageInfo, sensor buffer first. The size is the
// only thing compared. A copy of another size is dropped, after which the entry reports itself as
// discarded.
bool QVImageCacheObject::checkForMatchAndCopyImageData(_QVImageInfo* info) {
  std::lock_guard lock(mutex_);
  void* target = nullptr;
  uint64_t size = 0;
  if (info->cfa_pix && info->cfa_pix_size) {
    target = info->cfa_pix, size = info->cfa_pix_size;
  } else if (info->img_pix && info->img_pix_size) {
    target = info->img_pix, size = info->img_pix_size;
  } else {
    return false;
  }
  if (!imageData_ || !imageData_->beginContentAccess()) return false;
  if (copyBack(*imageData_, target, size)) return true;
  imageData_.reset();
  return false;
}

bool QVImageCacheObject::checkForMatchAndCopyInterpolatedData(_QVImageInfo* info) {
  std::lock_guard lock(mutex_);
  if (!interpolatedData_) return false;
  if (info->demosaicType != interpolationType_) {
    interpolatedData_.reset();
    return false;
  }
  if (!info->img_pix || !info->img_pix_size || !interpolatedData_->beginContentAccess())
    return false;
  if (copyBack(*interpolatedData_, info->img_pix, info->img_pix_size)) return true;
  interpolatedData_.reset();
  return false;
}

void QVImageCacheObject::discardContentIfPossible() {
  std::lock_guard lock(mutex_);
  if (imageData_) imageData_->discardContentIfPossible();
  if (interpolatedData_) interpolatedData_->discardContentIfPossible();
}

// Only the image copy decides; an interpolated copy may still be held when this is true.
bool QVImageCacheObject::isContentDiscarded() const {
  std::lock_guard lock(mutex_);
  return !imageData_ || imageData_->isContentDiscarded();
}

uint64_t QVImageCacheObject::cost() const {
  std::lock_guard lock(mutex_);
  uint64_t bytes = 0;
  for (const auto* data : {imageData_.get(), interpolatedData_.get()})
    if (data) bytes += data->size();
  return bytes;
}
