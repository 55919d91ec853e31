#pragma once

class QWidget;

// The About panel: the program's name, version and what it is; made on first use as a window
// of `parent` and kept.
QWidget& sharedAboutPanel(QWidget* parent);

// Brings the About panel to the front.
void showAboutPanel(QWidget* parent);
