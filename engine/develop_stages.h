#pragma once

#include "develop/vibrance.h"

class QVSettings;
struct ProcessingParameters;

// The develop stages whose parameter row is made from the settings alone: each a row of the
// processing parameters, made by its stage from the settings. They work on internal RGB pixels
// at the end of the colour chain, after black and white and before the output profile; their
// pixel work is listed with every other stage's in develop/render_stages.h.
// clang-format off
#define QV_DEVELOP_STAGES(X) \
  X(VibranceStage, vibrance, {})
// clang-format on

// Every stage's parameters from the develop settings.
void setDevelopStages(ProcessingParameters& parameters, const QVSettings& settings);

// Whether a stage runs, so the pipeline must leave the whole colour chain for internal RGB.
bool developStagesRun(const ProcessingParameters& parameters);
