#pragma once

#include <cstdint>

// The transfer functions of the black-and-white mixers, in single precision, and the one-pixel
// form of the lightness mixer that predicts the stage without its plane cleaning.

// The weights and constant of a mix of three channels.
struct MonochromeMix {
  float red = 0;
  float green = 0;
  float blue = 0;
  float constant = 0;
};

// CIE lightness / 100 of a 16-bit level.
float monochrome_lightness(uint16_t level);
// sRGB encoding of a 16-bit level, 0 to 1.
float monochrome_srgb_encode(uint16_t level);
// A 16-bit level (unrounded) of an sRGB-encoded value.
float monochrome_srgb_decode(float encoded);
// Luminance of three values of one kind (lightness triples or 16-bit triples).
float monochrome_luminance(float red, float green, float blue);

// The ratio of the lightness mixer: the mix of the three lightnesses over their luminance, 0
// when that is not positive. With `limit_mix` the mix is first held within 0 to 1.
float lightness_mix_ratio(uint16_t red, uint16_t green, uint16_t blue, const MonochromeMix& mix,
                          bool limit_mix);

// A grey level: the integer part of `value` within 0 to 65535.
uint16_t monochrome_truncate(float value);

// One pixel through the lightness mixer: neither the mix nor the ratio is limited.
uint16_t monochrome_mix_pixel(uint16_t red, uint16_t green, uint16_t blue,
                              const MonochromeMix& mix);
