/*
 * Names the 16-bit tag numbers by which entries of a Nikon maker-note directory are told apart;
 * the values are set by the cameras' files, so a new name must take its number from there.
 */
#pragma once

#include <cstdint>

// Tags of the Nikon maker note the decoder reads.
enum class NikonTag : uint16_t {
  kIso = 0x0002,
  kFocusMode = 0x0007,
  kWbLevels = 0x000C,
  kIsoSetting = 0x0013,
  kColorBalanceA = 0x0014,
  kSerialNumber = 0x001D,
  kActiveDLighting = 0x0022,
  kIsoInfo = 0x0025,
  kVignetteControl = 0x002A,
  kDistortionInfo = 0x002B,
  kBlackLevel = 0x003D,
  kCompressionInfo = 0x0051,
  kLensType = 0x0083,
  kLensRange = 0x0084,
  kSubjectDistance = 0x0085,
  kContrastCurve = 0x008C,
  kCompression = 0x0093,
  kLinearizationTable = 0x0096,
  kColorBalance = 0x0097,
  kLensData = 0x0098,
  kSerialText = 0x00A0,
  kShutterCount = 0x00A7,
  kCaptureData = 0x0E01,
};
