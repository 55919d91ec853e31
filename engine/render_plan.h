#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core_kernel.h"
#include "engine/processing_codes.h"
#include "engine/processing_parameters.h"
#include "platform/icc/icc_profile.h"

// The tone-curve tables of the core kernel: count + 1 floats each (the last repeats the one
// before), empty when there is no table.
struct ToneCurveTables {
  std::vector<float> red, green, blue;
};

// The camera's exposure compensation in stops: the baseline (or its override) plus the ISO and
// dynamic-range terms.
float cameraCompensation(const ProcessingParameters& p);

// The linear exposure factor of the user's and the camera's compensation.
float exposureFactor(const ProcessingParameters& p);

// The core kernel's settings for the parameters, before any colour specification: levels,
// multipliers, matrix, exposure, highlight and shadow handling, tone and the brightness and
// contrast the kernel does (those of the Lab adjustment profile are left out). The curves point
// into `tables`.
core_strip_job coreSettingsFromParameters(const ProcessingParameters& p,
                                             const ToneCurveTables& tables);

// Where the core stage of a render runs.
enum class CoreRoute : uint8_t {
  Kernel,         // the core kernel, fused with the colour stages in one pass over bands
  CameraProfile,  // the DNG camera profile over the whole image, before the pass
};

// What a preparation leaves for the renders that follow it: the pipeline kind, the core
// route with its settings and prebuilt tables, and the levels. The colour transforms stay
// with the processor, which keeps them until its next preparation.
struct RenderPlan {
  RenderPlan() = default;
  // The settings point into the plan's own curves.
  RenderPlan(const RenderPlan&) = delete;
  RenderPlan& operator=(const RenderPlan&) = delete;

  PipelineKind kind = PipelineKind::None;
  CoreRoute core = CoreRoute::Kernel;
  ToneCurveTables curves;                // the tables the settings point into
  core_strip_job coreSettings;           // also what the camera-profile route starts from
  std::optional<CoreKernelPlan> kernel;  // the kernel route's tables
  float white = 0.0f;                    // the source levels the camera-profile route spreads
  float black = 0.0f;
  // The core cannot be set up: the render reports the message (when there is one) and fails
  // with the status.
  std::string coreFailure;
  int32_t coreStatus = status_code(kProcessingOK);
  // The output profile the renders' pixels are in (null when processing is disabled).
  IccProfileHandle outputProfile;
};
