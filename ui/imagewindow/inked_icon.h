#pragma once

#include <functional>

#include <QColor>
#include <QIcon>
#include <QPalette>

class QPainter;
class QWidget;

// Draws an image on a square `side` points wide, in `ink` wherever it is not coloured itself.
using InkedDrawing = std::function<void(QPainter& painter, const QColor& ink)>;

// An icon drawn anew at every paint in the `ink` colour of the palette of `shownBy` (the
// disabled colour for a disabled icon, the highlighted text colour for a selected one), so that
// it follows the appearance while the program runs. Once `shownBy` is gone, the application's
// palette inks it.
QIcon inkedIcon(InkedDrawing draw, int side, const QWidget& shownBy, QPalette::ColorRole ink);
