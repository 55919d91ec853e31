#include "ui/imagewindow/menu_validator.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <QAction>
#include <QTest>
#include <QWidget>
#include <QWindow>

namespace {

// A key's shortcut override passes the application's filter at every widget from the focus
// widget up to the window (and first at the window itself when it comes from the platform);
// the items are validated once for each key all the same.
TEST(MenuValidator, EachKeyIsValidatedOnce) {
  QWidget window;
  auto* middle = new QWidget(&window);
  auto* inner = new QWidget(middle);
  auto* focus = new QWidget(inner);
  focus->setFocusPolicy(Qt::StrongFocus);
  auto* validator = new MenuValidator(&window);
  int validations = 0;
  bool triggered = false;
  auto* action = new QAction("Refresh", &window);
  action->setShortcut(QKeySequence(Qt::Key_F5));
  window.addAction(action);
  QObject::connect(action, &QAction::triggered, [&triggered] { triggered = true; });
  validator->bind(action, 7, [&validations](int32_t tag) {
    ++validations;
    EXPECT_EQ(tag, 7);
    return MenuItemState{};
  });
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  focus->setFocus();

  const struct {
    std::string name;
    std::function<void()> press;
  } routes[] = {
      {"to the focus widget", [focus] { QTest::keyClick(focus, Qt::Key_F5); }},
      {"through the window", [&window] { QTest::keyClick(window.windowHandle(), Qt::Key_F5); }},
  };
  for (const auto& route : routes) {
    for (int key = 1; key <= 2; ++key) {
      validations = 0;
      triggered = false;
      route.press();
      EXPECT_EQ(validations, 1) << route.name << ", key " << key;
      EXPECT_TRUE(triggered) << route.name << ", key " << key;
    }
  }
}

}  // namespace
