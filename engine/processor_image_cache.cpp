#include "engine/processor_image_cache.h"

#include "engine/preview_cache.h"

namespace {

// The cache keeps one more entry than the preference names; 999 and above mean no limit.
constexpr uint32_t kUnlimitedCacheSize = 999;
uint32_t cacheCountLimit(uint32_t size) { return size < kUnlimitedCacheSize ? size + 1 : 0; }

}  // namespace

std::shared_ptr<ProcessorImageCache::Cache> ProcessorImageCache::current() const {
  std::lock_guard lock(mutex_);
  return cache_;
}

void ProcessorImageCache::resize(uint32_t size) {
  std::lock_guard lock(mutex_);
  if (size == 0) {
    cache_.reset();
    return;
  }
  const uint32_t limit = cacheCountLimit(size);
  if (!cache_) {
    cache_ = std::make_shared<Cache>();
    cache_->setCountLimit(limit);
    cache_->setTotalCostLimit(previewCacheCostLimit());
  } else if (cache_->countLimit() != limit) {
    cache_->setCountLimit(limit);
  }
}

void ProcessorImageCache::removeAll() {
  if (const auto cache = current()) cache->removeAllObjects();
}

void ProcessorImageCache::remove(const std::shared_ptr<ProcessorDocument>& document) {
  const auto cache = current();
  if (cache && document) cache->removeObjectForKey(document);
}
