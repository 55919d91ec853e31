#pragma once

#include <cstdint>
#include <iterator>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

class ProcessorDocument;

// A cost limit for the preview cache, which this platform cannot hand purgeable memory: a
// quarter of the physical memory (1 GiB when that cannot be read).
uint64_t previewCacheCostLimit();

// The preview cache: entries keyed by the document they belong to, without keeping the
// document alive. A key stays tied to its own document even after that document is gone, so
// a later document never finds another's entry. Beyond the count limit or the total cost limit
// the least recently used entries go first; an entry whose content was discarded is evicted
// when it is looked up or purged. Every member may be called from any thread.
template <typename Entry>
class ImageCache {
 public:
  using Key = std::weak_ptr<ProcessorDocument>;

  // 0: no limit.
  uint32_t countLimit() const {
    std::lock_guard lock(mutex_);
    return count_limit_;
  }
  void setCountLimit(uint32_t limit) {
    std::lock_guard lock(mutex_);
    count_limit_ = limit;
    evict();
  }
  // 0: no limit.
  uint64_t totalCostLimit() const {
    std::lock_guard lock(mutex_);
    return cost_limit_;
  }
  void setTotalCostLimit(uint64_t limit) {
    std::lock_guard lock(mutex_);
    cost_limit_ = limit;
    evict();
  }
  uint64_t totalCost() const {
    std::lock_guard lock(mutex_);
    return total_cost_;
  }

  std::shared_ptr<Entry> objectForKey(const Key& key) {
    std::lock_guard lock(mutex_);
    const auto found = index_.find(key);
    if (found == index_.end()) return nullptr;
    if (discarded(found->second->entry)) {
      erase(found);
      return nullptr;
    }
    order_.splice(order_.end(), order_, found->second);
    return found->second->entry;
  }

  // Stores or replaces the key's entry as the most recently used, with the bytes it holds.
  void setObject(std::shared_ptr<Entry> entry, const Key& key, uint64_t cost = 0) {
    std::lock_guard lock(mutex_);
    const auto found = index_.find(key);
    if (found != index_.end()) {
      total_cost_ -= found->second->cost;
      found->second->entry = std::move(entry);
      found->second->cost = cost;
      order_.splice(order_.end(), order_, found->second);
    } else {
      order_.push_back({key, std::move(entry), cost});
      index_.emplace(key, std::prev(order_.end()));
    }
    total_cost_ += cost;
    evict();
  }

  void removeObjectForKey(const Key& key) {
    std::lock_guard lock(mutex_);
    const auto found = index_.find(key);
    if (found != index_.end()) erase(found);
  }

  void removeAllObjects() {
    std::lock_guard lock(mutex_);
    index_.clear();
    order_.clear();
    total_cost_ = 0;
  }

  // Memory pressure: every entry gives up what it can, and entries left without content go.
  void purge() {
    std::lock_guard lock(mutex_);
    for (auto it = order_.begin(); it != order_.end();) {
      const auto next = std::next(it);
      if (it->entry) it->entry->discardContentIfPossible();
      if (discarded(it->entry)) erase(index_.find(it->key));
      it = next;
    }
  }

  size_t count() const {
    std::lock_guard lock(mutex_);
    return order_.size();
  }

 private:
  struct Slot {
    Key key;
    std::shared_ptr<Entry> entry;
    uint64_t cost;
  };
  using Order = std::list<Slot>;
  using Index = std::map<Key, typename Order::iterator, std::owner_less<Key>>;

  static bool discarded(const std::shared_ptr<Entry>& entry) {
    if constexpr (requires(const Entry& e) { e.isContentDiscarded(); }) {
      return entry && entry->isContentDiscarded();
    } else {
      return false;
    }
  }

  void erase(typename Index::iterator found) {
    total_cost_ -= found->second->cost;
    order_.erase(found->second);
    index_.erase(found);
  }

  void evict() {
    while (!order_.empty() && ((count_limit_ != 0 && order_.size() > count_limit_) ||
                               (cost_limit_ != 0 && total_cost_ > cost_limit_))) {
      erase(index_.find(order_.front().key));
    }
  }

  mutable std::mutex mutex_;
  uint32_t count_limit_ = 0;
  uint64_t cost_limit_ = 0;
  uint64_t total_cost_ = 0;
  Order order_;  // least recently used first
  Index index_;
};
