#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <vector>

#include <QObject>

#include "app/menu_validation.h"

class QAction;
class QMenu;

// Keeps tagged menu items as their validation says: before a menu opens, and before a
// shortcut is tried, so that a command that cannot apply does not run from its keys either.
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
  struct Item {
    QAction* action;
    int32_t tag;
    Validate validate;
  };
  std::vector<Item> items_;
  std::set<QMenu*> watchedMenus_;
};
