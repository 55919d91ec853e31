#pragma once

#include "platform/dng/dng_warp_params.h"
#include "settings/lens_profile_params.h"

// The scale that keeps a corrected image filling its frame: the largest k0 (searched by
// halving) for which the corners and edge middles of a width x height destination still
// fetch from inside the source, less a margin of 8 pixels (256 for fisheyes) in the larger
// dimension. `radius` normalises the warp (0 or less: the farthest corner).
double fit_warp_scale(const _LCP_DistortParams& record, double width, double height, double radius);
double fit_ptlens_scale(const _LCP_DistortParams& record, double width, double height,
                        double radius);

// Where the warp's plane 0 fetches destination point `point` (row, column) from, with the
// centre at the parameters' fractions of height and width and both radii `radius`.
dng_point_real64 map_warp_point(const dng_warp_params& params, const dng_point_real64& point,
                                double width, double height, double radius);
