#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <vector>

#include <QObject>
#include <QPointer>

#include "app/base/menu_validation.h"

class QAction;
class QMenu;

// Keeps tagged menu items as their validation says: before a menu opens, and once for each key
// before its shortcut is tried, so that a command that cannot apply does not run from its keys
// either.
class MenuValidator : public QObject {
 public:
  using Validate = std::function<MenuItemState(int32_t tag)>;
  explicit MenuValidator(QObject* parent);
  ~MenuValidator() override;

  // `action` already sits in its menu; `validate` answers for it with `tag`, which the action
  // carries as its data.
  QAction* bind(QAction* action, int32_t tag, Validate validate);
  void validateAll();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Whether `watched` is the next stop of the shortcut override seen last: Qt takes one key
  // from the window to its focus widget and on up the parents, past this filter each time.
  bool continuesOverride(const QObject* watched, const QEvent* event) const;

  struct Item {
    QAction* action;
    int32_t tag;
    Validate validate;
  };
  std::vector<Item> items_;
  std::set<QMenu*> watchedMenus_;
  const QEvent* lastOverride_ = nullptr;
  quint64 lastTimestamp_ = 0;
  QPointer<QObject> lastStop_;
};
