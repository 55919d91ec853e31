#include "engine/preview_loop.h"

#include <utility>

namespace {

bool consume(std::atomic<int32_t>& flag) {
  int32_t expected = 1;
  return flag.compare_exchange_strong(expected, 0);
}

void runLoop(const std::shared_ptr<PreviewPassState>& state, const PreviewThread::Pass& pass) {
  std::unique_lock lock(state->mutex);
  while (state->running) {
    state->idle = true;
    state->condition.wait(lock, [&] {
      if (!state->running) return true;
      if (state->switchesPending.load() != 0) return false;
      return state->doProcessing || consume(state->updateNeeded);
    });
    state->idle = false;
    if (!state->running) break;
    state->doProcessing = true;
    std::shared_ptr<void> kept = pass();
    if (!kept) break;
    // A request made during the pass is answered by exactly one more.
    state->doProcessing = consume(state->updateNeeded);
    // Readers waiting for the passes to end look again.
    state->condition.notify_all();
    // Between passes a waiting document switch gets the lock.
    lock.unlock();
    kept.reset();
    std::this_thread::yield();
    lock.lock();
  }
}

}  // namespace

void PreviewThread::start(Pass pass) {
  std::lock_guard lock(threadMutex_);
  if (thread_.joinable()) return;
  {
    std::lock_guard running(state_->mutex);
    if (!state_->running) return;
  }
  thread_ = std::thread([state = state_, pass = std::move(pass)] { runLoop(state, pass); });
}

void PreviewThread::stop() {
  {
    std::lock_guard lock(state_->mutex);
    state_->running = false;
    state_->doProcessing = true;
    state_->condition.notify_all();
  }
  std::thread thread;
  {
    std::lock_guard lock(threadMutex_);
    thread = std::move(thread_);
  }
  if (!thread.joinable()) return;
  if (thread.get_id() == std::this_thread::get_id()) {
    thread.detach();  // the loop ends by itself after this pass
  } else {
    thread.join();
  }
}

void PreviewThread::runBetweenPasses(const std::function<void()>& read) const {
  bool started = false;
  {
    std::lock_guard lock(threadMutex_);
    started = thread_.joinable();
  }
  // A pass runs with the state's mutex held, so holding it keeps the next one out.
  std::unique_lock lock(state_->mutex);
  state_->condition.wait(lock, [&] {
    return !started || !state_->running ||
           (!state_->doProcessing && state_->updateNeeded.load() == 0);
  });
  read();
}
