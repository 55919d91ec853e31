#pragma once

#include <cstdint>
#include <span>

struct _QVImageInfo;

// The raw decoder's entry for one raw file: writes the opening defaults into the caller's
// cleared record, reads the file into memory once, identifies it from those bytes, applies the
// raw-size request (crop mode 0 camera crop, 1 the given trims, 101 to 107 an aspect ratio; see
// RawCropRequest), completes the exposure metadata, takes the embedded thumbnail and derives the
// final size. No pixel is read.
//
// Returns kStatusSuccess (identified), kStatusNotIdentified, kStatusUnknownFujiRotatedWidth,
// kStatusUnusableInput (null path or record, nothing written), kStatusCannotOpenFile (also in
// error_code; also for a file that reads short) or kStatusOutOfMemory (also in error_code). The
// record keeps no file and no bytes of it.
int open_raw_image(const char* path, _QVImageInfo* info, int crop_mode, bool teleconverter,
                   int left_trim, int right_trim, int top_trim, int bottom_trim);

// The same on a file's bytes the caller holds (a file in memory, say); `path` names the file
// for its companions (a preview JPEG, a Sinar BR file) and is not opened for the raw.
// kStatusUnusableInput for a null path or record.
int open_raw_image_on_bytes(std::span<const uint8_t> bytes, const char* path, _QVImageInfo* info,
                            int crop_mode, bool teleconverter, int left_trim, int right_trim,
                            int top_trim, int bottom_trim);
