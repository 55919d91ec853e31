#pragma once

struct _QVImageInfo;

// SuperCCD loaders: stored rows placed along the diagonals of cfa_pix (height x width), so the
// plane holds an upright mosaic inside a diamond; positions outside it are not written.
// The fixed geometry of the S2 Pro (2144 rows of 2944 samples).
void load_fuji_s2_raw(_QVImageInfo* info);
// Rows of 2944 samples holding a primary and a secondary half, merged with fixed weights.
void load_fuji_rotated_clip_raw(_QVImageInfo* info);
// The general case, by fuji_width and fuji_layout.
void load_fuji_rotated_raw(_QVImageInfo* info);
// A primary frame, then a secondary one merged into it for extended highlights.
void load_fuji_rotated_secondary_raw(_QVImageInfo* info);

// EXR loaders. The 12-bit ones read two frames of packed samples (two per 3 bytes, little-
// endian), the second 2048 bytes after the first.
// Two half-height frames: the upper and the lower half of the plane.
void load_fuji_exr_halves_raw(_QVImageInfo* info);
// Two full frames averaged.
void load_fuji_exr_average_raw(_QVImageInfo* info);
// The first frame with its highlights taken from the second, by fuji_development_dr.
void load_fuji_exr_dr_raw(_QVImageInfo* info);
// 16-bit rows copied as stored (raw_height x raw_width).
void load_fuji_exr_unpacked_raw(_QVImageInfo* info);
// Two 16-bit frames merged by fuji_development_dr.
void load_fuji_exr_dr_merge_raw(_QVImageInfo* info);
