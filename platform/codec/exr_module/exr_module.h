#pragma once

#include <cstddef>
#include <cstdint>

// The OpenEXR module's entry points. OpenEXR's interface is C++ and its libraries are large, so
// our reader over them is a module of its own, opened by the first OpenEXR file (exr_library.h);
// only plain structs cross its boundary.

extern "C" {

// The header values the reader uses; each `has_` says whether the file sets the value.
struct ExrHeaderValues {
  int32_t window_min_x, window_min_y, window_max_x, window_max_y;  // the data window
  int32_t has_float_channel;
  int32_t has_chromaticities;
  float chromaticities[8];  // red x, y; green x, y; blue x, y; white x, y
  int32_t has_adopted_neutral;
  float adopted_neutral[2];
  int32_t has_focus, has_exp_time, has_aperture, has_iso_speed;
  float focus, exp_time, aperture, iso_speed;
  int32_t deep;     // the first part holds deep samples
  int32_t has_rgb;  // the first part holds plain colour or luminance channels, or an RGB layer
};

enum ExrHeaderText : int32_t { kExrOwner, kExrComments, kExrCapDate };

// Receives each text attribute the header sets.
using ExrTextSink = void (*)(void* context, ExrHeaderText which, const char* text, size_t size);
// Receives each row of the data window, top first, as red, green, blue floats.
using ExrRowSink = void (*)(void* context, const float* rgb);

// Nonzero when the header was read into `values`; texts go to `sink`.
int32_t quillmark_exr_read_header(const char* path, ExrHeaderValues* values, ExrTextSink sink,
                                  void* context);
// The row-major 3x3 RGB-to-XYZ matrix of `chromaticities` at white luminance 1; zero for a
// degenerate set (a white or primary with y 0, primaries on a line).
int32_t quillmark_exr_rgb_to_xyz(const float chromaticities[8], float matrix[9]);
// What reading the rows came to.
enum class ExrRowsRead : int32_t {
  kOtherSize,   // the data window is not the size asked for, or the file is gone
  kRead,
  kUnreadable,  // OpenEXR reads no pixels from the file's data
  kOutOfMemory,
};
// Reads the whole data window of the first part through `sink`: its plain channels or its first
// RGB layer, deep samples composited. `most_sample_bytes` bounds the memory deep samples take.
ExrRowsRead quillmark_exr_read_rgb_rows(const char* path, int64_t width, int64_t height,
                                        uint64_t most_sample_bytes, ExrRowSink sink,
                                        void* context);
}
