#include "engine/posted_view.h"

void PostedView::post(const PostedViewState& state) {
  std::lock_guard lock(mutex_);
  posted_ = state;
  pending_ = true;
}

bool PostedView::adopt() {
  std::lock_guard lock(mutex_);
  if (!pending_) return false;
  adopted_ = posted_;
  pending_ = false;
  return true;
}
