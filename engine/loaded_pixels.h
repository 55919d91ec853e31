#pragma once

#include "rawdecoder/record/image_info.h"

// The buffers a load attaches to the processor's record copy (sensor plane, four-sample image,
// full-colour image). The processor owns them: they outlive any later copy of a document's
// record over the pointers, and are freed on the next load or with the processor.
class LoadedPixels {
 public:
  LoadedPixels() = default;
  ~LoadedPixels() { release(); }
  LoadedPixels(const LoadedPixels&) = delete;
  LoadedPixels& operator=(const LoadedPixels&) = delete;

  // Sizes and attaches the buffers for the record's image (checked 64-bit sizes); the
  // buffers held before are freed first. 0, or the allocation status of the raw decoder.
  int32_t prepare(_QVImageInfo* info);
  void release();

 private:
  _QVImageInfo held_{};  // only the pixel fields are used
};
