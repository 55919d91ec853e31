#pragma once

#include <vector>

#include "develop/vibrance.h"
#include "engine/render_bands.h"

class QVSettings;
struct ProcessingParameters;

// The develop stages the engine runs: each a parameter row of the processing parameters, made
// by its stage from the settings. They work pixel by pixel on internal RGB pixels at the end of
// the colour chain, after black and white and before the output profile, in this order.
// clang-format off
#define QV_DEVELOP_STAGES(X) \
  X(VibranceStage, vibrance, {})
// clang-format on

// Every stage's parameters from the develop settings.
void set_develop_stages(ProcessingParameters& parameters, const QVSettings& settings);

// Whether a stage runs, so the pipeline must leave the whole colour chain for internal RGB.
bool develop_stages_run(const ProcessingParameters& parameters);

// The per-pixel functions of the stages that run, in order, for the render's fused pass.
std::vector<BandStage> develop_stage_passes(const ProcessingParameters& parameters);
