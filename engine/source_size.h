#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "engine/processor_buffers.h"
#include "rawdecoder/image_info.h"

// Sizes of the processor's full-size source image, shared by the demosaic driver and the
// preview cache so that a cached demosaic is only taken at the size the driver would make.

struct SourceSize {
  uint64_t width = 0, height = 0;
  bool operator==(const SourceSize&) const = default;
};

// The decoded image inside the trims; none when the trims leave nothing (or are negative).
std::optional<SourceSize> trimmed_source_size(const _QVImageInfo& info);

// The fixed source size of the Fujifilm EXR models, by the model name; none for other models.
std::optional<SourceSize> fuji_exr_source_size(const _QVImageInfo& info);

// The size the source is brought to: the trimmed size times the record's magnification
// (rounded), or the EXR model's size for files in EXR mode.
SourceSize target_source_size(const _QVImageInfo& info, SourceSize trimmed);

// A source buffer of width x height interleaved 16-bit RGB pixels and one spare row; null when
// no sensor has that size or memory runs out.
std::shared_ptr<PixelBlock> allocate_source_block(uint64_t width, uint64_t height);
