#pragma once

#include <climits>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QPoint>
#include <QRect>
#include <QScreen>
#include <QString>
#include <QWidget>

namespace test_support {

// Everything of the shown window `window` a user reads or presses is in sight: the window on the
// screen it opened on, each button of it on that screen, and each text of it whole inside its
// label, inside the window.
inline void expectAllInSight(const QWidget& window) {
  const QRect screen = window.screen()->availableGeometry();
  EXPECT_TRUE(screen.contains(window.frameGeometry()))
      << "window at x " << window.frameGeometry().x() << ", " << window.frameGeometry().width()
      << " wide, on a screen " << screen.width() << " wide";
  for (const QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
    if (!button->isVisibleTo(&window)) continue;
    EXPECT_TRUE(screen.contains(QRect(button->mapToGlobal(QPoint(0, 0)), button->size())))
        << "button " << button->text().toStdString();
  }
  for (const QLabel* label : window.findChildren<QLabel*>()) {
    if (!label->isVisibleTo(&window) || label->text().isEmpty()) continue;
    SCOPED_TRACE("label " + label->objectName().toStdString());
    const QRect room = label->contentsRect();
    const QRect needed = label->fontMetrics().boundingRect(
        QRect(0, 0, room.width(), INT_MAX), label->wordWrap() ? Qt::TextWordWrap : 0,
        label->text());
    EXPECT_LE(needed.width(), room.width());
    EXPECT_LE(needed.height(), room.height());
    EXPECT_TRUE(window.rect().contains(QRect(label->mapTo(&window, QPoint(0, 0)), label->size())));
  }
}

}  // namespace test_support
