#pragma once

#include <cstdint>
#include <optional>

#include "rawdecoder/record/image_info.h"

// Sizes of the processor's full-size source image, shared by the demosaic driver and the
// preview cache so that a cached demosaic is only taken at the size the driver would make.

struct SourceSize {
  uint64_t width = 0, height = 0;
  bool operator==(const SourceSize&) const = default;
};

// The decoded image inside the trims; none when the trims leave nothing (or are negative).
std::optional<SourceSize> trimmedSourceSize(const _QVImageInfo& info);

// The fixed source size of the Fujifilm EXR models, by the model name; none for other models.
std::optional<SourceSize> fujiExrSourceSize(const _QVImageInfo& info);

// How the demosaic driver brings an image to its target size.
enum class ResizeRoute : uint8_t {
  Resample,     // every channel resampled to the target size
  RowDoubling,  // the Nikon D1X: resampled, then smoothed with its 3 x 3 kernel
  KeepSize,     // the Olympus E-M5 Mark II and III: described at their decoded size
};
ResizeRoute resizeRoute(const _QVImageInfo& info);

// Whether the demosaic driver turns the record's image upright as a SuperCCD diamond.
bool superccdSource(const _QVImageInfo& info);

// The size the resize brings an image of `current` size to: `current` times the record's
// magnification (rounded; in single precision when `current` is a SuperCCD picture), or the
// EXR model's size for files in EXR mode.
SourceSize targetSourceSize(const _QVImageInfo& info, SourceSize current);

// The size of the source the demosaic driver makes: the trimmed image, or the SuperCCD
// picture, brought to its target size by the route the record takes. None when the trims
// leave nothing or a SuperCCD width has no picture size.
std::optional<SourceSize> driverSourceSize(const _QVImageInfo& info);

// Bytes of a source buffer of width x height pixels and one spare row; none when no sensor has
// that size.
std::optional<uint64_t> sourceBufferBytes(uint64_t width, uint64_t height,
                                            uint32_t samplesPerPixel, uint32_t bitsPerSample);

// Whether a source buffer of `current` bytes is kept for an image of `needed` bytes: it must
// hold the image and be at most 5 MiB larger. Buffers under 5 MiB are always made afresh.
bool sourceBufferReusable(uint64_t current, uint64_t needed);
