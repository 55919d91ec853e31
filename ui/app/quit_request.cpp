#include "ui/app/quit_request.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include "app/launch/quit_controller.h"

QuitRequest::QuitRequest(QuitController& quit, QWidget* window)
    : QObject(window), quit_(quit), window_(window), action_(new QAction("Quit", this)) {
  action_->setShortcut(QKeySequence::Quit);
  action_->setMenuRole(QAction::QuitRole);
  connect(action_, &QAction::triggered, this, [this] { requestQuit(); });
  QApplication::setQuitOnLastWindowClosed(false);
  window_->installEventFilter(this);
}

bool QuitRequest::eventFilter(QObject* watched, QEvent* event) {
  // The close is refused, and the window stays as it is; the quit, asked once this event is
  // over, closes the window itself when the decision is to end.
  if (watched == window_ && event->type() == QEvent::Close && !terminating_) {
    event->ignore();
    QTimer::singleShot(0, this, [this] { requestQuit(); });
    return true;
  }
  return QObject::eventFilter(watched, event);
}

void QuitRequest::requestQuit() {
  // The decision itself closes the window, and a pending sheet answers the quit already asked.
  if (deciding_ || terminating_ || quit_.isWaitingForSheet()) return;
  deciding_ = true;
  const QuitController::Reply reply = quit_.applicationShouldTerminate();
  deciding_ = false;
  switch (reply) {
    case QuitController::Reply::TerminateNow:
      replyToApplicationShouldTerminate(true);
      break;
    case QuitController::Reply::TerminateCancel:
      replyToApplicationShouldTerminate(false);
      break;
    case QuitController::Reply::TerminateLater:
      break;
  }
}

void QuitRequest::replyToApplicationShouldTerminate(bool terminate) {
  if (!terminate) return;
  terminating_ = true;
  window_->close();
  // The decision is made: quit() would close the panels one by one on the way out, and each
  // would record itself as closed for the next launch.
  QApplication::exit(0);
}
