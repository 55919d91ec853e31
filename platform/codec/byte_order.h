#pragma once

#include <cstdint>

// A file's byte order as TIFF names it, and values decoded from bytes in memory in that order.

inline constexpr int16_t kByteOrderIntel = 0x4949;     // "II", little-endian
inline constexpr int16_t kByteOrderMotorola = 0x4D4D;  // "MM", big-endian

inline bool is_little_endian_order(int16_t order) { return order == kByteOrderIntel; }

uint16_t load_u16(const uint8_t* bytes, int16_t order);
uint32_t load_u32(const uint8_t* bytes, int16_t order);
uint64_t load_u64(const uint8_t* bytes, int16_t order);
