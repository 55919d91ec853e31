#pragma once

// The corner radius of the thumbnail cells' rounded frames: at most half the shorter side, so
// that every corner stays a quarter circle (Qt, left to itself, limits the two axes apart and
// rounds a long thin rectangle with elliptic corners); 0, a plain rectangle, for a radius of 0
// or less or not a number.
double roundedRectRadius(double width, double height, double radius);
