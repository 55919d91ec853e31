#include "rawdecoder/load_buffers.h"

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <optional>

#include "rawdecoder/loaders/loader_frame.h"

namespace {

constexpr uint64_t kPageBytes = 4096;

// Zeroed storage of `bytes` bytes, or null when the size is unknown, too large or unavailable.
void* zeroed_block(std::optional<uint64_t> bytes) {
  if (!bytes || *bytes == 0 || *bytes > kMaxLoadBufferBytes) return nullptr;
  return std::calloc(1, static_cast<size_t>(*bytes));
}

std::optional<uint64_t> sample_bytes(std::initializer_list<int64_t> factors) {
  std::optional<uint64_t> samples = sample_count(factors);
  if (!samples || *samples > kMaxLoadBufferBytes) return std::nullopt;
  return *samples * sizeof(uint16_t);
}

std::optional<uint64_t> whole_pages(std::optional<uint64_t> bytes) {
  if (!bytes) return std::nullopt;
  return (*bytes + kPageBytes - 1) / kPageBytes * kPageBytes;
}

bool attach_cfa_pix(_QVImageInfo* info, std::optional<uint64_t> bytes, bool dual_pixel) {
  if (!bytes) return false;
  auto* block = static_cast<uint16_t*>(zeroed_block(dual_pixel ? *bytes * 2 : *bytes));
  if (!block) return false;
  info->cfa_pix = block;
  info->cfa_pix_size = *bytes;
  info->cfa_pix_canon_dual_pixel = dual_pixel ? block + *bytes / sizeof(uint16_t) : nullptr;
  return true;
}

bool attach_img_pix(_QVImageInfo* info, int64_t samples_per_pixel) {
  const std::optional<uint64_t> bytes =
      sample_bytes({info->geometry.width, info->geometry.height, samples_per_pixel});
  info->img_pix = static_cast<uint16_t*>(zeroed_block(bytes));
  info->img_pix_size = info->img_pix ? *bytes : 0;
  return info->img_pix != nullptr;
}

bool attach_image(_QVImageInfo* info) {
  info->image = static_cast<uint16_t(*)[4]>(
      zeroed_block(sample_bytes({info->geometry.width, info->geometry.height, 4})));
  return info->image != nullptr;
}

int32_t prepare(_QVImageInfo* info) {
  if (info->dng.is_dng_full_image || info->is_standard_image)
    return attach_img_pix(info, 3) ? status_code(kStatusSuccess) : -1;
  if (info->canon.canon_sraw_type)
    return attach_img_pix(info, 4) ? status_code(kStatusSuccess) : -1;
  if (info->sigma.is_foveon) {
    const auto bytes =
        whole_pages(sample_bytes({info->geometry.raw_width, info->geometry.raw_height, 3}));
    return status_code(attach_cfa_pix(info, bytes, false) ? kStatusSuccess : kStatusOutOfMemory);
  }
  if (info->no_cfa_used) return attach_image(info) ? status_code(kStatusSuccess) : -1;
  const auto bytes =
      whole_pages(sample_bytes({std::max(info->geometry.height, info->geometry.raw_height),
                                std::max(info->geometry.width, info->geometry.raw_width)}));
  if (!attach_cfa_pix(info, bytes, info->canon.data_length_canon_dual_pixel != 0)) {
    return status_code(kStatusOutOfMemory);
  }
  if (!info->use_bag_interpolation && !attach_image(info)) return -1;
  return status_code(kStatusSuccess);
}

}  // namespace

int32_t prepare_load_buffers(_QVImageInfo* info) {
  release_load_buffers(info);
  const int32_t result = prepare(info);
  if (result != kStatusSuccess) release_load_buffers(info);
  return result;
}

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
