#pragma once

#include <cstdint>

class QLineEdit;
class QString;
class QVSettingsController;

// The panel's text fields take typed values. Enter, or the field losing the focus, commits what
// was typed as one undo step; until then the field holds an edit of its own (QLineEdit's
// modified flag), which keeps the undo keys for its own text.
void commitTypedValueWhenFinished(QLineEdit& field, QVSettingsController& controller);

// Shows the panel's `text` in `field` without sending an action. Text the panel rewrites while
// the user types (a clamped value) leaves the edit uncommitted.
void showPanelText(QLineEdit& field, const QString& text);

// A typed number outside the field's range was clamped to it: a beep, and the range shown
// beside the field, so the change does not pass unnoticed.
void showClampedRange(QLineEdit& field, int32_t minimum, int32_t maximum);
