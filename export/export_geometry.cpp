#include "export/export_geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr uint64_t kSamplesPerPixel = 3;
// Quarter turns walk the source in tiles of this many columns by rows, so that both buffers
// are touched a cache line at a time.
constexpr uint32_t kTileColumns = 256;
constexpr uint32_t kTileRows = 32;

bool holdsImage(uint64_t samples, uint32_t width, uint32_t height) {
  return samples / kSamplesPerPixel / std::max<uint64_t>(width, 1) >= height;
}

void swapPixels(uint16_t* a, uint16_t* b) { std::swap_ranges(a, a + kSamplesPerPixel, b); }

// Reverses the pixel order of one row in place.
void reverseRow(uint16_t* row, uint32_t width) {
  for (uint32_t left = 0, right = width; left + 1 < right; ++left, --right) {
    swapPixels(row + left * kSamplesPerPixel, row + (right - 1) * kSamplesPerPixel);
  }
}

enum class Turn { Clockwise, CounterClockwise };

int rotateQuarter(std::span<const uint16_t> source, uint32_t width, uint32_t height,
                   std::span<uint16_t> destination, Turn turn) {
  if (!holdsImage(source.size(), width, height) ||
      !holdsImage(destination.size(), width, height)) {
    return status_code(kGeometryBadBuffer);
  }
  const uint64_t source_row = uint64_t{width} * kSamplesPerPixel;
  const uint64_t destination_row = uint64_t{height} * kSamplesPerPixel;
  uint16_t column[kTileRows * kSamplesPerPixel];
  for (uint32_t tile_y = 0; tile_y < height; tile_y += kTileRows) {
    const uint32_t rows = std::min(kTileRows, height - tile_y);
    for (uint32_t tile_x = 0; tile_x < width; tile_x += kTileColumns) {
      const uint32_t end_x = std::min(width, tile_x + kTileColumns);
      for (uint32_t x = tile_x; x < end_x; ++x) {
        // Clockwise, source row y lands in destination column height - 1 - y, so the column
        // is gathered bottom-up; counter-clockwise it lands in column y, gathered top-down.
        for (uint32_t i = 0; i < rows; ++i) {
          const uint32_t y = turn == Turn::Clockwise ? tile_y + rows - 1 - i : tile_y + i;
          const uint16_t* pixel = source.data() + y * source_row + x * kSamplesPerPixel;
          std::copy_n(pixel, kSamplesPerPixel, column + i * kSamplesPerPixel);
        }
        const uint64_t row = turn == Turn::Clockwise ? x : width - 1 - x;
        const uint64_t first = turn == Turn::Clockwise ? height - tile_y - rows : tile_y;
        std::copy_n(column, rows * kSamplesPerPixel,
                    destination.data() + row * destination_row + first * kSamplesPerPixel);
      }
    }
  }
  return 0;
}

// A pixel coordinate from a double, held to [-limit, 2 * limit] so that the sums below cannot
// overflow; NaN gives 0.
int64_t coordinate(double v, int64_t limit) {
  if (!(v == v)) return 0;
  const double low = -static_cast<double>(limit);
  const double high = 2.0 * static_cast<double>(limit);
  return static_cast<int64_t>(std::clamp(v, low, high));
}

}  // namespace

QVSize getRotatedSize(QVSize size, float degrees) {
  if (degrees == 0.0f || degrees == 180.0f) return size;
  if (degrees == 90.0f || degrees == 270.0f) return {size.height, size.width};
  const double radians = degrees * std::numbers::pi / -180.0;
  const double c = std::cos(radians);
  const double s = std::sin(radians);
  return {std::fabs(size.width * c) + std::fabs(size.height * s),
          std::fabs(size.width * s) + std::fabs(size.height * c)};
}

int rgb48_flip_horizontal(std::span<uint16_t> pixels, uint32_t width, uint32_t height) {
  if (!holdsImage(pixels.size(), width, height)) return status_code(kGeometryBadBuffer);
  for (uint32_t y = 0; y < height; ++y) {
    reverseRow(pixels.data() + uint64_t{y} * width * kSamplesPerPixel, width);
  }
  return 0;
}

int rgb48_flip_vertical(std::span<uint16_t> pixels, uint32_t width, uint32_t height) {
  if (!holdsImage(pixels.size(), width, height)) return status_code(kGeometryBadBuffer);
  const uint64_t row = uint64_t{width} * kSamplesPerPixel;
  for (uint32_t top = 0; top < height / 2; ++top) {
    uint16_t* upper = pixels.data() + top * row;
    std::swap_ranges(upper, upper + row, pixels.data() + (height - 1 - top) * row);
  }
  return 0;
}

int rgb48_rotate_cw(std::span<const uint16_t> source, uint32_t width, uint32_t height,
                    std::span<uint16_t> destination) {
  return rotateQuarter(source, width, height, destination, Turn::Clockwise);
}

int rgb48_rotate_ccw(std::span<const uint16_t> source, uint32_t width, uint32_t height,
                     std::span<uint16_t> destination) {
  return rotateQuarter(source, width, height, destination, Turn::CounterClockwise);
}

int rgb48_rotate_180(std::span<uint16_t> pixels, uint32_t width, uint32_t height) {
  if (!holdsImage(pixels.size(), width, height)) return status_code(kGeometryBadBuffer);
  // A half turn is the pixel order of the whole image reversed; swapping pixel pairs needs no
  // scratch memory, so the turn cannot fail half-done.
  const uint64_t count = uint64_t{width} * height;
  for (uint64_t first = 0, last = count; first + 1 < last; ++first, --last) {
    swapPixels(pixels.data() + first * kSamplesPerPixel,
                pixels.data() + (last - 1) * kSamplesPerPixel);
  }
  return 0;
}

ExportCropRect exportCropRect(int64_t width, int64_t height, ExportCrop crop) {
  if (width <= 0 || height <= 0) return {};
  const int64_t limit = std::max(width, height);
  // The crop's rows and columns, rounded as the export rounds them, then cut to the image.
  const int64_t top =
      coordinate(static_cast<double>(height) - std::round(crop.y + crop.height), limit);
  const int64_t left = coordinate(std::floor(crop.x + 0.5), limit);
  const int64_t bottom = top + std::max<int64_t>(coordinate(crop.height + 0.5, limit), 0);
  const int64_t right = left + std::max<int64_t>(coordinate(crop.width + 0.5, limit), 0);
  ExportCropRect rect;
  rect.row = std::clamp<int64_t>(top, 0, height);
  rect.column = std::clamp<int64_t>(left, 0, width);
  rect.height = std::clamp<int64_t>(bottom, rect.row, height) - rect.row;
  rect.width = std::clamp<int64_t>(right, rect.column, width) - rect.column;
  return rect;
}

ImageBuffer exportCropView(const ImageBuffer& image, int64_t bytes_per_pixel, ExportCrop crop) {
  ImageBuffer view = image;
  view.width = 0;
  view.height = 0;
  if (image.data == nullptr || bytes_per_pixel <= 0) return view;
  const ExportCropRect rect = exportCropRect(image.width, image.height, crop);
  view.data = static_cast<uint8_t*>(image.data) + rect.row * image.row_bytes +
              rect.column * bytes_per_pixel;
  view.width = rect.width;
  view.height = rect.height;
  return view;
}
