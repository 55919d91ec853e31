#pragma once

struct _QVImageInfo;

// The radial vignetting record fitted by least squares to the Olympus shading table the maker
// note kept: sample i of n lies at radius r = i / (n - 1) and its falloff 1 - s0 / si is fitted
// by k0 r^2 + k1 r^4 + ... + k4 r^10, centred. A table of fewer values than coefficients, one
// with a zero value, a singular system or a non-finite fit leaves the record's vignetting as it
// was. The kept table is released either way.
void fit_olympus_shading(_QVImageInfo* info);
