#pragma once

#include <ImfHeader.h>

#include <optional>
#include <string>

// Which channels of a part hold the picture: the plain R, G and B (or luminance) OpenEXR's RGBA
// interface reads, or the first layer whose channels are named "<layer>.R", ".G" and ".B".

// The layer's name, empty for the plain channels; nullopt when the part holds neither.
std::optional<std::string> exr_rgb_layer(const Imf::Header& header);

// A channel's full name in `layer`: "R", or "Livello 1.R".
std::string exr_layer_channel(const std::string& layer, const char* channel);
