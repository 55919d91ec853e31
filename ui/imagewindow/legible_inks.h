#pragma once

#include <QColor>

// `hue` mixed toward black over a light ground, toward white over a dark one, just enough to
// stand `ratio` : 1 apart from `ground` (contrast of relative luminances): the hue reads as
// itself, lighter in a dark appearance, and never fades into the ground.
QColor legibleInk(const QColor& hue, const QColor& ground, double ratio);

// `hue` blended into `ground` as a faint line or a field's hint, kept `ratio` : 1 apart from it.
QColor faintInk(const QColor& hue, const QColor& ground, double ratio);
