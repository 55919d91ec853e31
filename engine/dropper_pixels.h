#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "engine/core_kernel.h"
#include "engine/processing_parameters.h"

class DngColorSpecModel;
class QVImageProcessor;

// Sets the core's camera matrix from the DNG colour model. The kernel multiplies by the
// white-balance multipliers first, so the matrix divides them out again: the model's matrix
// already balances the camera's neutral. False when the model gives no matrix.
bool apply_color_spec_matrix(core_strip_job& job, const DngColorSpecModel& spec,
                             const ProcessingParameters& p);

// The pixel at (x, y) of the processor's demosaiced source as its core hands it to the tone
// curves: levels, white balance, exposure, highlight handling and camera matrix, 16 bits a
// channel. Nothing without a source image, for a point beyond it, or when the core renders
// through a DNG camera profile. Read between renders (the droppers' clicks on the main thread).
std::optional<std::array<uint16_t, 3>> source_pixel_tone_curve_values(
    const QVImageProcessor& processor, int64_t x, int64_t y);
