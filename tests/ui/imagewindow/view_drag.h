#pragma once

#include <initializer_list>
#include <vector>

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

namespace imagewindow_test {

// A press, moves and a release of the left button on `view`, at fractions of its size.
inline void dragAcross(QWidget* view, std::initializer_list<QPointF> fractions) {
  const auto at = [view](QPointF f) {
    return QPointF(f.x() * view->width(), f.y() * view->height());
  };
  std::vector<QPointF> points;
  for (const QPointF& f : fractions) points.push_back(at(f));
  const auto send = [view](QEvent::Type type, QPointF p, Qt::MouseButtons buttons) {
    QMouseEvent event(type, p, view->mapToGlobal(p), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(view, &event);
  };
  send(QEvent::MouseButtonPress, points.front(), Qt::LeftButton);
  for (size_t i = 1; i < points.size(); ++i) send(QEvent::MouseMove, points[i], Qt::LeftButton);
  send(QEvent::MouseButtonRelease, points.back(), Qt::NoButton);
}

}  // namespace imagewindow_test
