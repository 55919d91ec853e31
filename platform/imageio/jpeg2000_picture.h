#pragma once

#include <openjpeg.h>

#include <cstdint>

#include "platform/imageio/image_source.h"
#include "platform/imageio/jp2_colour.h"
#include "platform/imageio/jpeg2000_samples.h"

// What a JPEG 2000 file's components become: the colour model, the components placed and how,
// chosen from the colours the file names and the components the header declares or the decode
// gives; or the form that keeps them from being decoded.
namespace image_source_formats {

// The components, as the choice of their colours needs them.
struct ComponentSummary {
  uint32_t count = 0;
  // The first full, the second and third every 2 x 2 or 2 x 1, as chroma is sampled.
  bool chroma_subsampled = false;
  uint32_t first_alpha = 0;  // the first component marked as alpha; `count` for none
  uint32_t first_too_wide =
      0;  // the first of more than kMaxJpeg2000Precision bits; `count` for none
  bool over_eight_bits = false;
};

// The components the decode gave.
ComponentSummary summary_of(const opj_image_t& image);
// The components the header declares, a palette's channels in place of its index.
ComponentSummary declared_components(const opj_image_t& header, const Jp2Colour& colour);

// `undecoded_form` names a form that keeps the components from being placed: a static text.
struct Jpeg2000Picture {
  ImageColorModel model = ImageColorModel::kUnsupported;
  Jpeg2000Placement placement;
  const char* undecoded_form = nullptr;
};

Jpeg2000Picture picture_of(const Jp2Colour& colour, const ComponentSummary& components);

// The colours as the decode reports them; `parsed` as the header names them, for what OpenJPEG
// does not hand over.
Jp2Colour decoded_colour(const opj_image_t& image, const Jp2Colour& parsed);

}  // namespace image_source_formats
