#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "color/transform_plan.h"
#include "platform/icc/icc_profile.h"
#include "platform/icc/lcms_handles.h"

struct PreviewImage;

// A frame as the screen takes it: 32-bit pixels 0xAARRGGBB in native order (alpha opaque),
// packed rows, top row first.
struct DisplayImage {
  uint64_t width = 0, height = 0;
  std::vector<uint32_t> pixels;
};

// Converts the engine's 48-bit RGB frames from their profile to the display's. Frames without
// a profile are taken as sRGB; without a display profile the display is taken as sRGB. The
// display's profile changes when the screen's does, or when the window moves to another. One
// transform is kept per image profile and built without caches, so conversions of one frame
// run in bands on the shared pool and several frames may be converted at once. The frames'
// profile is as wide as the engine's internal space, where a grid sampled over it would clip
// and blur the colours a display shows: two matrix/TRC profiles convert through the engine's
// own evaluator, any other pair pixel by pixel.
class DisplayTransform {
 public:
  explicit DisplayTransform(IccProfileHandle displayProfile);
  DisplayTransform(const DisplayTransform&) = delete;
  DisplayTransform& operator=(const DisplayTransform&) = delete;

  // Null when the profiles make no transform or memory runs out.
  std::shared_ptr<const DisplayImage> convert(const PreviewImage& frame,
                                              const IccProfile* imageProfile);

  // Frames converted from now on go to `displayProfile` (null: sRGB). False when it holds the
  // bytes of the profile in force (or both are null), and nothing changes.
  bool setDisplayProfile(IccProfileHandle displayProfile);
  // Counts the display profile's changes: a frame converted under an older count shows the
  // colours of a profile no longer in force.
  uint64_t generation() const { return generation_.load(std::memory_order_acquire); }

 private:
  // The transform from `imageProfile`; built again only when the profile's bytes change.
  std::shared_ptr<const ColorTransform> transformFor(const IccProfile* imageProfile);

  LcmsContextHandle context_;
  const IccProfileHandle srgb_;  // the display's without a profile of its own
  std::atomic<uint64_t> generation_{0};
  std::mutex mutex_;  // guards the fields below
  IccProfileHandle displayProfile_;  // null: sRGB
  std::vector<uint8_t> sourceBytes_;
  std::shared_ptr<const ColorTransform> transform_;
};
