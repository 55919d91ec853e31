#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/imaging/image_buffer.h"

// The pixels where lateral chromatic aberration shows: strong edges of the green plane (after
// levels, a 2 % ends-in contrast stretch, blurs and a gradient), away from the image centre
// and the 16-pixel border. One byte per pixel (rows of width bytes), 1 where a pixel takes
// part. None when the planes cannot be had or white is not above black; a flat image gives
// a mask of zeros.
std::optional<std::vector<uint8_t>> tca_edge_mask(const ImageBuffer& image, uint16_t black,
                                                  uint16_t white);
