#pragma once

#include <cstdint>
#include <optional>

#include "platform/imaging/image_buffer.h"
#include "rawdecoder/record/image_info.h"

// White-balance measurements. Each gives channel scales relative to green (green 1) that make
// the measured colour neutral: red = (m / mean red) / (m / mean green), likewise blue, m the
// largest of the three means.

struct WhiteBalanceScales {
  float red = 1.0f;
  float green = 1.0f;
  float blue = 1.0f;
  bool operator==(const WhiteBalanceScales&) const = default;
};

// Gray world over interleaved 16-bit RGB: the pixels whose three samples all lie above
// `lower` and below `upper`, less `black`, averaged per channel. A channel without a sum
// counts as mean 1, so an image with no such pixel gives 1, 1, 1.
WhiteBalanceScales grayWorldScales(const ImageBuffer& image, int64_t black, uint16_t lower,
                                     uint16_t upper);

// White patch over interleaved 16-bit RGB: among the pixels whose samples less `black` all
// stay below `max_value`, the brightest 1.5 % by Rec. 709 luminance (whole histogram bins
// of max_value / 255) are averaged. nullopt when no pixel qualifies or a mean is not above 0.
std::optional<WhiteBalanceScales> whitePatchScales(const ImageBuffer& image, int64_t black,
                                                     double max_value);

// The decoder record's 8 x 8 white-patch samples, sorted by the colour of their mosaic site;
// nullopt when one of the three colours has no sample above the black level.
std::optional<WhiteBalanceScales> recordWhitePatchScales(const _QVImageInfo& info);
