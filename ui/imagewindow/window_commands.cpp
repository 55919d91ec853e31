/*
 * Finds the actions a window owns that are bound to a key sequence, and tells text-editing widgets
 * from others.
 */
#include "ui/imagewindow/window_commands.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QComboBox>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

// Climbs the parent chain from the action. Another window met before `window` ends the search, but
// a QMenu is let through: it counts as a window itself, though its actions belong to the window
// above it.
bool ownedBy(const QAction& action, const QWidget& window) {
  for (const QObject* owner = action.parent(); owner; owner = owner->parent()) {
    if (owner == &window) return true;
    const auto* widget = dynamic_cast<const QWidget*>(owner);
    if (widget && widget->isWindow() && !dynamic_cast<const QMenu*>(widget)) return false;
  }
  return false;
}

}  // namespace

std::vector<QAction*> windowCommandsFor(const QWidget& window, const QKeySequence& keys) {
  std::vector<QAction*> commands;
  for (QAction* action : window.findChildren<QAction*>())
    if (ownedBy(*action, window) && action->shortcuts().contains(keys)) commands.push_back(action);
  return commands;
}

bool editsText(const QWidget* widget) {
  // A combo box takes typing only when editable.
  if (const auto* combo = dynamic_cast<const QComboBox*>(widget)) return combo->isEditable();
  return dynamic_cast<const QLineEdit*>(widget) || dynamic_cast<const QAbstractSpinBox*>(widget) ||
         dynamic_cast<const QTextEdit*>(widget) || dynamic_cast<const QPlainTextEdit*>(widget);
}
