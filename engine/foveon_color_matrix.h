#pragma once

#include "engine/core_kernel.h"
#include "engine/processing_parameters.h"

struct _QVImageInfo;

// The column-vector Bradford adaptation from the XYZ white (xs, ys, zs) to (xd, yd, zd), with
// the cone matrix and its inverse as fixed tables, in plain float arithmetic.
void mat3_bradford_adaptation(float* out, float xs, float ys, float zs, float xd, float yd,
                              float zd);

// The core kernel's matrix for a Foveon image, one row per input channel: the camera's own
// matrices and preset gains for the chosen white balance, ending in linear ProPhoto RGB unless
// an embedded profile is in use. The preset gains are inside it, so the kernel runs with unit
// multipliers. The monochrome path gets the identity.
Matrix3 foveonColorMatrix(const _QVImageInfo& info, const ProcessingParameters& p);

// Core processing of a Foveon image: the matrix above with unit multipliers and the Foveon
// flag; the monochrome path runs without highlight correction.
void foveonCoreSettings(core_strip_job& job, const _QVImageInfo& info,
                          const ProcessingParameters& p);
