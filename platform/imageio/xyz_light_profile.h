#pragma once

#include <cstdint>
#include <vector>

namespace image_source_formats {

// An ICC profile of linear light whose three primaries are CIE X, Y and Z on the equal-energy
// white (X = Y = Z is neutral), for pictures decoded as XYZ: their samples then read as RGB
// under it. Empty when Little CMS cannot make it.
const std::vector<uint8_t>& xyz_light_profile();

}  // namespace image_source_formats
