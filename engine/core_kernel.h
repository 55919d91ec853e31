#pragma once

#include <cstdint>
#include <memory>

#include "engine/processing_parameters.h"

// One tone-curve table of the core kernel: `count` + 1 floats in 0..1 (the last repeats the
// one before); a null table means no curve.
struct CoreCurve {
  uint64_t count = 0;
  const float* table = nullptr;
};

// Everything the core kernel reads for one strip of interleaved 16-bit RGB (rows of width x 6
// bytes), and the result it writes: 0, or -1 when its tables cannot be allocated.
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

// The kernel's settings (a job without geometry) with every table they need, built once and
// then run over any number of strips, from any number of threads at once.
class CoreKernelPlan {
 public:
  explicit CoreKernelPlan(const core_strip_job& settings);
  // False when a table could not be allocated; run() then writes nothing.
  bool ready() const { return ready_; }
  // White balance, exposure, highlight handling, camera matrix and tone of `pixels` pixels of
  // interleaved RGB; source and destination may be the same memory.
  void run(const uint16_t* source, uint16_t* destination, uint64_t pixels) const;

  // What the plan builds from the settings: values derived from them, and its tables.
  struct Derived;
  struct Tables;

 private:
  void runChunk(const uint16_t* source, uint16_t* destination, uint32_t pixels) const;

  core_strip_job settings_;
  std::shared_ptr<const Tables> tables_;
  bool ready_ = false;
};

// One strip through a plan of its own: the job's result is 0, or -1 when the plan's tables
// cannot be allocated. Touches nothing but the job's destination rows and result.
void core_processing_kernel(core_strip_job* job);
