#pragma once

#include <cstdint>

struct _QVImageInfo;

// Small-window filters of the Foveon develop paths. Planes are packed: `height` rows of `width`
// values.

// Copies the three layer planes into dst, replacing interior pixels that stand out from the
// median of their eight neighbours by more than twice the neighbours' spread plus the hot
// margin (above) or the dead margin (below). Levels 0 to 6 choose a margin from the smallest
// saturation level (halved for the older cameras); any other level disables that side.
void foveon_hot_dead_filter(const _QVImageInfo* info, const uint16_t* const src[3],
                            uint16_t* const dst[3], uint64_t width, uint64_t height,
                            int32_t hot_level, int32_t dead_level);

// The 3 x 3 median of row medians, the values outside the plane counting as 0, for rows 0 to
// height - 2 and columns 0 to width - 2; the last row and column keep their values. Planes of
// fewer than two rows or columns are left as they are.
void median3x3_u16_inplace(uint16_t* plane, uint64_t width, uint64_t height);
void median3x3_f32_inplace(float* plane, uint64_t width, uint64_t height);
// The same into dst; the last row and column are copied.
void median3x3_u16_copy(const uint16_t* plane, uint16_t* dst, uint64_t width, uint64_t height);

// The 1-2-1 binomial blur (sums over 16, rounded), the same rows and columns.
void binomial3x3_u16_inplace(uint16_t* plane, uint64_t width, uint64_t height);
void binomial3x3_u16_copy(const uint16_t* plane, uint16_t* dst, uint64_t width, uint64_t height);

// Whether `model` names one of the older cameras ("SD9...", "SD10...", "SD14...").
bool foveon_older_generation(const char* model);
