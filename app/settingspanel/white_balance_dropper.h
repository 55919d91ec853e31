#pragma once

#include <cstdint>
#include <optional>

#include "app/settingspanel/color_temperature_model.h"
#include "platform/imaging/image_buffer.h"

class QVImageProcessor;
namespace foundation {
class UserDefaults;
}

// The white-balance dropper: the multipliers that make a square of source pixels neutral.

inline constexpr int64_t kWBDropperMinSize = 1;
inline constexpr int64_t kWBDropperMaxSize = 101;
inline constexpr int64_t kWBDropperDefaultSize = 3;

// The sample size the dropper uses for a stored preference: 1 to 101.
int64_t wbDropperSize(int64_t preference);
// The sample size of the "WBDropperSize" preference (3 when it is not set).
int64_t wbDropperSize(const foundation::UserDefaults& defaults);

// Over interleaved 16-bit RGB, the square of `size` pixels on a side centred on (x, y), cut to
// the image, less `black`: red and blue multipliers relative to green (green 1). Nothing when
// the point lies outside the image or a channel's mean is not above 0.
std::optional<WBTriple> dropperMultipliers(const ImageBuffer& source, int64_t black, int64_t x,
                                           int64_t y, int64_t size);

// The same on the processor's demosaiced source, at its black level.
std::optional<WBTriple> dropperMultipliers(const QVImageProcessor& processor, int64_t x, int64_t y,
                                           int64_t size);
