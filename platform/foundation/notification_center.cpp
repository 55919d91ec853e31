/*
 * Delivers named notifications on the posting thread. The centre's mutex guards the observer list,
 * and each observer's own mutex guards its removed flag and the threads now calling it. A post
 * collects the matching observers under the first lock and calls them after releasing it, so
 * callbacks may use the centre again. Removal unlinks an observer, then waits for its calls on
 * other threads.
 */
#include "platform/foundation/notification_center.h"

#include <algorithm>
#include <condition_variable>
#include <thread>
#include <utility>

namespace foundation {

struct NotificationCenter::Observer {
  ObserverId id = 0;
  std::string name;
  const void* object = nullptr;
  Callback callback;

  std::mutex mutex;
  std::condition_variable idle;
  bool removed = false;
  // A thread is listed once per nested call, so a callback that posts to itself appears twice.
  std::vector<std::thread::id> callers;  // threads inside `callback` now

  bool matches(const Notification& n) const {
    return (name.empty() || name == n.name) && (!object || object == n.object);
  }

  void deliver(const Notification& n) {
    const auto self = std::this_thread::get_id();
    {
      std::lock_guard lock(mutex);
      // Tested under the same lock as the push, so retire() either sees this thread or stops the
      // call.
      if (removed) return;
      callers.push_back(self);
    }
    // Runs also when the callback throws; a leftover entry would keep retire() waiting forever.
    struct Leave {
      Observer& observer;
      std::thread::id self;
      ~Leave() {
        std::lock_guard lock(observer.mutex);
        auto& c = observer.callers;
        c.erase(std::find(c.begin(), c.end(), self));
        observer.idle.notify_all();
      }
    } leave{*this, self};
    callback(n);
  }

  // Stops new calls and waits for those running on other threads.
  void retire() {
    const auto self = std::this_thread::get_id();
    std::unique_lock lock(mutex);
    removed = true;
    // Entries of the removing thread are skipped, since it would otherwise wait for itself.
    idle.wait(lock, [&] {
      return std::all_of(callers.begin(), callers.end(),
                         [&](auto caller) { return caller == self; });
    });
  }
};

NotificationCenter& NotificationCenter::default_center() {
  static NotificationCenter center;
  return center;
}

NotificationCenter::ObserverId NotificationCenter::add_observer(std::string name,
                                                                const void* object,
                                                                Callback callback) {
  auto observer = std::make_shared<Observer>();
  observer->name = std::move(name);
  observer->object = object;
  observer->callback = std::move(callback);
  std::lock_guard lock(mutex_);
  observer->id = next_id_++;
  observers_.push_back(observer);
  return observer->id;
}

void NotificationCenter::remove_observer(ObserverId id) {
  std::shared_ptr<Observer> observer;
  {
    std::lock_guard lock(mutex_);
    const auto it = std::find_if(observers_.begin(), observers_.end(),
                                 [id](const auto& o) { return o->id == id; });
    // An unknown or already removed id is ignored.
    if (it == observers_.end()) return;
    observer = *it;
    observers_.erase(it);
  }
  observer->retire();  // outside the centre's lock: a running callback may post or add
}

void NotificationCenter::post(const Notification& notification) {
  // Shared pointers keep observers alive if they are removed meanwhile.
  std::vector<std::shared_ptr<Observer>> targets;
  {
    std::lock_guard lock(mutex_);
    for (const auto& o : observers_) {
      if (o->matches(notification)) targets.push_back(o);
    }
  }
  for (const auto& o : targets) o->deliver(notification);
}

void NotificationCenter::post(std::string name, const void* object, PlistDictionary user_info) {
  post(Notification{std::move(name), object, std::move(user_info)});
}

}  // namespace foundation
