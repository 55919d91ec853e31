#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/imaging/image_buffer.h"
#include "platform/imaging/resampling_filter.h"
#include "rawdecoder/record/record_heap.h"

struct IccProfile;

// Memory failure of the export steps (the value the imaging library uses for it).
inline constexpr int kExportMemoryError = status_code(kResampleMemoryError);

// Nothing an export makes comes near this; a larger request is refused like a failed malloc.
inline constexpr uint64_t kMaxExportBufferBytes = uint64_t{1} << 38;

// A working buffer of an export: the record and the memory it describes.
struct ExportBuffer {
  ImageBuffer image;
  HeapObject<uint8_t> storage;
  uint64_t size = 0;  // bytes allocated
};

// Allocates `height` rows of `width` pixels of `bytes_per_pixel` bytes (contents not cleared):
// row bytes a multiple of 64 and never a power of two, four spare rows, the size raised to whole
// 4096-byte pages. Returns 0, or kExportMemoryError with an empty buffer when the memory cannot
// be had or a count is not positive.
int make_export_buffer(ExportBuffer* buffer, int64_t height, int64_t width,
                       int64_t bytes_per_pixel);

// A plane of floats with packed rows, for the resampling steps.
struct ExportFloatPlane {
  ImageBuffer image;
  HeapArray<float> storage;
};

// Allocates width x height floats (contents zero); false when a count is not positive, the
// plane would pass kMaxExportBufferBytes or the memory cannot be had.
bool makeFloatPlane(ExportFloatPlane* plane, int64_t width, int64_t height);

// The export bitmap as an image for the platform writers: the same pixels, not copied, with
// their layout and the colour space to tag them with. The caller keeps the pixels alive.
struct ExportImage {
  ImageBuffer pixels;
  int bits_per_component = 0;        // 16 (little-endian samples) or 8
  int bits_per_pixel = 0;            // 48: RGB; 32: a skipped first byte, then RGB
  bool perceptual_intent = false;    // 8-bit images; 16-bit ones use the default intent
  std::vector<uint8_t> icc_profile;  // empty: device RGB
};

// Null buffer: none.
std::optional<ExportImage> cgImageForExportFromBuffer(const ImageBuffer* buffer,
                                                      const IccProfile* profile, int bitsPerPixel);
