#pragma once

#include <cstdint>

// Where the image lies in the raw data and how it is shown: sensor and image sizes, margins,
// trims (pixels removed from each side) and the camera's own crop, flip and pixel aspect.
struct GeometryFields {
  int32_t raw_height;
  int32_t raw_width;
  int32_t top_margin;
  int32_t left_margin;
  int32_t height;
  int32_t width;
  int32_t final_image_height;
  int32_t final_image_width;
  int32_t flip;
  double xmag;
  double ymag;
  int32_t left_trim;
  int32_t right_trim;
  int32_t top_trim;
  int32_t bottom_trim;
  int32_t camera_crop_left_trim;
  int32_t camera_crop_right_trim;
  int32_t camera_crop_top_trim;
  int32_t camera_crop_bottom_trim;
};
