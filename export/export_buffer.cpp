#include "export/export_buffer.h"

#include <bit>

#include "platform/icc/icc_profile.h"

namespace {

constexpr uint64_t kRowAlignment = 64;
constexpr uint64_t kPageBytes = 4096;
constexpr uint64_t kSpareRows = 4;

}  // namespace

int make_export_buffer(ExportBuffer* buffer, int64_t height, int64_t width,
                       int64_t bytes_per_pixel) {
  *buffer = ExportBuffer{};
  if (height <= 0 || width <= 0 || bytes_per_pixel <= 0) return kExportMemoryError;
  const uint64_t limit = kMaxExportBufferBytes;
  const auto w = static_cast<uint64_t>(width);
  const auto h = static_cast<uint64_t>(height);
  const auto p = static_cast<uint64_t>(bytes_per_pixel);
  if (w > limit / p) return kExportMemoryError;
  // Power-of-two row strides make the rows of a column collide in the cache.
  uint64_t row_bytes = (w * p + kRowAlignment - 1) / kRowAlignment * kRowAlignment;
  while (std::has_single_bit(row_bytes)) row_bytes += kRowAlignment;
  if (h + kSpareRows > limit / row_bytes) return kExportMemoryError;
  const uint64_t size = (row_bytes * (h + kSpareRows) + kPageBytes - 1) / kPageBytes * kPageBytes;
  buffer->storage.reset(static_cast<uint8_t*>(std::malloc(size)));
  if (!buffer->storage) return kExportMemoryError;
  buffer->size = size;
  buffer->image = {buffer->storage.get(), height, width, static_cast<int64_t>(row_bytes)};
  return 0;
}

bool makeFloatPlane(ExportFloatPlane* plane, int64_t width, int64_t height) {
  *plane = ExportFloatPlane{};
  if (width <= 0 || height <= 0) return false;
  const uint64_t limit = kMaxExportBufferBytes / sizeof(float);
  if (static_cast<uint64_t>(width) > limit / static_cast<uint64_t>(height)) return false;
  plane->storage = heap_array_zeroed<float>(static_cast<uint64_t>(width * height));
  if (!plane->storage) return false;
  plane->image = {plane->storage.get(), height, width, width * static_cast<int64_t>(sizeof(float))};
  return true;
}

std::optional<ExportImage> cgImageForExportFromBuffer(const ImageBuffer* buffer,
                                                      const IccProfile* profile, int bitsPerPixel) {
  if (buffer == nullptr) return std::nullopt;
  ExportImage image;
  image.pixels = *buffer;
  const bool deep = bitsPerPixel == 48;
  image.bits_per_component = deep ? 16 : 8;
  image.bits_per_pixel = deep ? 48 : 32;
  image.perceptual_intent = !deep;
  const std::span<const uint8_t> bytes = icc_profile_bytes(profile);
  image.icc_profile.assign(bytes.begin(), bytes.end());
  return image;
}
