#pragma once

#include <openjpeg.h>

#include <cstdint>

#include "platform/imageio/decoded_rows.h"
#include "platform/imageio/jp2_colour.h"

// The components OpenJPEG decoded, put into the rows of a decoded image: each brought to the
// frame from its own sampling, offset when signed, scaled from its own precision, and turned
// from YCC into RGB or from the file's CIELab ranges into the decoded images' Lab layout.
namespace image_source_formats {

// The image area on the reference grid and the halvings of its resolution the decode made.
struct Jpeg2000Frame {
  uint32_t x0 = 0;
  uint32_t y0 = 0;
  uint32_t x1 = 0;
  uint32_t y1 = 0;
  uint32_t factor = 0;

  ImageSize delivered() const;
};

// What the components become.
enum class Jpeg2000Pixels : uint8_t { kAsStored, kYccToRgb, kLabToLayout };

struct Jpeg2000Placement {
  uint32_t components = 0;  // the first components taken, colour then an alpha
  uint32_t bits = 8;        // of the decoded image: 8 or 16
  Jpeg2000Pixels pixels = Jpeg2000Pixels::kAsStored;
  Jp2LabRanges lab;
};

// The largest precision a component may have to be placed.
inline constexpr uint32_t kMaxJpeg2000Precision = 31;

// Whether the first `count` components of the decoded image have data of the size the frame
// gives their sampling at its resolution, and a precision that can be placed.
bool jpeg2000_components_fit(const opj_image_t& image, const Jpeg2000Frame& frame, uint32_t count);

// Writes the placed pixels into `rows`, allocated at the frame's delivered size with the
// placement's components and bits; the components must fit.
void place_jpeg2000_pixels(const opj_image_t& image, const Jpeg2000Frame& frame,
                           const Jpeg2000Placement& placement, DecodedRows& rows);

}  // namespace image_source_formats
