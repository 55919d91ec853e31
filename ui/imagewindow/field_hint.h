#pragma once

class QLineEdit;
class QString;

// Shows `hint` in `field` while it is empty, inked from the field's own palette, again whenever
// that palette changes: its text faded toward its ground, yet legible there. Some desktop themes
// colour every role of the palette but the hint's, which stays the light default, black at half
// strength, unreadable on a dark field.
void showFieldHint(QLineEdit& field, const QString& hint);
