/*
 * Limits a corner radius to what the rectangle can hold.
 */
#include "app/imagewindow/rounded_rect.h"

#include <algorithm>

double roundedRectRadius(double width, double height, double radius) {
  // Negated so that NaN gives 0 too.
  if (!(radius > 0)) return 0;
  return std::min(radius, std::min(width, height) / 2);
}
