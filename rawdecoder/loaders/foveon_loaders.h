#pragma once

#include <cstdint>

#include "rawdecoder/record/image_info.h"

// Foveon loaders: each leaves three 16-bit planes (red, green, blue layers) one after another in
// cfa_pix, each (width - left_trim - right_trim) x (height - top_trim - bottom_trim), after the
// plane stages (bad pixels, hot pixels, noise reduction, spatial gains, up-scaling, highlight
// correction). A coded stream that runs past the image section (data_length bytes from
// data_offset) or leaves its code table is a data error, and so is a section too short to hold
// a bit for each coded sample, found before any buffer is allocated. Memory that runs out is
// kStatusOutOfMemory.

// Bytes of an image section's data before its first coded sample: the older coding's difference
// and code tables (1024 entries of 16 and of 32 bits), the TRUE engine's seeds, class table and
// plane sizes.
inline constexpr uint64_t kFoveonSdTableBytes = 2 * 1024 + 4 * 1024;
inline constexpr uint64_t kFoveonTrueHeadBytes = 48;

// The SD9 and SD10: three codes a pixel, one difference table, black from the dark shields.
void load_foveon_sd9_raw(_QVImageInfo* info);
// The SD14: the same coding, no black measurement, with noise reduction.
void load_foveon_sd14_raw(_QVImageInfo* info);
// TRUE-engine planes at the header's size.
void load_foveon_true_raw(_QVImageInfo* info);
// TRUE-engine planes stored smaller than the header's size (foveon_medium_resolution), scaled
// up to width x height.
void load_foveon_quattro_raw(_QVImageInfo* info);
