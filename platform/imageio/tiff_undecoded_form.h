#pragma once

#include "platform/imageio/tiff_layout.h"

// Naming the valid TIFF forms the reader does not decode, for the refusal's sentence.
namespace image_source_formats {

// The form of a TIFF image whose layout the reader does not decode (tiff_decoding gives
// kRefused), with its article: a static text. Null when the layout contradicts itself (RGB of
// one sample, a depth no sample has): that is damage, not a form.
const char* tiff_undecoded_form(const TiffLayout& layout);

// The form of a TIFF image coded with a compression libtiff here has no decoder for; null when
// it has one.
const char* tiff_undecoded_compression(uint16_t compression);

}  // namespace image_source_formats
