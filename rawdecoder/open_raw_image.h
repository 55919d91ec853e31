#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "rawdecoder/open_steps.h"
#include "rawdecoder/record/file_bytes.h"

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

// The same, handing the file's bytes back in `file` (empty when the file did not read) for the
// load to take (load_raw_image_on_bytes), so that the file is read once.
int open_raw_file(const char* path, _QVImageInfo* info, const RawCropRequest& crop,
                  std::optional<FileBytes>& file);

// The same on a file's bytes the caller holds (a file in memory, say); `path` names the file
// for its companions (a preview JPEG, a Sinar BR file) and is not opened for the raw.
// kStatusUnusableInput for a null path or record.
int open_raw_image_on_bytes(std::span<const uint8_t> bytes, const char* path, _QVImageInfo* info,
                            int crop_mode, bool teleconverter, int left_trim, int right_trim,
                            int top_trim, int bottom_trim);

// Reads the regular file at `path` whole into `file`: kStatusSuccess, or kStatusCannotOpenFile or
// kStatusOutOfMemory, also stored in error_code.
int read_raw_file(const char* path, _QVImageInfo* info, std::optional<FileBytes>& file);

// The opening steps once the raw file's bytes are in hand, shared by plain files and the raw
// member of an EIP package: identification from the bytes (which the record borrows only while
// this runs), the raw-size request, exposure metadata, thumbnail, trims, final size and
// exposure corrections, each as `opened` asks, and last the check of the frame against the
// bytes (frame_data_check.h). `companion_path` names the file whose companions (a preview JPEG,
// a Sinar BR file) are looked for; null for a package member, which has none. The opening
// defaults must be in the record.
int open_raw_bytes(std::span<const uint8_t> bytes, const char* companion_path, _QVImageInfo* info,
                   const RawCropRequest& crop, OpenedFile opened);
