/*
 * Runs tasks in order on a worker thread that the first async() creates. Queue and worker share
 * State, whose mutex guards the task list, the closing flag and the thread handle. The destructor
 * sets the flag, and the worker leaves only once the list is empty.
 */
#include "platform/dispatch/serial_queue.h"

#include <pthread.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/dispatch/post_and_wait.h"

namespace dispatch {

struct SerialQueue::State {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::function<void()>> tasks;
  bool closing = false;
  std::thread worker;
  // The destructor moves `worker` out, which clears the id in the handle; this copy still
  // identifies the thread to tasks drained after that.
  std::thread::id worker_id;

  // Runs on the worker thread; holds its own reference so that a queue destroyed by one of
  // its tasks leaves the state alive until the loop ends.
  static void run(std::shared_ptr<State> state) {
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock lock(state->mutex);
        state->wake.wait(lock, [&] { return state->closing || !state->tasks.empty(); });
        // An empty list gets past the wait only when closing is set, so this is the one way out of
        // the loop.
        if (state->tasks.empty()) return;
        task = std::move(state->tasks.front());
        state->tasks.pop_front();
      }
      task();
    }
  }
};

std::string queue_label(std::string_view suffix) {
  return "com.OstravelRezaruvav." + std::string(suffix);
}

SerialQueue::SerialQueue(std::string label)
    : label_(std::move(label)), state_(std::make_shared<State>()) {}

SerialQueue::~SerialQueue() {
  std::thread worker;
  {
    std::lock_guard lock(state_->mutex);
    state_->closing = true;
    // Taken out so that join() happens without the lock, which the worker needs to fetch its
    // remaining tasks.
    worker = std::move(state_->worker);
  }
  state_->wake.notify_all();
  if (!worker.joinable()) return;
  // A task may destroy its own queue, and a thread cannot join itself.
  if (worker.get_id() == std::this_thread::get_id()) {
    worker.detach();
  } else {
    worker.join();
  }
}

void SerialQueue::async(std::function<void()> task) {
  {
    std::lock_guard lock(state_->mutex);
    state_->tasks.push_back(std::move(task));
    if (!state_->worker.joinable()) {
      // The new thread blocks on the mutex held here, so no task runs before worker_id is set.
      state_->worker = std::thread(&State::run, state_);
      state_->worker_id = state_->worker.get_id();
      // Thread names are at most 15 characters; the end of the label is the telling part.
      const std::string name = label_.size() > 15 ? label_.substr(label_.size() - 15) : label_;
      pthread_setname_np(state_->worker.native_handle(), name.c_str());
    }
  }
  state_->wake.notify_one();
}

void SerialQueue::sync(const std::function<void()>& task) {
  // Waiting here for a job queued behind the running task would never end.
  if (is_current()) {
    task();
    return;
  }
  post_and_wait([this](std::function<void()> job) { async(std::move(job)); }, task);
}

bool SerialQueue::is_current() const {
  std::lock_guard lock(state_->mutex);
  return state_->worker_id == std::this_thread::get_id();
}

}  // namespace dispatch
