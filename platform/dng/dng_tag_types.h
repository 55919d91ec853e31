#pragma once

#include <cstdint>

// TIFF field types; the toolkit also uses them as pixel types (BYTE, SHORT, LONG, FLOAT).
inline constexpr uint32_t ttByte = 1;
inline constexpr uint32_t ttAscii = 2;
inline constexpr uint32_t ttShort = 3;
inline constexpr uint32_t ttLong = 4;
inline constexpr uint32_t ttRational = 5;
inline constexpr uint32_t ttSByte = 6;
inline constexpr uint32_t ttUndefined = 7;
inline constexpr uint32_t ttSShort = 8;
inline constexpr uint32_t ttSLong = 9;
inline constexpr uint32_t ttSRational = 10;
inline constexpr uint32_t ttFloat = 11;
inline constexpr uint32_t ttDouble = 12;
inline constexpr uint32_t ttIFD = 13;

// Bytes of one value of the type; 0 for a type this toolkit does not know.
inline uint32_t TagTypeSize(uint32_t type) {
  switch (type) {
    case ttByte:
    case ttAscii:
    case ttSByte:
    case ttUndefined:
      return 1;
    case ttShort:
    case ttSShort:
      return 2;
    case ttLong:
    case ttSLong:
    case ttFloat:
    case ttIFD:
      return 4;
    case ttRational:
    case ttSRational:
    case ttDouble:
      return 8;
    default:
      return 0;
  }
}
