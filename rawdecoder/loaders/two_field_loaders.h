#pragma once

struct _QVImageInfo;

// Loaders of frames stored as two fields. Each checks the geometry, the room in its output and
// the bytes the file holds before it writes; a file shorter than its layout is a data error.

// Older compact cameras that store the even rows as one field and the odd rows as a second.
// 10-bit rows raw_width bytes apart from the file's start, the second field at the next
// multiple of 4096 bytes; the height must be odd.
void load_packed_10bit_interlaced_raw(_QVImageInfo* info);
// 16-bit rows of the image's top and bottom halves, interleaved; the height must be even.
void load_half_interleaved_16bit_raw(_QVImageInfo* info);
