#pragma once

#include <cstdint>

// Queries of the running system that several stages consult. The operating-system version
// tests guard features of the original platform's older releases; every system this build
// runs on has them, so they answer yes.

inline constexpr bool macos_at_least_10_5() { return true; }
inline constexpr bool macos_at_least_10_8() { return true; }
inline constexpr bool macos_at_least_10_9() { return true; }

// Processors this process may run on, at least 1 (the count every parallel stage is sized
// by; tests fix it with dispatch::ScopedCpuCount).
int32_t active_cpu_count();
