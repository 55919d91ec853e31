#pragma once

#include <cstdint>

namespace foundation {
class UserDefaults;
}

// The white-balance dropper's sample size: the side of the square of preview pixels the
// processor's probe makes neutral.

inline constexpr int64_t kWBDropperMinSize = 1;
inline constexpr int64_t kWBDropperMaxSize = 101;
inline constexpr int64_t kWBDropperDefaultSize = 3;

// The sample size the dropper uses for a stored preference: 1 to 101.
int64_t wbDropperSize(int64_t preference);
// The sample size of the "WBDropperSize" preference (3 when it is not set).
int64_t wbDropperSize(const foundation::UserDefaults& defaults);
