#pragma once

#include <cstdint>
#include <memory>
#include <vector>

struct PreviewImage;

// Which clipping warnings are on and their levels in percent of full scale.
struct ClippingWarningOptions {
  bool showShadow = false, showHighlight = false, showSaturation = false;
  float shadowLevel = 0.2f, highlightLevel = 99.8f, saturationLevel = 100.0f;
  bool anyOn() const { return showShadow || showHighlight || showSaturation; }
};

// A level as a 16-bit sample threshold: trunc(level x 65535 / 100 + 0.5), kept within
// -1..131072 so that no level (however odd) overflows the comparisons.
int64_t clippingThreshold(float level);

// Thresholds of the warnings that are on; an off warning's threshold never matches.
struct ClippingThresholds {
  int64_t shadow = -1;           // marked at or below
  int64_t highlight = INT64_MAX;  // marked at or above
  int64_t saturation = 131072;    // ratio at or above
  static ClippingThresholds from(const ClippingWarningOptions& options);
};

// One byte a pixel: 0 where the warning's colour is painted, 255 elsewhere.
using WarningMask = std::shared_ptr<const std::vector<uint8_t>>;

struct ClippingWarningMasks {
  uint64_t width = 0, height = 0;
  WarningMask shadow, highlight, saturation;  // null when the warning is off
};

enum class MaskPath { kPerPixel, kEightAtATime };

// Marks `count` pixels of interleaved 16-bit RGB in the blocks of the warnings given (null:
// off). A pixel is marked in at most one block: highlight before shadow before saturation.
// Both paths give the same bytes.
void markClippedPixels(const uint16_t* pixels, uint64_t count, const ClippingThresholds& limits,
                       uint8_t* shadow, uint8_t* highlight, uint8_t* saturation, MaskPath path);

// Makes the masks of a frame, reusing its blocks while no drawn mask still holds them.
class ClippingMaskMaker {
 public:
  // No masks when every warning is off, the frame is missing or short, or memory runs out.
  ClippingWarningMasks make(const PreviewImage* frame, const ClippingWarningOptions& options);

 private:
  std::shared_ptr<std::vector<uint8_t>> block(std::shared_ptr<std::vector<uint8_t>>& kept,
                                              uint64_t size);
  std::shared_ptr<std::vector<uint8_t>> shadow_, highlight_, saturation_;
};
