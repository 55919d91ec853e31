#pragma once

#include <cstdint>

#include "rawdecoder/record/image_info.h"

// A 2x2 Bayer image is demosaiced from its image area mirrored beyond its edges: the drivers
// see the crop with a border of samples reflected about the area's outermost rows and columns,
// each of the same colour as the sample it stands for, and work on the crop grown by a margin,
// which is dropped. So the crop's edge is interpolated from image samples by the same rules as
// its interior, and never from masked sensor samples beyond the image area. The image area is
// a DNG's ActiveArea (with the crop, should the crop reach beyond it); for other files, whose
// trims are the camera's image area, it is the crop itself.

// Output pixels worked out beyond the crop on every side and then dropped: farther than the
// drivers' border rules carry into an image.
inline constexpr int32_t kMirroredMargin = 8;

// Whether the record's image takes this route: a 2x2 Bayer mosaic in a plain plane (not a
// rotated SuperCCD layout, the stacked EXR exposures, an X-Trans or achromatic sensor) with a
// crop inside the plane, an image area at least two samples wide and high, and a grown plane
// within the drivers' 32-bit sizes.
bool demosaics_mirrored(const _QVImageInfo& info);

// Demosaics the crop by the method `code` into `out`, interleaved 16-bit RGB of at least
// (crop width + 2 x kMirroredMargin) x (crop height + 2 x kMirroredMargin) pixels, and leaves
// the crop packed at its start as demosaic_dispatch leaves img_pix. demosaicType and
// using_canon_dual_pixel_edr are set as the dispatch sets them. Returns the dispatch's
// status, 1000 when the route does not take the record or `out` is too small, 1001 when
// memory runs out.
int demosaic_dispatch_mirrored(_QVImageInfo* info, int code, uint16_t* out, uint64_t out_pixels);
