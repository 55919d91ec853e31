#pragma once

class QWidget;

// Places a window about to show for the first time: at its own size, centred over the window
// it belongs to (or its screen), and with its frame whole on the screen's free area, shrunk to
// fit when it would not. The frame is the window manager's once known, else a title bar's
// worth assumed.
void placeWholeOnScreen(QWidget& window);
