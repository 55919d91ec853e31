#pragma once

#include <cstdint>
#include <span>

struct _QVImageInfo;

// Headerless raws of early and industrial cameras carry nothing but their samples: the exact
// file size is all that names their maker and model.
struct RawFileSize {
  uint32_t file_size;
  const char* make;
  const char* model;
};

// The known sizes, in the order they are searched; no two share a size.
std::span<const RawFileSize> raw_file_sizes();

// Names the camera whose files have the size of the file the record views; a size not in the
// table leaves make and model as they are.
void identify_by_file_size(_QVImageInfo* info);
