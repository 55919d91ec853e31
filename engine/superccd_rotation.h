#pragma once

#include <cstdint>
#include <optional>

#include "engine/source_size.h"

// Fujifilm SuperCCD sensors sit at 45 degrees: the decoder lays their samples out as a diamond
// in a square plane. The demosaiced diamond is turned upright and the picture cut out of it.

// The demosaic driver's status for a SuperCCD record whose width gives no picture.
inline constexpr int32_t kSuperCcdWidthUnknown = 2005;

// The picture's size by the record's width; none for a width no SuperCCD camera gives.
std::optional<SourceSize> superccdOutputSize(int32_t recordWidth);

// Where the picture lies in the upright image: first row and column, and last + 1.
struct SuperCcdWindow {
  uint64_t top = 0, bottom = 0, left = 0, right = 0;
  uint64_t width() const { return right - left; }
  uint64_t height() const { return bottom - top; }
  bool operator==(const SuperCcdWindow&) const = default;
};

// The window the cameras' pictures take, by the trimmed width; none for a width without one.
std::optional<SuperCcdWindow> superccdCropWindow(uint64_t trimmedWidth);

// The window for an output of `output` size in an upright image of `image` size: the
// camera's window when it has that size, else the output centred; none when the window and
// the two pixels around it that the smoothing reads do not fit in the image.
std::optional<SuperCcdWindow> superccdWindowFor(uint64_t trimmedWidth, SourceSize image,
                                                  SourceSize output);

// The pixels of `area` of the diamond (interleaved 16-bit RGB of `image` size, rows packed)
// turned 45 degrees clockwise about the image's centre, into `upright` (the area's size, rows
// packed), by cubic interpolation; beyond the image counts as black. In row bands.
void rotateSuperccdArea(const uint16_t* diamond, SourceSize image, const SuperCcdWindow& area,
                          uint16_t* upright);

// Each pixel of a `window`-sized image inside `upright` (which reaches two pixels beyond it on
// every side) into `output` (the window's size): smoothed along the row when its green varies
// much less along the row than down the column, down the column in the opposite case, across
// both when the difference is moderate, else kept. In row bands.
void smoothSuperccdWindow(const uint16_t* upright, SourceSize window, uint16_t* output);

// Both for `window`: the picture the diamond holds, into `output` (the window's size, rows
// packed); false when memory runs out.
bool cutSuperccdPicture(const uint16_t* diamond, SourceSize image, const SuperCcdWindow& window,
                          uint16_t* output);
