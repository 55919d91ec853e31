#pragma once

struct _QVImageInfo;

// The Rollei text-header files: 10-byte groups of five direct 10-bit samples whose spare bits
// carry three more samples of the frame's last three eighths. Checks the geometry, the room in
// its output and the bytes the file holds before it writes; a file shorter than its layout is
// a data error.
void load_rollei_raw(_QVImageInfo* info);
