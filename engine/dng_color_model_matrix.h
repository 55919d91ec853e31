#pragma once

#include "engine/core_kernel.h"
#include "engine/processing_parameters.h"

class DngColorSpecModel;

// Sets the core's camera matrix from the DNG colour model. The kernel multiplies by the
// white-balance multipliers first, so the matrix divides them out again: the model's matrix
// already balances the camera's neutral. False when the model gives no matrix.
bool applyDngColorModelMatrix(core_strip_job& job, const DngColorSpecModel& model,
                                  const ProcessingParameters& p);
