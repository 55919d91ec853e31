#pragma once

#include <array>

class QPainter;
class QPalette;
class QRect;

// The flat greys of the window's bars: a fill and the three one-point lines from the band's top
// edge down.
struct FlatBandGreys {
  float fill;
  std::array<float, 3> lines;
};

// The bars follow the appearance: dark when the palette's window colour is.
bool darkAppearance(const QPalette& palette);

// Fills `band` and draws its top lines across its whole width, without antialiasing.
void paintFlatBand(QPainter& painter, const QRect& band, const FlatBandGreys& greys);
