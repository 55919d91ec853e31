#pragma once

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
