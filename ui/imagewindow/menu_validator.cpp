/*
 * Brings the titles, checks and enabled states of bound actions up to date just before they
 * matter: when a watched menu is about to open, and when a key press is first offered as a
 * possible shortcut. bind() registers actions and their menus. The application-wide event filter
 * catches the keys and remembers the last stop, so that one press validates once on its way up the
 * widgets.
 */
#include "ui/imagewindow/menu_validator.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QWidget>
#include <QWindow>

MenuValidator::MenuValidator(QObject* parent) : QObject(parent) {
  qApp->installEventFilter(this);
}

MenuValidator::~MenuValidator() { qApp->removeEventFilter(this); }

QAction* MenuValidator::bind(QAction* action, int32_t tag, Validate validate) {
  action->setData(tag);
  items_.push_back({action, tag, std::move(validate)});
  // An action that goes away leaves the list, so no validation reaches a dead action.
  connect(action, &QObject::destroyed, this, [this, action] {
    std::erase_if(items_, [action](const Item& item) { return item.action == action; });
  });
  // Only menus that already hold the action are watched, so add it to its menu before binding.
  for (QObject* holder : action->associatedObjects()) {
    auto* menu = qobject_cast<QMenu*>(holder);
    if (menu && watchedMenus_.insert(menu).second) {
      connect(menu, &QMenu::aboutToShow, this, &MenuValidator::validateAll);
      connect(menu, &QObject::destroyed, this, [this, menu] { watchedMenus_.erase(menu); });
    }
  }
  return action;
}

void MenuValidator::validateAll() {
  for (const Item& item : items_) {
    // The callback must not bind or destroy actions, as this loop is walking items_.
    const MenuItemState state = item.validate(item.tag);
    if (state.title) item.action->setText(QString::fromStdString(*state.title));
    if (state.checked) {
      item.action->setCheckable(true);
      item.action->setChecked(*state.checked);
    }
    item.action->setEnabled(state.enabled);
  }
}

namespace {

quint64 keyTimestamp(const QEvent* event) {
  const auto* key = dynamic_cast<const QKeyEvent*>(event);
  return key ? key->timestamp() : 0;
}

}  // namespace

bool MenuValidator::continuesOverride(const QObject* watched, const QEvent* event) const {
  const auto* widget = qobject_cast<const QWidget*>(watched);
  // Qt makes these events on the stack, so a later key press can reuse the address.
  if (event != lastOverride_ || keyTimestamp(event) != lastTimestamp_ || !lastStop_ || !widget)
    return false;
  if (const auto* window = qobject_cast<const QWindow*>(lastStop_.data()))
    return widget->window()->windowHandle() == window;
  const auto* previous = qobject_cast<const QWidget*>(lastStop_.data());
  // A press goes from child to parent and stops at a window, so a field and then its panel count
  // as one.
  return previous && !previous->isWindow() && previous->parentWidget() == widget;
}

bool MenuValidator::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::ShortcutOverride) {
    if (!continuesOverride(watched, event)) validateAll();
    // Recorded at every stop, continued or not, so that the next one compares with this.
    lastOverride_ = event;
    lastTimestamp_ = keyTimestamp(event);
    lastStop_ = watched;
  }
  return QObject::eventFilter(watched, event);
}
