#include "engine/processor_buffers.h"

#include <limits>
#include <new>

#include "platform/imaging/pixel_memory.h"

std::shared_ptr<PixelBlock> PixelBlock::allocate(uint64_t bytes) {
  if (bytes == 0 || bytes > std::numeric_limits<uint64_t>::max() - kPixelPageBytes) return nullptr;
  const uint64_t rounded = (bytes + kPixelPageBytes - 1) / kPixelPageBytes * kPixelPageBytes;
  if (rounded > std::numeric_limits<size_t>::max()) return nullptr;
  Memory data(allocate_pixel_memory(rounded));
  if (data == nullptr) return nullptr;
  try {
    return std::make_shared<PixelBlock>(Key{}, std::move(data), rounded);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

QVBitmap rgb48Bitmap(void* data, uint64_t width, uint64_t height) {
  QVBitmap bitmap;
  bitmap.data = data;
  bitmap.width = width;
  bitmap.height = height;
  bitmap.bitsPerComponent = 16;
  bitmap.componentsPerPixel = 3;
  bitmap.bitsPerPixel = 48;
  bitmap.rowBytes = width * 6;
  return bitmap;
}

void* QVvImageTempBuffer::reserve(uint64_t bytes) {
  if (block_ && block_->size() >= bytes) return block_->data();
  block_.reset();
  block_ = PixelBlock::allocate(bytes);
  return block_ ? block_->data() : nullptr;
}
