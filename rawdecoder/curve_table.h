#pragma once

#include <cstdint>
#include <cstdio>

struct _QVImageInfo;

inline constexpr int kCurveTableSize = 4096;

// Fills the 4096-entry tone curve from curve_offset / curve_length, or with the identity when
// the file has none. A stored curve shorter than the table repeats its last value, which also
// becomes `maximum`. The stream position is left where it was.
void read_curve_table(uint16_t curve[kCurveTableSize], _QVImageInfo* info);

// Reads `count` 16-bit values stored big-endian, whatever the record's byte order says. Values
// past the end of the stream read as 0.
void read_big_endian_shorts(FILE* stream, uint16_t* buffer, uint64_t count);
