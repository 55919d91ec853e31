#include "engine/standard_image_profiles.h"

#include "color/icc_builders.h"

IccProfileHandle build_linear_profile(const char* description, const ProfileColorants& c) {
  IccProfileHandle profile;
  const cmsCIEXYZ red{c[0], c[1], c[2]}, green{c[3], c[4], c[5]}, blue{c[6], c[7], c[8]};
  const cmsCIEXYZ white{c[9], c[10], c[11]}, black{0, 0, 0};
  if (create_generic_input_profile(&profile, description, "", red, green, blue, white, black,
                                   1.0) != 0)
    return nullptr;
  return profile;
}

IccProfileHandle build_standard_image_profile(const char* description) {
  return build_linear_profile(description, kProPhotoColorants);
}

void set_standard_image_wb_presets(_QVImageInfo* info) {
  info->tungsten_temperature = 2800;
  info->tungsten_red = 0.822864f;
  info->tungsten_green = 1.095329f;
  info->tungsten_blue = 2.417047f;
  info->daylight_temperature = 5000;
  info->daylight_red = 1.0f;
  info->daylight_green = 1.0f;
  info->daylight_blue = 1.0f;
  info->cloudy_red = 1.002232f;
  info->cloudy_green = 0.999132f;
  info->cloudy_blue = 0.790858f;
  info->flourescent_red = 0.913697f;
  info->flourescent_green = 1.039698f;
  info->flourescent_blue = 1.442760f;
  info->flash_red = 1.009064f;
  info->flash_green = 0.996421f;
  info->flash_blue = 0.736017f;
  info->shade_red = 1.013865f;
  info->shade_green = 0.994550f;
  info->shade_blue = 0.692598f;
}
