// An ICC profile from arbitrary bytes: the handle, its header and description, and a colour
// transform from it to its own kind of output in both engines.
#include <cstddef>
#include <cstdint>
#include <span>

#include "color/profiles_list.h"
#include "color/transform_builders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  IccProfileHandle profile = icc_profile_create(std::span<const uint8_t>(data, size));
  if (profile == nullptr) return 0;
  QVProfilesList::getProfileDescription(profile.get());
  icc_profile_header(profile.get());

  ColorWorld world;
  world.srcProfile = icc_profile_retain(profile.get());
  world.destProfile = icc_profile_create_srgb();
  for (ColorEngine engine : {ColorEngine::ColorSync, ColorEngine::LittleCMS}) {
    ColorTransformHandle transform;
    if (build_color_transform(world, engine, ColorTransformKind::InputToWorking, nullptr, nullptr,
                              &transform) == kColorTransformOK) {
      uint16_t pixel[3] = {1000, 30000, 65535};
      transform->convert(pixel, sizeof pixel, pixel, sizeof pixel, 1, 1);
    }
  }
  return 0;
}
