#pragma once

#include <cstdint>

#include "develop/detail/sharpening.h"
#include "platform/imaging/image_buffer.h"
#include "platform/imaging/resample_codes.h"

// Sharpening of the lightness channel of a 16-bit Lab image (channel 0 of three, packed rows)
// by the method `sharpenType` names, with that method's parameters. The planes and kernels are
// made per call; every pass works in row bands, so the image is the same on any number of
// threads.

// Whether the method of `p` has anything to do: a hybrid level above 0; otherwise a radius of
// at least 0.1 and, for unsharp mask, high pass and reveal, some amount.
bool sharpening_runs(const SharpeningStage& p);

// The method's radii and hybrid levels for a render at `detail_scale` below 1 (a reduced
// preview): each becomes v x m + detail_scale x v x (1 - m), the levels rounded, so a share m
// of the setting stays however small the preview (m is 0.25 on a high-density display, else
// 0.1). Other values and scales of 1 or more leave `p` as it is.
SharpeningStage preview_sharpening(const SharpeningStage& p, double detail_scale,
                                   bool high_density_display);

// A high-pass or reveal variant, a clarity type or an edge-mask type outside its range.
inline constexpr int32_t kSharpenTypeInvalid = status_code(kResampleInvalidParameter);

struct SharpenView {
  // The image scale of the render; the clarity radius shrinks with it.
  float preview_scale = 1;
  // Show the sharpened lightness alone: both chroma channels become neutral.
  bool mono_preview = false;
};

// Sharpens `image` in place, after clarity when `clarityAmount` is not 0, and only where the
// edge mask allows when `edgeMaskAmount` is above 0. Returns 0; kSharpenTypeInvalid for a
// high-pass or reveal variant, a clarity type or an edge-mask type outside its range;
// kStripBuffersOutOfMemory or a deconvolution's error when memory runs out. On any error the image
// is left as it was.
int64_t sharpen_lightness(const ImageBuffer& image, const SharpeningStage& p,
                          SharpenView view = {});
