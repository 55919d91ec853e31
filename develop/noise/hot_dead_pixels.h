#pragma once

#include <cstdint>

// The tests a hot or dead index chooses, 0 to kHotDeadTests - 1.
inline constexpr int32_t kHotDeadTests = 7;

// Replaces isolated hot (too bright) and dead (too dark) samples of an interleaved 16-bit RGB
// image with packed rows by the middle of their eight neighbours, each channel on its own.
// `hot_index` and `dead_index` (0 to 6) choose a level and margin from the gentlest to the
// most cautious test; any other value switches that test off. Only interior pixels change.
// Every sample is tested against the image as it was before the call, so `source` and
// `destination` may be one buffer and the result does not depend on the bands.
void rgb_hot_dead_filter(int32_t width, int32_t height, const uint16_t* source,
                         uint16_t* destination, int32_t hot_index, int32_t dead_index);
