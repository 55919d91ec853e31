#include "app/settingspanel/white_balance_dropper.h"

#include <algorithm>
#include <array>
#include <limits>

#include "engine/processor.h"
#include "platform/foundation/user_defaults.h"

namespace {

constexpr int64_t kSamplesPerPixel = 3;
constexpr int64_t kBytesPerPixel = kSamplesPerPixel * 2;

}  // namespace

int64_t wbDropperSize(int64_t preference) {
  return std::clamp(preference, kWBDropperMinSize, kWBDropperMaxSize);
}

int64_t wbDropperSize(const foundation::UserDefaults& defaults) {
  constexpr const char* kDropperSizeKey = "WBDropperSize";
  return wbDropperSize(defaults.object(kDropperSizeKey) ? defaults.integer_for_key(kDropperSizeKey)
                                                        : kWBDropperDefaultSize);
}

std::optional<WBTriple> dropperMultipliers(const ImageBuffer& source, int64_t black, int64_t x,
                                           int64_t y, int64_t size) {
  if (source.data == nullptr || source.width <= 0 || source.height <= 0 ||
      source.width > std::numeric_limits<int64_t>::max() / kBytesPerPixel ||
      source.row_bytes < source.width * kBytesPerPixel) {
    return std::nullopt;
  }
  if (x < 0 || y < 0 || x >= source.width || y >= source.height) return std::nullopt;
  const int64_t side = wbDropperSize(size);
  const int64_t left = std::max<int64_t>(0, x - side / 2);
  const int64_t top = std::max<int64_t>(0, y - side / 2);
  const int64_t right = std::min(source.width, x - side / 2 + side);
  const int64_t bottom = std::min(source.height, y - side / 2 + side);
  std::array<double, 3> sums{};
  for (int64_t row = top; row < bottom; ++row) {
    const auto* pixels = reinterpret_cast<const uint16_t*>(
        static_cast<const uint8_t*>(source.data) + row * source.row_bytes);
    for (int64_t column = left; column < right; ++column) {
      for (int64_t c = 0; c < kSamplesPerPixel; ++c)
        sums[c] += pixels[column * kSamplesPerPixel + c];
    }
  }
  const double count = static_cast<double>((right - left) * (bottom - top));
  std::array<double, 3> means{};
  for (size_t c = 0; c < 3; ++c) {
    means[c] = sums[c] / count - static_cast<double>(black);
    if (!(means[c] > 0.0)) return std::nullopt;
  }
  return WBTriple{means[1] / means[0], 1.0, means[1] / means[2]};
}

std::optional<WBTriple> dropperMultipliers(const QVImageProcessor& processor, int64_t x, int64_t y,
                                           int64_t size) {
  const QVBitmap& bitmap = processor.sourceBitmap();
  if (bitmap.componentsPerPixel != kSamplesPerPixel || bitmap.bitsPerComponent != 16 ||
      bitmap.isFloat) {
    return std::nullopt;
  }
  const uint64_t limit = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  if (bitmap.width > limit || bitmap.height > limit || bitmap.rowBytes > limit) return std::nullopt;
  const ImageBuffer source{bitmap.data, static_cast<int64_t>(bitmap.height),
                           static_cast<int64_t>(bitmap.width),
                           static_cast<int64_t>(bitmap.rowBytes)};
  const ProcessingParameters& parameters = processor.parameters();
  const int64_t black =
      parameters.blackSubtractedForVignette ? 0 : static_cast<int64_t>(parameters.black);
  return dropperMultipliers(source, black, x, y, size);
}
