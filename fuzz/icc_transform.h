// A colour transform from a profile to sRGB in both engines, run on one pixel: what the image
// processor does with an input profile it was handed.
#pragma once

#include <cstdint>

#include "color/transform_builders.h"

inline void transform_one_pixel(const IccProfile* profile) {
  ColorWorld world;
  world.srcProfile = icc_profile_retain(profile);
  world.destProfile = icc_profile_create_srgb();
  for (ColorEngine engine : {ColorEngine::ColorSync, ColorEngine::LittleCMS}) {
    ColorTransformHandle transform;
    if (buildColorTransform(world, engine, ColorTransformKind::InputToWorking, nullptr, nullptr,
                              &transform) == kColorTransformOK) {
      uint16_t pixel[3] = {1000, 30000, 65535};
      transform->convert(pixel, sizeof pixel, pixel, sizeof pixel, 1, 1);
    }
  }
}
