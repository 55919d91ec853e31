/*
 * Guards the newest frame with one mutex and hands out copies, whose shared pointers keep their
 * images alive whatever is stored next. Work done on a copy comes back with its sequence number,
 * and is refused if the number has changed.
 */
#include "app/imagewindow/frame_store.h"

bool FrameStore::offer(ShownFrame frame) {
  std::lock_guard lock(mutex_);
  // An equal number is accepted and replaces the frame.
  if (frame.sequence < current_.sequence) return false;
  current_ = std::move(frame);
  return true;
}

ShownFrame FrameStore::current() const {
  std::lock_guard lock(mutex_);
  return current_;
}

void FrameStore::dropVisible() {
  std::lock_guard lock(mutex_);
  current_.visible.reset();
  current_.sourceVisible.reset();
}

bool FrameStore::setMasks(uint64_t sequence, ClippingWarningMasks masks) {
  std::lock_guard lock(mutex_);
  if (current_.sequence != sequence) return false;
  current_.masks = std::move(masks);
  return true;
}

bool FrameStore::setDisplayImages(uint64_t sequence, std::shared_ptr<const DisplayImage> full,
                                  std::shared_ptr<const DisplayImage> visible) {
  std::lock_guard lock(mutex_);
  if (current_.sequence != sequence) return false;
  current_.full = std::move(full);
  if (current_.visible) current_.visible = std::move(visible);
  return true;
}
