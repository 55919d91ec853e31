#pragma once

#include <atomic>

// How settings changes meet the preview passes. A change cancels the pass under way; the pass
// that takes its place runs to its end through further changes, so that a stream of them (a
// curve or slider drag) still shows every other render instead of none until it stops. Any
// thread may call every member.
class SettingsChanges {
 public:
  // A change arrives: unless the pass under way is to run to its end, `cancel` cancels it and
  // the pass that follows runs to its end.
  template <typename Cancel>
  void cancelPass(Cancel&& cancel) {
    if (passRunsToEnd_.load()) return;
    cancel();
    cancelledPass_.store(true);
  }
  // The preview thread, as a pass starts and ends.
  void passStarts() { passRunsToEnd_.store(cancelledPass_.exchange(false)); }
  void passEnds() { passRunsToEnd_.store(false); }

 private:
  std::atomic<bool> cancelledPass_{false};
  std::atomic<bool> passRunsToEnd_{false};
};
