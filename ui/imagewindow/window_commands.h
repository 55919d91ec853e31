#pragma once

#include <vector>

class QAction;
class QKeySequence;
class QWidget;

// The commands of `window` (its own and its menus', not those of another window it keeps above
// it) that `keys` are bound to, enabled or not.
std::vector<QAction*> windowCommandsFor(const QWidget& window, const QKeySequence& keys);

// Whether `widget` edits text, and so keeps the keys that move its cursor.
bool editsText(const QWidget* widget);
