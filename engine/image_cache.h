#pragma once

#include <cstdint>
#include <iterator>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

class ProcessorDocument;

// The preview cache: entries keyed by the document they belong to, without keeping the
// document alive. A key stays tied to its own document even after that document is gone, so
// a later document never finds another's entry. With a count limit the least recently used
// entries go first. Every member may be called from any thread.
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

  std::shared_ptr<Entry> objectForKey(const Key& key) {
    std::lock_guard lock(mutex_);
    const auto found = index_.find(key);
    if (found == index_.end()) return nullptr;
    order_.splice(order_.end(), order_, found->second);
    return found->second->second;
  }

  void setObject(std::shared_ptr<Entry> entry, const Key& key) {
    std::lock_guard lock(mutex_);
    const auto found = index_.find(key);
    if (found != index_.end()) {
      found->second->second = std::move(entry);
      order_.splice(order_.end(), order_, found->second);
      return;
    }
    order_.emplace_back(key, std::move(entry));
    index_.emplace(key, std::prev(order_.end()));
    evict();
  }

  void removeObjectForKey(const Key& key) {
    std::lock_guard lock(mutex_);
    const auto found = index_.find(key);
    if (found == index_.end()) return;
    order_.erase(found->second);
    index_.erase(found);
  }

  void removeAllObjects() {
    std::lock_guard lock(mutex_);
    index_.clear();
    order_.clear();
  }

  // Memory pressure: every entry gives up what it can, and entries left without content go.
  void purge() {
    std::lock_guard lock(mutex_);
    for (auto it = order_.begin(); it != order_.end();) {
      it->second->discardContentIfPossible();
      if (it->second->isContentDiscarded()) {
        index_.erase(it->first);
        it = order_.erase(it);
      } else {
        ++it;
      }
    }
  }

  size_t count() const {
    std::lock_guard lock(mutex_);
    return order_.size();
  }

 private:
  using Order = std::list<std::pair<Key, std::shared_ptr<Entry>>>;

  void evict() {
    while (count_limit_ != 0 && order_.size() > count_limit_) {
      index_.erase(order_.front().first);
      order_.pop_front();
    }
  }

  mutable std::mutex mutex_;
  uint32_t count_limit_ = 0;
  Order order_;  // least recently used first
  std::map<Key, typename Order::iterator, std::owner_less<Key>> index_;
};
