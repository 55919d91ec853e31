#pragma once

#include <cstdint>

// Sony's private tags, in the IFDs of the file and in the scrambled private block.
enum class SonyTag : uint16_t {
  kMark = 0x7000,  // its presence turns the crop and white-level tags into Sony's own
  kToneCurve = 0x7010,
  kRawValidSize = 0x7038,
  kSmallRawMultipliers = 0x7039,
  kPrivateOffset = 0x7200,
  kPrivateLength = 0x7201,
  kPrivateKey = 0x7221,
  kBalanceGrbg = 0x7303,
  kBlackLevels = 0x7310,
  kAutoBalanceRggb = 0x7312,
  kBalanceRggb = 0x7313,
  kDaylight = 0x7820,
  kCloudy = 0x7821,
  kTungsten = 0x7822,
  kFlash = 0x7823,
  kShade = 0x7825,
  kFluorescent = 0x7826,
  kFlashAlternative = 0x7828,
  kWhiteLevel = 0x7890,
  kVignetting = 0x797D,
  kChromaticAberration = 0x7980,
  kDistortion = 0x7982,
};
