#pragma once

#include <cstdint>
#include <span>

#include "rawdecoder/record/image_info.h"

// Loads an identified file's sensor samples into the buffers attached to the record: reopens
// the file (or the member window of an EIP package), reads it once into memory as the loaders'
// view of its bytes (file_bytes), seeks data_offset, runs load_raw, repairs dark X-Trans
// cells, evens out Fuji per-position black levels and shifts the samples toward the top of
// the 16-bit range, recording the shifted levels in final_maximum and final_black.
//
// Results: 0 loaded; kStatusUnusableInput (1000) for a null path or record, or a record
// without a loader; kStatusCannotOpenFile (1002), also when the file reads short;
// kStatusOutOfMemory (1001) when the file is too large to hold in memory;
// kLoadStepFailed (-1) when data_offset is not inside the file (the loader does not run; the
// record keeps kStatusSeekFailed); kLoaderCancelled when cancel_loading was set by the end,
// whatever else happened, so a partial image is never taken as complete; otherwise the
// loader's error_code as load_result_code gives it.
int32_t load_raw_image(const char* path, _QVImageInfo* info);

// The number a load returns, and its message shows, for the record's error_code: the code
// itself, but kLoadStepFailed for a seek outside the file (a frame loader's too) and the shared
// number of a memory failure stored apart from it (shown_failure_number).
int32_t load_result_code(int32_t error_code);

// The same on the file's bytes the caller holds (those its open read, say): `path` names the
// file for its companions and is not opened for the raw. Results as load_raw_image.
int32_t load_raw_image_on_bytes(std::span<const uint8_t> bytes, const char* path,
                                _QVImageInfo* info);
