#pragma once

#include <cstdint>
#include <optional>

#include "rawdecoder/record/image_info.h"

// The pixel buffers a load writes into, sized and attached the way the image processor does
// before it calls load_raw_image: cfa_pix for CFA and Foveon data (rounded up to whole 4096-byte
// pages, doubled for a dual-pixel frame), image for four-sample pixels, img_pix for full-colour
// DNG and Canon sRAW data.

// No sensor needs buffers this large; a hostile record never reaches the allocator with more.
inline constexpr uint64_t kMaxLoadBufferBytes = uint64_t{1} << 34;

// The record's pixel buffers must be null or attached by an earlier call, which are freed
// first. 0 when the buffers are attached (zeroed); 1001 when cfa_pix, -1 when img_pix or image
// cannot be allocated (or would be larger than any sensor needs). Nothing stays attached on
// failure.
int32_t prepare_load_buffers(_QVImageInfo* info);

// The bytes prepare_load_buffers attaches for the record, all its buffers together; none when
// one of them would be larger than any sensor needs or its size is unknown.
std::optional<uint64_t> load_buffer_bytes(const _QVImageInfo& info);

// Frees what prepare_load_buffers attached and nulls the pointers and sizes.
void release_load_buffers(_QVImageInfo* info);
