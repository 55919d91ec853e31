/*
 * Names the tag numbers that read_canon_entry switches on; a number without a name here still
 * converts to this type and reaches the default case, which ignores the entry.
 */
#pragma once

#include <cstdint>

// Tags of the Canon maker note the decoder reads.
enum class CanonTag : uint16_t {
  kCameraSettings = 0x0001,
  kFocalLength = 0x0002,
  kShotInfo = 0x0004,
  kFirmwareVersion = 0x0007,
  kOwnerName = 0x0009,
  kSerialNumber = 0x000C,
  kModelId = 0x0010,
  kPowerShotG9WhiteBalance = 0x0029,
  kLensModel = 0x0095,
  kCustomFunctions = 0x0099,
  kWhiteBalanceTable = 0x00A4,
  kSensorInfo = 0x00E0,
  kColorData = 0x4001,
  kLensCorrectionTables = 0x4015,
  kLensCorrection = 0x4016,
  kLightingOptimizer = 0x4018,
  kMultipleExposure = 0x4021,
};
