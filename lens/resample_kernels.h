#pragma once

#include "platform/dng/dng_resample.h"

// The warp filter's kernel: a sinc windowed by a jinc, three lobes.
class qv_dng_resample_ginseng : public dng_resample_function {
 public:
  static const qv_dng_resample_ginseng& Get();  // one read-only instance per process
  double Extent() const override { return 3.0; }
  double Evaluate(double x) const override;
};

// The sharp cubic of the chromatic-aberration measurement (B = 0.262, C = 0.369).
class qv_dng_resample_robidoux_sharp : public dng_resample_function {
 public:
  static const qv_dng_resample_robidoux_sharp& Get();
  double Extent() const override { return 2.0; }
  double Evaluate(double x) const override;
};
