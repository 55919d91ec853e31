#pragma once

#include <chrono>

#include <QApplication>

#include "platform/dispatch/main_queue.h"

namespace test_support {

// Runs the main queue and Qt's events until `done` or `limit`; false on time-out.
template <typename Done>
bool runUntil(Done done, std::chrono::seconds limit = std::chrono::seconds(120)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    dispatch::MainQueue::shared().pump_for(std::chrono::milliseconds(5));
    QApplication::processEvents();
  }
  return true;
}

// A few rounds of the main queue and Qt's events: what was posted has arrived.
inline void settle() {
  for (int i = 0; i < 5; ++i) {
    dispatch::MainQueue::shared().pump();
    QApplication::processEvents();
  }
}

}  // namespace test_support
