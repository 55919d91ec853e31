#pragma once

#include <cstdint>

#include "demosaic/float_planes.h"

// The first stage of the monochrome-sensor methods: a filterless sensor still reads its four
// 2x2 pattern positions through slightly different gains, which would print the pattern into
// the image. The whole plane is taken to floats, each position is scaled to the mean of a
// reference position, and the result is clipped to kMonoFloor .. 1.

// The floor of the clipped plane, also the constant of the closeness weights.
inline constexpr float kMonoFloor = 0.0000015259022f;

// The mean of each pattern position over the area inside the trims: [row parity][col parity]
// in plane coordinates.
struct MonoPhaseMeans {
  float at[2][2];
};

// The means over whole 2x2 cells of the area, starting on the trims rounded up to a multiple
// of four and cut to the plane. Positions without samples there read 0.
MonoPhaseMeans mono_phase_means(const OwnedFloatPlane& plane, int left_trim, int right_trim,
                                int top_trim, int bottom_trim);

// The gain that brings each position to the reference position: the one the other pair of
// its colour agrees with least is left out. A position whose mean is not positive keeps its
// level (gain 1), as does every position when the reference mean is not positive.
MonoPhaseMeans mono_phase_gains(const MonoPhaseMeans& means, uint32_t filters);

// The plane (width x height, throws std::bad_alloc) = (cfa - black) / white, equalised and
// clipped to kMonoFloor .. 1.
OwnedFloatPlane equalise_mono_phases(const uint16_t* cfa, int width, int height, int left_trim,
                                int right_trim, int top_trim, int bottom_trim, uint32_t filters,
                                uint16_t white, int black);
