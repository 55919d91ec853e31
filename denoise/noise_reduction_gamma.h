#pragma once

#include <cstdint>
#include <optional>

#include "platform/imaging/image_buffer.h"

// Power-law gamma curves over float planes, as the noise-reduction entry points encode and
// decode their planes.
struct GammaFunction {
  float exponent = 1.0f;
  // Full precision uses the library power function; otherwise a polynomial one whose relative
  // error stays near 1e-6, far below a 16-bit step, and which vectorises.
  bool full_precision = false;
};

// The curves of the entry points' gamma modes: 2 full-precision 1/2.2 and 2.2, 3 the fixed
// 5/11 and 11/5, 4 and 5 1/2.2 and 2.2; none for any other mode.
struct GammaPair {
  GammaFunction encode;
  GammaFunction decode;
};
std::optional<GammaPair> gamma_for_mode(int32_t mode);

// destination[i] = source[i] ^ exponent for `count` floats on the calling thread, as
// apply_gamma_planar_f computes each (negatives and NaN count as 0); the two may be one.
void apply_gamma_row(const float* source, float* destination, int64_t count,
                     const GammaFunction& gamma);

// destination = source ^ exponent for every pixel (negatives and NaN count as 0); the planes
// are packed and of one size, and the destination may be the source. Rows are cut into bands
// of at least 4 rows over the active processors; the result does not depend on the cut.
// Returns kImagingNoError, kImagingNullPointer or kImagingSizeMismatch.
int apply_gamma_planar_f(const ImageBuffer& source, const ImageBuffer& destination,
                         const GammaFunction& gamma);
