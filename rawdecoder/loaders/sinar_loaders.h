#pragma once

struct _QVImageInfo;

// Sinar IA backs: rows of bytes (scaled by 64) or of 16-bit words over the whole frame, less
// the back's dark frame when its black-reference file (sinar_br_file_name) holds one. Each
// checks the geometry, the room in its output and the bytes the file holds before it writes;
// a file shorter than its layout is a data error.
void load_sinar_ia_8bit_raw(_QVImageInfo* info);
void load_sinar_ia_16bit_raw(_QVImageInfo* info);
