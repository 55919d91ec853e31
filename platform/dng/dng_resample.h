#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A separable resampling kernel: its support half-width and its value at x.
class dng_resample_function {
 public:
  virtual ~dng_resample_function() = default;
  virtual double Extent() const = 0;
  virtual double Evaluate(double x) const = 0;
};

// Two-dimensional weights of a kernel for 32 x 32 sub-pixel phases: for each phase pair a
// Width() x Width() window of K(x) K(y) at tap offsets 1 - radius .. radius less the phase,
// scaled to sum to 1.
class dng_resample_weights_2d {
 public:
  static constexpr int32_t kResampleSubsampleBits = 5;
  static constexpr int32_t kResampleSubsampleCount = 1 << kResampleSubsampleBits;

  // Fails with "dng_resample: zero or non-finite 2D kernel weight sum" when a phase's
  // weights do not sum to a positive number.
  void Initialize(const dng_resample_function& kernel);

  int32_t Radius() const { return fRadius; }
  int32_t Width() const { return fWidth; }
  // The Width() x Width() weights (row after row) of one phase pair; phases 0 .. 31.
  const float* Weights32(int32_t phaseV, int32_t phaseH) const {
    return fWeights.data() +
           (static_cast<size_t>(phaseV) * kResampleSubsampleCount + static_cast<size_t>(phaseH)) *
               static_cast<size_t>(fWidth * fWidth);
  }

 private:
  int32_t fRadius = 0;
  int32_t fWidth = 0;
  std::vector<float> fWeights;
};
