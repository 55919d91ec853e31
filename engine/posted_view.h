#pragma once

#include <mutex>

#include "engine/preview_geometry.h"

// The image view's state between the view, which posts each change from its own thread, and
// the preview thread, which adopts the latest one before a pass and renders for it.
class PostedView {
 public:
  // Any thread: the state the next pass adopts, replacing one not yet adopted.
  void post(const PostedViewState& state);
  // The preview thread: takes the state posted last; false when nothing was posted since.
  bool adopt();
  // The state adopted last; the preview thread's own.
  const PostedViewState& adopted() const { return adopted_; }

 private:
  std::mutex mutex_;
  bool pending_ = false;
  PostedViewState posted_;
  PostedViewState adopted_;
};
