#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "engine/image_cache.h"

class QVImageCacheObject;

// The processor's preview cache, sized by the preference that names how many documents it
// keeps (0: none). The cache itself is shared with whoever asked for it; resizing keeps it
// and its entries unless the cache goes altogether. Every member may be called from any thread.
class ProcessorImageCache {
 public:
  using Cache = ImageCache<QVImageCacheObject>;

  // Null while the preference asks for no cache.
  std::shared_ptr<Cache> current() const;
  // Makes, re-limits or drops the cache for a preference of `size` documents.
  void resize(uint32_t size);
  void removeAll();
  void remove(const std::shared_ptr<ProcessorDocument>& document);

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<Cache> cache_;
};
