#pragma once

#include <cstdint>

struct _QVImageInfo;

inline constexpr int kCurveTableSize = 4096;

// Fills the 4096-entry tone curve from curve_offset / curve_length of the record's file view,
// or with the identity when the file has none. A stored curve shorter than the table repeats its
// last value, which also becomes `maximum`; values past the end of the file read as 0.
void read_curve_table(uint16_t curve[kCurveTableSize], _QVImageInfo* info);
