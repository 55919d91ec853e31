#pragma once

#include <cstdint>
#include <span>

#include "export/export_formats.h"
#include "platform/foundation/status_code.h"
#include "platform/imaging/image_buffer.h"

// Orientation of rendered 16-bit RGB images (RGB48: three 16-bit samples a pixel, rows packed,
// top row first) and crop views for export. Results: 0, or kGeometryBadBuffer's status_code when a
// span does not hold width x height pixels (nothing is then touched).

enum class GeometryStatus : int32_t {
  kGeometryBadBuffer = -1,
};
using enum GeometryStatus;
template <>
inline constexpr bool kStatusCodeFamily<GeometryStatus> = true;

// The size of a w x h image turned clockwise by `degrees` (in [0, 360)): exact for the
// quarter and half turns, else the bounding box of the turned rectangle.
QVSize getRotatedSize(QVSize size, float degrees);

// Mirror left-right / top-bottom, in place.
int rgb48_flip_horizontal(std::span<uint16_t> pixels, uint32_t width, uint32_t height);
int rgb48_flip_vertical(std::span<uint16_t> pixels, uint32_t width, uint32_t height);

// A quarter turn clockwise / counter-clockwise into `destination`, which becomes height
// pixels wide and width rows high. The two spans must not overlap.
int rgb48_rotate_cw(std::span<const uint16_t> source, uint32_t width, uint32_t height,
                    std::span<uint16_t> destination);
int rgb48_rotate_ccw(std::span<const uint16_t> source, uint32_t width, uint32_t height,
                     std::span<uint16_t> destination);

// A half turn, in place.
int rgb48_rotate_180(std::span<uint16_t> pixels, uint32_t width, uint32_t height);

// A crop rectangle in pixels of the oriented image, origin at the lower-left corner.
struct ExportCrop {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
};

// The rows and columns of `crop` inside an image of width x height pixels, as the view below
// takes them: first row H - near(y + h), first column floor(x + 0.5), size floor(w + 0.5) x
// floor(h + 0.5), then cut to the part that lies inside the image.
struct ExportCropRect {
  int64_t row = 0;
  int64_t column = 0;
  int64_t width = 0;
  int64_t height = 0;
};
ExportCropRect exportCropRect(int64_t width, int64_t height, ExportCrop crop);

// A view of `crop` inside `image` (pixels of `bytes_per_pixel` bytes), sharing its pixels:
// first row H - near(y + h), first column floor(x + 0.5), size floor(w + 0.5) x floor(h + 0.5),
// then cut to the part that lies inside the image, so the view never reaches outside it. A crop
// that misses the image gives a view of width or height 0.
ImageBuffer exportCropView(const ImageBuffer& image, int64_t bytes_per_pixel, ExportCrop crop);
