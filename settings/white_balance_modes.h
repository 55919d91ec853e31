#pragma once

#include <cstdint>

// White-balance modes (whiteBalanceType); any code not named here is as shot.
inline constexpr int32_t kWhiteBalanceAsShot = 0;
inline constexpr int32_t kWhiteBalanceAutomatic = 1;
inline constexpr int32_t kWhiteBalanceWhitePatch = 2;
inline constexpr int32_t kWhiteBalanceCustom = 3;
inline constexpr int32_t kWhiteBalanceDaylight = 5;
inline constexpr int32_t kWhiteBalanceCloudy = 6;
inline constexpr int32_t kWhiteBalanceTungsten = 7;
inline constexpr int32_t kWhiteBalanceFluorescent = 8;
inline constexpr int32_t kWhiteBalanceFlash = 9;
inline constexpr int32_t kWhiteBalanceShade = 12;
inline constexpr int32_t kWhiteBalanceCustomClick = 13;
inline constexpr int32_t kWhiteBalanceTemperatureTint = 16;

// The three entry forms of a custom balance.
constexpr bool whiteBalanceCustom(int32_t mode) {
  return mode == kWhiteBalanceCustom || mode == kWhiteBalanceCustomClick ||
         mode == kWhiteBalanceTemperatureTint;
}
