#pragma once

struct _QVImageInfo;

// The Casio QV-5700: rows of 3232 bytes holding 2576 10-bit samples in 5-byte groups. Checks
// the geometry, the room in its output and the bytes the file holds before it writes; a file
// shorter than its layout is a data error.
void load_casio_qv5700_raw(_QVImageInfo* info);
