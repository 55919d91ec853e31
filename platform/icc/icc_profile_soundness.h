#pragma once

#include <cstdint>
#include <span>

// Whether an embedded profile can stand for a picture's colours: it is whole (Little CMS opens
// it), names one of the four rendering intents and a media white point, is no device link or
// named-colour list, and Little CMS builds a transform from it in which device white is lighter
// than device black and an RGB profile's colorants span the colours. A profile that fails is
// no colour space: a conversion through it paints a flat or collapsed picture.
bool icc_profile_describes_colours(std::span<const uint8_t> bytes);
