#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/property_list.h"

namespace foundation {

struct Notification {
  std::string name;
  const void* object = nullptr;  // the sender, compared by identity
  PlistDictionary user_info;
};

// Named notifications delivered synchronously on the posting thread, to the observers in the
// order they were added. Observers may be added and removed from any thread, also from inside
// a delivery. Once remove_observer returns, the observer is not called again and no call of
// it is still running on another thread (a call on the removing thread itself may be, when an
// observer removes itself).
class NotificationCenter {
 public:
  using ObserverId = uint64_t;
  using Callback = std::function<void(const Notification&)>;

  static NotificationCenter& default_center();

  NotificationCenter() = default;
  NotificationCenter(const NotificationCenter&) = delete;
  NotificationCenter& operator=(const NotificationCenter&) = delete;

  // Observes notifications called `name` (every name when empty) sent by `object` (any
  // sender when null).
  ObserverId add_observer(std::string name, const void* object, Callback callback);
  void remove_observer(ObserverId id);

  void post(const Notification& notification);
  void post(std::string name, const void* object = nullptr, PlistDictionary user_info = {});

 private:
  struct Observer;
  std::mutex mutex_;
  std::vector<std::shared_ptr<Observer>> observers_;
  ObserverId next_id_ = 1;
};

}  // namespace foundation
