#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "develop/monochrome/monochrome_transfer.h"

// The droppers' probes: what lies under the cursor in the preview source the render reads
// (demosaiced and corrected, before any tone or colour work), never the file.

// A preview source: interleaved 16-bit RGB, six bytes a pixel, rows `row_bytes` apart.
struct ProbeImage {
  const uint16_t* pixels = nullptr;
  int64_t width = 0;
  int64_t height = 0;
  int64_t row_bytes = 0;
};

// The processor's preview sources at the moment of the probe.
struct ProbeSources {
  ProbeImage visible;  // the visible region's source, when there is one
  int32_t visible_origin_x = 0;
  int32_t visible_origin_y = 0;
  float view_scale = 1;
  ProbeImage preview;  // the whole-image preview source, when there is one
  int64_t source_width = 0;
  int64_t source_height = 0;
};

// A cursor position found in one source: the position there and the pixel index under it
// (pixels counted along packed rows; it may be negative or past the end).
struct ProbePoint {
  ProbeImage image;
  double x = 0;
  double y = 0;
  int64_t index = 0;
};

// Whether the whole-image scale ratios are worked out in double or single precision.
enum class ProbeRatioPrecision { Double, Single };

// The point under window position (x, y), negative coordinates taken as 0; none without a
// source.
std::optional<ProbePoint> locateProbePoint(const ProbeSources& sources, double x, double y,
                                             double backing_scale, ProbeRatioPrecision precision);

// Whether the pixel under the point lies inside its source (not right of or below it).
bool probePixelInside(const ProbePoint& point);

struct WhiteBalanceAnswer {
  float red = 0;
  float green = 0;
  float blue = 0;
};

// Multipliers that make the mean of the sample_size x sample_size area around the point
// (odd sizes; 2 reads 3 x 3; the border repeated) neutral, over `black`; 0, 0, 0 when the
// point's pixel lies past the end of its source or right of or below it.
WhiteBalanceAnswer sampledWhiteBalance(const ProbePoint& point, int32_t sample_size,
                                         float black);

// The same for the point's own pixel; 0, 0, 0 when it lies outside its source.
WhiteBalanceAnswer pixelWhiteBalance(const ProbePoint& point, float black);

// The levels the core kernel applies before the tone curves.
struct ToneProbeLevels {
  float exposure = 1;
  float source_max = 65535;
  float black = 0;
  std::array<float, 3> multipliers{1, 1, 1};
  std::array<float, 9> matrix{1, 0, 0, 0, 1, 0, 0, 0, 1};  // row k for input channel k
};

// The point's pixel after white balance, exposure and the camera matrix, with the kernel's
// highlight blend; none when the pixel lies outside its source.
std::optional<std::array<uint16_t, 3>> toneCurveValues(const ProbePoint& point,
                                                         const ToneProbeLevels& levels);

// The point's pixel, R, G, B; none when it lies outside its source.
std::optional<std::array<uint16_t, 3>> probePixel(const ProbePoint& point);

// A pixel of the internal space made grey as the black-and-white type `type` makes it, the grey
// in all three samples: 2 and 4 the lightness mixer with fixed weights, 3 the middle of the
// largest and smallest sample, 6 the lightness mixer with `mix`, 7 the linear mixer, 9 and 10
// green times the mix of the sRGB-encoded samples over encoded green. Other types leave it.
std::array<uint16_t, 3> probeMonochrome(const std::array<uint16_t, 3>& pixel, int32_t type,
                                         const MonochromeMix& mix);
