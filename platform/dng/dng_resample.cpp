/*
 * Turns a separable kernel into ready-made 2-D weight windows, one per pair of sub-pixel phases,
 * so that Weights32 only has to index a table.
 */
#include "platform/dng/dng_resample.h"

#include <cmath>

#include "platform/dng/dng_errors.h"

void dng_resample_weights_2d::Initialize(const dng_resample_function& kernel) {
  const double extent = kernel.Extent();
  // Also rejects NaN. The upper bound limits a window to 32 x 32 taps and the table to 4 MiB of
  // floats.
  if (!(extent > 0.0 && extent <= 16.0)) ThrowProgramError("Bad resample kernel extent");
  fRadius = static_cast<int32_t>(std::ceil(extent));
  fWidth = 2 * fRadius;
  const auto taps = static_cast<size_t>(fWidth);
  fWeights.assign(kResampleSubsampleCount * kResampleSubsampleCount * taps * taps, 0.0f);
  // One-dimensional weights per phase first; the 2-D window is their outer product.
  std::vector<double> oneD(kResampleSubsampleCount * taps);
  for (int32_t phase = 0; phase < kResampleSubsampleCount; ++phase) {
    const double fraction = static_cast<double>(phase) / kResampleSubsampleCount;
    // With radius 2 the taps sit at -1, 0, 1 and 2; phase 16 is half a pixel, so the kernel is
    // evaluated at -1.5, -0.5, 0.5 and 1.5.
    for (int32_t j = 0; j < fWidth; ++j)
      oneD[phase * taps + j] = kernel.Evaluate(static_cast<double>(j + 1 - fRadius) - fraction);
  }
  for (int32_t pv = 0; pv < kResampleSubsampleCount; ++pv) {
    for (int32_t ph = 0; ph < kResampleSubsampleCount; ++ph) {
      double sum = 0.0;
      for (size_t i = 0; i < taps; ++i)
        for (size_t j = 0; j < taps; ++j) sum += oneD[pv * taps + i] * oneD[ph * taps + j];
      if (!(sum > 0.0) || !std::isfinite(sum))
        ThrowProgramError("dng_resample: zero or non-finite 2D kernel weight sum");
      // Weights32 computes the same offset, vertical phase first, so the two must change together.
      float* w = fWeights.data() + (static_cast<size_t>(pv) * kResampleSubsampleCount + ph) * taps * taps;
      for (size_t i = 0; i < taps; ++i)
        for (size_t j = 0; j < taps; ++j)
          w[i * taps + j] = static_cast<float>(oneD[pv * taps + i] * oneD[ph * taps + j] / sum);
    }
  }
}
