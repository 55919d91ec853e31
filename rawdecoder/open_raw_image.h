#pragma once

#include <cstdio>

struct _QVImageInfo;

// The raw decoder's entry for one raw file: writes the opening defaults into the caller's
// cleared record, identifies the file, applies the raw-size request (crop mode 0 camera crop,
// 1 the given trims, 101 to 107 an aspect ratio; see RawCropRequest), completes the exposure
// metadata, takes the embedded thumbnail and derives the final size. No pixel is read.
//
// Returns kStatusSuccess (identified), kStatusNotIdentified, kStatusUnknownFujiRotatedWidth,
// kStatusUnusableInput (null path or record, nothing written), kStatusCannotOpenFile (also in
// error_code) or kStatusOutOfMemory (also in error_code). No stream is left open.
int open_raw_image(const char* path, _QVImageInfo* info, int crop_mode, bool teleconverter,
                   int left_trim, int right_trim, int top_trim, int bottom_trim);

// The same on a stream the caller opened and closes (a file in memory, say); `path` names the
// file for its companions (a preview JPEG, a Sinar BR file) and is not opened for the raw.
// kStatusUnusableInput for a null stream, path or record.
int open_raw_image_on_stream(FILE* stream, const char* path, _QVImageInfo* info, int crop_mode,
                             bool teleconverter, int left_trim, int right_trim, int top_trim,
                             int bottom_trim);
