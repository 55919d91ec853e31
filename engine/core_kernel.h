#pragma once

#include <cstdint>

#include "engine/processing_parameters.h"

// One tone-curve table of the core kernel: `count` + 1 floats in 0..1 (the last repeats the
// one before); a null table means no curve.
struct CoreCurve {
  uint64_t count = 0;
  const float* table = nullptr;
};

// Everything the core kernel reads for one strip of interleaved 16-bit RGB (rows of width x 6
// bytes), and the result it writes: 0, or -1 when its scratch cannot be allocated.
struct core_strip_job {
  uint64_t width = 0;
  uint64_t rows = 0;
  const uint16_t* source = nullptr;
  uint16_t* destination = nullptr;
  float black = 0.0f;
  float multipliers[3] = {1.0f, 1.0f, 1.0f};
  bool unbalancedOutput = false;
  Matrix3 matrix{1, 0, 0, 0, 1, 0, 0, 0, 1};  // camera to working, pixel as a row vector
  float cameraCompensation = 0.0f;            // stops
  float userCompensation = 0.0f;              // stops
  float signedWhite = 65535.0f;               // negative: invert a negative
  int32_t highlightRecovery = 0;
  int32_t highlightCorrection = 0;
  int32_t shadowFineTune = 0;
  int32_t shadowCorrection = 0;
  int32_t foveon = 0;
  CoreCurve red, green, blue;
  float brightnessShadows = 0.0f;
  float brightnessMidtones = 0.0f;
  float brightnessHighlights = 0.0f;
  int32_t contrastType = 0;
  float contrast = 0.0f;
  float fillLight = 0.0f;
  int64_t result = 0;
};

// White balance, exposure, highlight handling, camera matrix and tone of one strip, written to
// the same rows of the destination. Touches nothing but the job's destination rows and result.
void core_processing_kernel(core_strip_job* job);
