#pragma once

#include <string_view>

#include "rawdecoder/identify/x3f_camf_entries.h"

struct _QVImageInfo;

// Completes a Foveon record after the camera-metadata block: the two embedded input profiles
// (when the block was read), the camera-to-XYZ matrix, the base
// gains, exposure offsets, levels and saturation by model and ISO, the trims, the flags, and the
// as-shot preset and light source named by the white-balance label. False (error_code -1) when
// the camera-to-XYZ matrices cannot be allocated.
bool x3f_colour_setup(_QVImageInfo* info, const X3fGainFactors& factors, bool metadata_read,
                      std::string_view white_balance_label);
