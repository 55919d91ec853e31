#pragma once

struct _QVImageInfo;

// Lossless-JPEG raw data decoded with the trees that ljpeg_read_header builds in the record's
// node pool: Kodak-style streams with restart intervals, Canon vertical slices (cr2_slice) and a
// tone curve for data of 12 bits or fewer, written in the cropped layout.
void load_lossless_jpeg_raw(_QVImageInfo* info);

// Hasselblad's variant: the JPEG header, then per pair of samples two code lengths and their
// difference bits, read from little-endian 32-bit words.
void load_hasselblad_compressed_raw(_QVImageInfo* info);
