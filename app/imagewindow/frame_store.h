#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "app/base/clipping_warnings.h"
#include "app/base/display_transform.h"
#include "engine/preview_geometry.h"

// One finished render as the preview view shows it: the whole preview and, when the view is
// zoomed in, the sharper render of its visible part with the view rectangle it fills.
struct ShownFrame {
  uint64_t sequence = 0;
  std::shared_ptr<const DisplayImage> full;
  std::shared_ptr<const DisplayImage> visible;
  ViewRect target;
  double offsetX = 0, offsetY = 0;
  // The engine's 48-bit frames behind them, for the warnings and the readouts.
  std::shared_ptr<const PreviewImage> sourceFull, sourceVisible;
  // The profile of their pixels (null: none).
  std::shared_ptr<const IccProfile> profile;
  ClippingWarningMasks masks;
};

// The preview view's newest frame. Frames are numbered on the thread that hands them over,
// in the processor's order; they are converted for the screen on worker threads that may
// finish in any order, so a frame handed over earlier never replaces one handed over later.
class FrameStore {
 public:
  uint64_t nextSequence() { return ++handedOver_; }
  // True when the frame was kept; false when a later one is shown already.
  bool offer(ShownFrame frame);
  ShownFrame current() const;
  // The view's scale changed: the visible part's render no longer fits until the next frame.
  void dropVisible();
  // New warning masks for the frame shown now; false when a later frame replaced it.
  bool setMasks(uint64_t sequence, ClippingWarningMasks masks);
  // The frame shown now converted again for another display profile; false when a later frame
  // replaced it. A visible part dropped meanwhile stays dropped.
  bool setDisplayImages(uint64_t sequence, std::shared_ptr<const DisplayImage> full,
                        std::shared_ptr<const DisplayImage> visible);

 private:
  std::atomic<uint64_t> handedOver_{0};
  mutable std::mutex mutex_;
  ShownFrame current_;
};
