#pragma once

#include <cstdint>

struct _QVImageInfo;

// The steps an open entry runs around identification, in this order.

// What was opened: a raw file, or the raw member of an EIP package, for which a few camera
// rules of the plain file do not run (the NX1's crop, the fixed Fuji output sizes) or run
// otherwise (the Canon and Nikon ISO corrections).
enum class OpenedFile { kPlain, kPackageMember };

// The user's raw-size request: crop mode 0 takes the camera's own crop, 1 the given trims,
// 101 to 107 an aspect ratio (2.35, 1.85, 16:9, 3:2, 4:3, 5:4, 1:1); the Fuji digital
// teleconverter crop goes first when asked for and recorded.
struct RawCropRequest {
  int mode = 0;
  bool teleconverter = false;
  int left = 0;
  int right = 0;
  int top = 0;
  int bottom = 0;
};
void apply_raw_crop(_QVImageInfo* info, const RawCropRequest& request, OpenedFile opened);

// Crop factor, 35 mm focal length, and the exposure time / shutter speed and f-number /
// aperture pairs completed from each other. Nothing is stored that would be infinite or not a
// number.
void complete_exposure_metadata(_QVImageInfo* info);

// Trims below 2 become 2, or only negative trims 0 for full-image data and DNG Bayer mosaics.
void floor_trims(_QVImageInfo* info);

// final_image_width / final_image_height from the trimmed size and the pixel aspect, or from
// the fixed sizes of rotated-layout Fuji sensors and (plain files only) of the Fuji bodies
// that record their output size and of the EXR models. Returns false for a rotated-layout
// width without a fixed size (the size is then 0 x 0).
bool compute_final_size(_QVImageInfo* info, OpenedFile opened);

// Bayer and X-Trans layouts of CFA data use the default interpolation.
void set_interpolation_flag(_QVImageInfo* info);

// Canon sub-base ISO and highlight priority, the DNG exposure offsets and the Nikon ISO
// corrections. A package member's Canon correction replaces the ISO offset (EOS-1D and EOS 5D
// only) instead of adding to it, and its Nikon corrections leave no small body out.
void apply_exposure_corrections(_QVImageInfo* info, OpenedFile opened);

// Prefixes a Sinar black-reference file name with the folder of the opened file `path`. The
// name is dropped when it holds "/" or is "." or "..", or when `path` is null (nothing to look
// next to).
void place_companion_file_name(_QVImageInfo* info, const char* path);
