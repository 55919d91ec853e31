#pragma once

#include <cstdint>

#include "app/settingspanel/curve_controls.h"

// A pixel picked in the preview with a curve dropper, 16 bits per value; L*, a* and b* only
// for the RGB and Lab curves' droppers.
struct CurvePick {
  uint16_t red = 0;
  uint16_t green = 0;
  uint16_t blue = 0;
  uint16_t lStar = 0;
  uint16_t aStar = 0;
  uint16_t bStar = 0;
};

// What a click with a curve dropper does to the curves (the tone droppers to the tone curves,
// the others to the RGB and Lab curves): a black or white point moves the end knot of the shown
// channel (with `singleChannel` false, of each colour curve to its own value), a gray point
// maps each colour channel to the pick's green (or to middle gray), a free point adds a knot on
// the curve at the picked level. One undo step; the processor hears of it.
void apply_curve_dropper(CurveControls& controls, CurveDropper dropper, const CurvePick& pick,
                         bool singleChannel);
