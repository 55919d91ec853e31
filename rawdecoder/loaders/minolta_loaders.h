#pragma once

struct _QVImageInfo;

// The Minolta RD175: 1481 stored rows of 768 bytes from its three sensors, scattered over a
// 986 x 1534 frame (every other stored box interpolated into two rows). Checks the geometry,
// the room in its output and the bytes the file holds before it writes; a file shorter than
// its layout is a data error.
void load_minolta_rd175_raw(_QVImageInfo* info);
