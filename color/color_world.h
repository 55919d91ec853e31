#pragma once

#include <cstdint>
#include <functional>

#include "platform/icc/icc_profile.h"

// Engine parameters, set by the settings layer from the global preferences.
struct ColorEngineParameters {
  bool useLittleCMS = false;  // else the ColorSync-style engine
  // 0 perceptual, 1 relative colorimetric, 2 saturation, 3 absolute; any other value: each
  // profile's own header intent.
  int32_t colorMatchRenderingIntent = -1;
  // Read as unsigned: 0 and 1 normal quality, 2 and above (so -1 too) best quality.
  int32_t colorMatchQuality = -1;
  uint32_t lcmsQualityFlags = 0;  // Little CMS transform flags
  bool useBlackPointCompensation = true;
};

// What the colour-transform builders read: the engine parameters, the black-and-white type of
// the settings and the processor's profile slots. The processor owns one, changes it only
// under its colour-world lock and builds under the same lock, so a build sees one consistent
// set of slots.
struct ColorWorld {
  ColorEngineParameters engine;
  int32_t bwType = 0;  // 7, 9 and 10 take the raw-channel monochrome path

  IccProfileHandle srcProfile;
  IccProfileHandle chromaVariantProfile;  // replaces srcProfile as source when set
  IccProfileHandle chromaVariantMasterProfile;
  IccProfileHandle workingProfile;  // null: the output profile is the working space
  IccProfileHandle destProfile;
  IccProfileHandle labProfile;
  IccProfileHandle xyzProfile;
  IccProfileHandle monochromeMixerSrcRawProfile;
  IccProfileHandle monochromeMixerWorkingRawProfile;
  IccProfileHandle bwProfile;
  IccProfileHandle fxProfile;
  IccProfileHandle labCurvesProfile;
  IccProfileHandle chromaCurveProfile;
  IccProfileHandle rgbCurvesProfile;

  // The application's internal working RGB profile, asked for at every build (the caller
  // does not own it; null when the application cannot make it).
  std::function<const IccProfile*()> internalUltraGamutRGB_Profile;
};
