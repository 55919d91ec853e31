#pragma once

#include "rawdecoder/record/image_info.h"

// Loaders of Pentax compressed PEF data, decoded with the code the maker note stored in
// first_decode (a file without one fails with kLoaderDataError, as does a stream that holds a
// code the table lacks or runs past its data). Each checks the geometry and its output buffer
// before it writes and polls cancel_loading between rows.

// The raw strip at data_offset (data_length bytes): raw_width coded samples per row, the first
// `width` of the first `height` rows kept in cfa_pix.
void load_pentax_compressed_raw(_QVImageInfo* info);

// The first frame of a multi-shot set (pentax_multi_shot_data_offsets[0]), decoded as above.
void load_pentax_multi_shot_first_frame_raw(_QVImageInfo* info);

// The four frames of a pixel-shift set, each taken with the sensor one pixel further round a
// square, placed into full red, green, blue pixels in img_pix (raw_width x raw_height): red
// and blue from the frame that saw them, green the mean of one frame of each pair. The placed
// image then asks for the re-centring that suppresses movement between the frames.
void load_pentax_pixel_shift_raw(_QVImageInfo* info);

// The three frames of an in-camera HDR set (times in pentax_hdr_exp_times), merged into one
// CFA plane in the scale of the middle exposure: dark areas from the longest frame, clipped
// highlights from the shortest. maximum and black are raised to that scale and camera_edr_exp
// holds the stops the merge added, also when a cancel stopped the merge. Zero exposure times or
// a zero white level are refused.
void load_pentax_hdr_raw(_QVImageInfo* info);

// The same sets in a DNG: every frame one lossless-JPEG strip or tile as large as the frame, at
// pentax_multi_shot_data_offsets (kDngMissingInput without strips or tiles, or for tables of
// other blocks; the JPEG codes of decode_ljpeg_frame for a frame that does not decode).
void load_pentax_hdr_ljpeg_raw(_QVImageInfo* info);
// Pixel shift: each frame's samples but its first and last rows and columns are placed.
void load_pentax_pixel_shift_ljpeg_raw(_QVImageInfo* info);
