#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>

struct _QVImageInfo;

// Bytes the system may take back while nobody reads them: every access is opened with
// beginContentAccess (false once the bytes are gone) and closed with endContentAccess. The
// bookkeeping is locked, so a purge from another thread never takes bytes that are being read.
class PurgeableBytes {
 public:
  // A copy of `size` bytes at `data`; throws std::bad_alloc without memory.
  PurgeableBytes(const void* data, uint64_t size);
  bool beginContentAccess();
  void endContentAccess();
  // Drops the bytes when no access is open; true when they are gone.
  bool discardContentIfPossible();
  bool isContentDiscarded() const;
  // Read only inside an open access.
  std::span<const uint8_t> bytes() const { return {bytes_.get(), size_}; }
  uint64_t size() const;

 private:
  mutable std::mutex mutex_;
  std::unique_ptr<uint8_t[]> bytes_;
  uint64_t size_ = 0;
  int32_t accesses_ = 0;
  bool discarded_ = false;
};

// One preview-cache entry: copies of a document's sensor data and of its demosaiced image,
// copied back into the record on a later visit when they still fit. The processor uses it
// under its processing lock; the entry's own lock only keeps a purge from another thread off
// the copies while they are read or replaced.
class QVImageCacheObject {
 public:
  // Copies the record's sensor buffer, else its RGB buffer; null when it has neither.
  static std::shared_ptr<QVImageCacheObject> initWithImageInfo(const _QVImageInfo* info);

  int32_t interpolationType() const;
  void saveInterpolatedData(const _QVImageInfo* info);
  bool checkForMatchAndCopyImageData(_QVImageInfo* info);
  bool checkForMatchAndCopyInterpolatedData(_QVImageInfo* info);

  // The cache's purge hook: memory pressure takes the copies back.
  void discardContentIfPossible();
  bool isContentDiscarded() const;
  // The bytes the entry holds, its cost in the cache.
  uint64_t cost() const;

 private:
  mutable std::mutex mutex_;
  std::unique_ptr<PurgeableBytes> imageData_;
  std::unique_ptr<PurgeableBytes> interpolatedData_;
  int32_t interpolationType_ = -1;
};
