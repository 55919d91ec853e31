#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>

// The processor's pixel memory: blocks rounded up to whole 4096-byte pages, descriptors of the
// images in them, and reusable scratch.

inline constexpr uint64_t kPixelPageBytes = 4096;

// One block of pixel memory. Stages that share a block (a preview that is the source itself)
// hold the same shared pointer, so the block is freed once, after its last holder.
class PixelBlock {
 public:
  // A block of at least `bytes` (rounded up to whole pages), uninitialised; null when `bytes`
  // is 0 or memory runs out.
  static std::shared_ptr<PixelBlock> allocate(uint64_t bytes);

  void* data() const { return data_.get(); }
  uint64_t size() const { return size_; }

  struct Free {
    void operator()(void* p) const noexcept { std::free(p); }
  };
  using Memory = std::unique_ptr<void, Free>;
  // Only allocate() makes blocks.
  class Key {
    friend class PixelBlock;
    Key() = default;
  };
  PixelBlock(Key, Memory data, uint64_t size) : data_(std::move(data)), size_(size) {}

 private:
  Memory data_;
  uint64_t size_;
};

// Describes an image in memory (the descriptor does not own the pixels).
struct QVBitmap {
  void* data = nullptr;
  uint64_t width = 0;
  uint64_t height = 0;
  uint64_t bitsPerComponent = 0;
  uint64_t componentsPerPixel = 0;
  uint64_t bitsPerPixel = 0;
  uint64_t rowBytes = 0;
  int32_t colorSpace = 0;
  int32_t alphaInfo = 0;
  bool isFloat = false;
  bool isPlanar = false;
};

// Packed interleaved 16-bit RGB over `data`.
QVBitmap rgb48Bitmap(void* data, uint64_t width, uint64_t height);

// A scratch area that only grows: an operation asks for the bytes it needs and gets the area,
// reallocated when it was smaller.
class QVvImageTempBuffer {
 public:
  // The area, at least `bytes` long; null when memory runs out (the area is then empty).
  void* reserve(uint64_t bytes);
  void release() { block_.reset(); }
  uint64_t size() const { return block_ ? block_->size() : 0; }

 private:
  std::shared_ptr<PixelBlock> block_;
};

// The pipeline's large block and the float planes carved out of it.
struct ProcessingScratch {
  std::shared_ptr<PixelBlock> block;
  uint64_t sharpBlurBufferSizeA = 0;
  float* sharpBlurBufferA = nullptr;
  uint64_t sharpBlurBufferSizeB = 0;
  float* sharpBlurBufferB = nullptr;
  float* sharpBlurBufferClarity = nullptr;
  float* sharpBlurBufferEdgeMask = nullptr;

  void release() { *this = ProcessingScratch{}; }
};
