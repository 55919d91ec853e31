#pragma once

#include <array>
#include <vector>

#include <lcms2_plugin.h>

// The end of a chain into a matrix/TRC RGB profile `to`: the chain's last matrix and offset
// in float, and each output channel's inverse curve on the logarithmic grid over the range
// the matrix reaches from inputs within [low, high]. False when a value is not finite or a
// curve cannot be held so.
bool matrixOutputStage(cmsHPROFILE to, const cmsMAT3& whole, const cmsVEC3& whole_offset,
                         const std::array<double, 3>& low, const std::array<double, 3>& high,
                         std::array<float, 9>* matrix, std::array<float, 3>* offset,
                         std::array<std::vector<float>, 3>* output);
