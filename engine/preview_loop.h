#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// What the preview thread and its processor share to hand passes over. The thread holds its
// own reference, so a thread that outlives its processor still finds it.
struct PreviewPassState {
  std::mutex mutex;
  std::condition_variable condition;
  bool doProcessing = false;  // guarded by mutex: run a pass now
  bool running = false;       // guarded by mutex: the loop goes on
  std::atomic<int32_t> updateNeeded{0};
  // The thread holds the mutex only to look for work (not for a pass).
  std::atomic<bool> idle{false};
  // Document switches waiting for the mutex; the thread lets them in first.
  std::atomic<int32_t> switchesPending{0};
};

// The preview thread: a loop that waits for work in its pass state and runs one pass at a
// time. A pass answers what it keeps alive (its processor) or null when there is nothing left
// to work for; the loop lets it go with the mutex unlocked, so a processor whose last owner
// goes away during a pass is destroyed there without blocking on the loop.
class PreviewThread {
 public:
  using Pass = std::function<std::shared_ptr<void>()>;

  PreviewThread() : state_(std::make_shared<PreviewPassState>()) {}
  ~PreviewThread() { stop(); }
  PreviewThread(const PreviewThread&) = delete;
  PreviewThread& operator=(const PreviewThread&) = delete;

  PreviewPassState& state() const { return *state_; }
  // Starts the loop unless it runs or the state says it should not.
  void start(Pass pass);
  // Ends the loop after its current pass and waits for it; on the thread itself the loop
  // ends by itself once the pass returns.
  void stop();
  // Runs `read` on the calling thread once the pass running and any asked for are done, and
  // keeps the next from starting until it returns; at once without a running loop. Never on
  // the loop's own thread.
  void runBetweenPasses(const std::function<void()>& read) const;

 private:
  const std::shared_ptr<PreviewPassState> state_;
  mutable std::mutex threadMutex_;
  std::thread thread_;  // guarded by threadMutex_
};
