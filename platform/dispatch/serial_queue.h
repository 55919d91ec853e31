#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace dispatch {

// The application's reverse-DNS label for `suffix`, e.g. "com.OstravelRezaruvav.HistogramQueue".
std::string queue_label(std::string_view suffix);

// Tasks run one at a time, first in first out, on the queue's own thread, which starts with
// the first task. Destroying the queue runs what is still queued, then ends the thread.
class SerialQueue {
 public:
  explicit SerialQueue(std::string label);
  ~SerialQueue();
  SerialQueue(const SerialQueue&) = delete;
  SerialQueue& operator=(const SerialQueue&) = delete;

  const std::string& label() const { return label_; }

  // An exception escaping an asynchronous task ends the process, as on any thread.
  void async(std::function<void()> task);

  // Runs `task` on the queue after what is already queued, waits for it and rethrows what
  // it threw. Called from one of the queue's own tasks it runs `task` at once.
  void sync(const std::function<void()>& task);

  // True on the queue's thread.
  bool is_current() const;

 private:
  struct State;
  std::string label_;
  std::shared_ptr<State> state_;
};

}  // namespace dispatch
