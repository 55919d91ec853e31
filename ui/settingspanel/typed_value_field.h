#pragma once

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
