/*
 * Sizes, allocates and frees the pixel buffers that a record's image is loaded into.
 * needed_buffers decides which buffers are wanted and how large, and both the allocation and the
 * size estimate use its answer, so the two agree. Preparing first releases what the record holds,
 * then attaches each buffer in turn, and releases everything again if one fails. The record owns
 * the blocks through plain pointers.
 */
#include "rawdecoder/load_buffers.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <initializer_list>
#include <optional>

#include "rawdecoder/loaders/loader_frame.h"

namespace {

constexpr uint64_t kPageBytes = 4096;

// Zeroed storage of `bytes` bytes, or null when the size is unknown, too large or unavailable.
void* zeroed_block(std::optional<uint64_t> bytes) {
  // A size of zero is refused here because calloc may answer it with either null or a pointer.
  if (!bytes || *bytes == 0 || *bytes > kMaxLoadBufferBytes) return nullptr;
  return std::calloc(1, static_cast<size_t>(*bytes));
}

std::optional<uint64_t> sample_bytes(std::initializer_list<int64_t> factors) {
  std::optional<uint64_t> samples = sample_count(factors);
  // The sample count is tested before it is doubled into bytes. The byte size can therefore still
  // exceed the limit, which zeroed_block checks.
  if (!samples || *samples > kMaxLoadBufferBytes) return std::nullopt;
  return *samples * sizeof(uint16_t);
}

std::optional<uint64_t> whole_pages(std::optional<uint64_t> bytes) {
  if (!bytes) return std::nullopt;
  // Rounds up to a multiple of the page size: 5000 becomes 8192, while 4096 and 0 stay as they
  // are.
  return (*bytes + kPageBytes - 1) / kPageBytes * kPageBytes;
}

// The buffers a record's image loads into, in the order they are attached.
enum class LoadBuffer : uint8_t { kCfaPix, kImgPix, kImage };

struct NeededBuffer {
  LoadBuffer buffer;
  std::optional<uint64_t> bytes;  // none: unknown or larger than any sensor needs
};

struct NeededBuffers {
  std::array<NeededBuffer, 2> needed{};
  size_t count = 0;
  bool dual_pixel = false;  // cfa_pix holds a second plane of the same size after the first
};

// The tests run in order and the first match wins, so a full-image DNG gets img_pix whatever its
// other flags say. Only the last case, a plain sensor plane, can ask for two buffers.
NeededBuffers needed_buffers(const _QVImageInfo& info) {
  const auto one = [](LoadBuffer buffer, std::optional<uint64_t> bytes) {
    NeededBuffers needs;
    needs.needed[needs.count++] = {buffer, bytes};
    return needs;
  };
  const auto image_bytes = [&info](int64_t samples_per_pixel) {
    return sample_bytes({info.geometry.width, info.geometry.height, samples_per_pixel});
  };
  if (info.dng.is_dng_full_image || info.is_standard_image)
    return one(LoadBuffer::kImgPix, image_bytes(3));
  if (info.canon.canon_sraw_type) return one(LoadBuffer::kImgPix, image_bytes(4));
  if (info.sigma.is_foveon) {
    return one(LoadBuffer::kCfaPix,
               whole_pages(sample_bytes({info.geometry.raw_width, info.geometry.raw_height, 3})));
  }
  if (info.no_cfa_used) return one(LoadBuffer::kImage, image_bytes(4));
  // Each side takes the larger of the image and raw dimensions, so the plane has room for either.
  // A 6000 x 4000 sensor needs 48,000,000 bytes, rounded up to 48,001,024.
  const auto plane =
      whole_pages(sample_bytes({std::max(info.geometry.height, info.geometry.raw_height),
                                std::max(info.geometry.width, info.geometry.raw_width)}));
  NeededBuffers needs;
  needs.dual_pixel = info.canon.data_length_canon_dual_pixel != 0;
  // Doubling comes after the page rounding, so the second plane starts a whole number of pages
  // into the block. An unknown size stays unknown.
  needs.needed[needs.count++] = {LoadBuffer::kCfaPix,
                                 plane && needs.dual_pixel ? std::optional(*plane * 2) : plane};
  if (!info.use_bag_interpolation)
    needs.needed[needs.count++] = {LoadBuffer::kImage, image_bytes(4)};
  return needs;
}

// Attaches one buffer: 0, or the status of a buffer that cannot be had (1001 for the sensor
// plane, -1 for the others).
int32_t attach(_QVImageInfo* info, const NeededBuffer& need, bool dual_pixel) {
  void* block = zeroed_block(need.bytes);
  switch (need.buffer) {
    case LoadBuffer::kCfaPix:
      if (!block) return status_code(kStatusOutOfMemory);
      info->cfa_pix = static_cast<uint16_t*>(block);
      // The recorded size covers one plane, not the whole block. The second plane's pointer counts
      // in samples, so with 48,001,024 bytes per plane it lies 24,000,512 samples in.
      info->cfa_pix_size = dual_pixel ? *need.bytes / 2 : *need.bytes;
      info->cfa_pix_canon_dual_pixel =
          dual_pixel ? info->cfa_pix + info->cfa_pix_size / sizeof(uint16_t) : nullptr;
      return status_code(kStatusSuccess);
    case LoadBuffer::kImgPix:
      if (!block) return -1;
      info->img_pix = static_cast<uint16_t*>(block);
      info->img_pix_size = *need.bytes;
      return status_code(kStatusSuccess);
    case LoadBuffer::kImage:
      if (!block) return -1;
      // No size is recorded for this buffer; it follows from the image's width and height at four
      // samples per pixel.
      info->image = static_cast<uint16_t(*)[4]>(block);
      return status_code(kStatusSuccess);
  }
  // Reached only by a value outside the enumerators; the block was attached to nothing, so it is
  // freed here.
  std::free(block);
  return -1;
}

int32_t prepare(_QVImageInfo* info) {
  const NeededBuffers needs = needed_buffers(*info);
  for (size_t i = 0; i < needs.count; ++i) {
    const int32_t status = attach(info, needs.needed[i], needs.dual_pixel);
    // Buffers attached before the failure stay on the record; prepare_load_buffers releases them.
    if (status != kStatusSuccess) return status;
  }
  return status_code(kStatusSuccess);
}

}  // namespace

int32_t prepare_load_buffers(_QVImageInfo* info) {
  // Old blocks go before new ones are requested, so both sets are not held at once. The record's
  // pointers must be null or heap blocks on entry, since they are passed to free.
  release_load_buffers(info);
  const int32_t result = prepare(info);
  if (result != kStatusSuccess) release_load_buffers(info);
  return result;
}

std::optional<uint64_t> load_buffer_bytes(const _QVImageInfo& info) {
  const NeededBuffers needs = needed_buffers(info);
  uint64_t total = 0;
  for (size_t i = 0; i < needs.count; ++i) {
    // One unknown size makes the whole total unknown, rather than an estimate that is too low.
    if (!needs.needed[i].bytes) return std::nullopt;
    total += *needs.needed[i].bytes;
  }
  return total;
}

// The dual-pixel pointer lies inside the cfa_pix block, so it is cleared but not freed. Nulling
// the pointers makes a repeated call harmless.
void release_load_buffers(_QVImageInfo* info) {
  std::free(info->cfa_pix);
  std::free(info->img_pix);
  std::free(info->image);
  info->cfa_pix = nullptr;
  info->cfa_pix_canon_dual_pixel = nullptr;
  info->cfa_pix_size = 0;
  info->img_pix = nullptr;
  info->img_pix_size = 0;
  info->image = nullptr;
}
